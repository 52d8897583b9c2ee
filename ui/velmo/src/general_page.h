// The third panel's page `LargeGen`: the translation and rotation groups, the dominant axis and
// the overall sensitivity. Its device buttons, their labels and the shift lock are the panel's
// (Panel), as on the other panels.
#pragma once

#include <QObject>

#include "sensitivity_slider.h"

class QCheckBox;
class QWidget;

namespace velmo {

class PageHost;

class GeneralPage : public QObject {
  public:
    GeneralPage(PageHost& host, QWidget* page);

    void refresh();

  private:
    PageHost& host_;
    QCheckBox* translations_;
    QCheckBox* rotations_;
    QCheckBox* dominant_;
    SensitivitySlider overall_;
};

}  // namespace velmo
