// The third panel's buttons page: one combo box per button map (the twelve device buttons,
// then the same buttons after Shift) offering every button number, button mask and button
// character entry of the profile, and "no assignment".
#pragma once

#include <QObject>
#include <vector>

#include "page_host.h"
#include "velmo/buttons.h"

class QComboBox;

namespace velmo {

class ButtonsPage : public QObject {
  public:
    // Lives no longer than `page`, the page's form.
    ButtonsPage(PageHost& host, QWidget* page);

    void refresh();  // the items and choices from the profile

  private:
    struct Choice {
        std::int32_t kind, index;
    };
    void choose(int map, int item);
    TlButtonMap* maps();  // the USER button maps of the section edited, or nullptr
    bool holds_shift(const TlButtonMap& map) const;

    PageHost& host_;
    QComboBox* combos_[2 * kMappedButtons] = {};
    std::vector<Choice> choices_;  // what each item of every combo box assigns
};

}  // namespace velmo
