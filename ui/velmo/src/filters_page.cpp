/*
 * Binds the filters page's controls to the current profile. Each axis switch, the two axis groups
 * and the vertical box write straight into host_.profile(), beep when turned on and call
 * profile_edited(). The three sensitivity sliders are left to SensitivitySlider, together with the
 * axis indices each one covers. refresh() reads every control back from the profile, and the
 * constructor calls it once so the page starts in step. Controls the form lacks stay null and are
 * skipped everywhere.
 */
#include "filters_page.h"

#include <QCheckBox>
#include <QSlider>

#include "knt/forms.h"
#include "page_host.h"

namespace velmo {
namespace {

// The position in this table is the axis index that is passed to set_axis and axis_on, so the
// order of the control numbers matters.
constexpr int kAxisControls[kAxisSwitches] = {1118, 1119, 1120, 1122, 1123, 1124};
constexpr int kGroupControls[2] = {1117, 1121};
constexpr int kTextLastAxis = 34;

}  // namespace

FiltersPage::FiltersPage(PageHost& host, QWidget* page)
    : host_(host),
      page_(page),
      vertical_(knt::control<QCheckBox>(page, 1125)),
      pan_(host, knt::control<QSlider>(page, 1114), {0, 1}),
      rotation_(host, knt::control<QSlider>(page, 1115), {3, 4, 5}),
      zoom_(host, knt::control<QSlider>(page, 1116), {2}) {
    for (int axis = 0; axis < kAxisSwitches; ++axis) {
        axes_[axis] = knt::control<QCheckBox>(page, kAxisControls[axis]);
        if (axes_[axis])
            connect(axes_[axis], &QCheckBox::clicked, this,
                    [this, axis](bool on) { axis_clicked(axis, on); });
    }
    for (int g = 0; g < 2; ++g) {
        groups_[g] = knt::control<QCheckBox>(page, kGroupControls[g]);
        if (groups_[g])
            connect(groups_[g], &QCheckBox::clicked, this, [this, g](bool on) {
                // g == 1 selects the rotations group and g == 0 the translations group, matching
                // the order of kGroupControls.
                set_axis_group(host_.profile(), g == 1, on);
                if (on) host_.effects().beep();
                host_.profile_edited();
            });
    }
    if (vertical_)
        connect(vertical_, &QCheckBox::clicked, this, [this](bool on) {
            host_.profile().orientation = on ? TL_VERTICAL : TL_HORIZONTAL;
            if (on) host_.effects().beep();
            host_.profile_edited();
        });
    // Called last so that every box and slider starts from the profile rather than from the form's
    // defaults.
    refresh();
}

void FiltersPage::axis_clicked(int axis, bool on) {
    // When set_axis refuses the change, the box is checked again and a warning is shown. No beep
    // is given and no edit is reported, so the profile and the panels stay as they were.
    if (!set_axis(host_.profile(), axis, on)) {
        // The last axis stays on: a profile that passes nothing on is never what is meant.
        axes_[axis]->setChecked(true);
        host_.warn(page_, host_.effects().text(kTextLastAxis), [] {});
        return;
    }
    if (on) host_.effects().beep();
    host_.profile_edited();
}

void FiltersPage::refresh() {
    const TlConfig& c = host_.profile();
    for (int axis = 0; axis < kAxisSwitches; ++axis)
        if (axes_[axis]) axes_[axis]->setChecked(axis_on(c, axis));
    for (int g = 0; g < 2; ++g)
        if (groups_[g]) groups_[g]->setChecked(axis_group_on(c, g == 1));
    // Any orientation other than TL_VERTICAL shows as unchecked.
    if (vertical_) vertical_->setChecked(c.orientation == TL_VERTICAL);
    pan_.refresh();
    rotation_.refresh();
    zoom_.refresh();
}

}  // namespace velmo
