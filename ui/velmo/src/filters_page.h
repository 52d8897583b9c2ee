// The third panel's page `LargeFlt`: the sensitivities of translation, zoom and rotation, the six
// axis switches with their groups, and the vertical orientation. The rate slider on it belongs
// to the panel, which knows whether the driver was given a rate.
#pragma once

#include <QObject>

#include "axis_switches.h"
#include "sensitivity_slider.h"

class QCheckBox;
class QWidget;

namespace velmo {

class PageHost;

class FiltersPage : public QObject {
  public:
    FiltersPage(PageHost& host, QWidget* page);

    void refresh();

  private:
    void axis_clicked(int axis, bool on);

    PageHost& host_;
    QWidget* page_;
    QCheckBox* axes_[kAxisSwitches] = {};
    QCheckBox* groups_[2] = {};  // translations, rotations
    QCheckBox* vertical_;
    SensitivitySlider pan_, rotation_, zoom_;
};

}  // namespace velmo
