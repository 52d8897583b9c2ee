/*
 * Wires the general page to the current profile. The two group boxes and the dominant-axis box
 * edit host_.profile() directly, beep when turned on and report profile_edited(). The overall
 * slider covers axis index 6. refresh() reads all four back and runs once at construction.
 */
#include "general_page.h"

#include <QCheckBox>
#include <QSlider>

#include "axis_switches.h"
#include "knt/forms.h"
#include "page_host.h"

namespace velmo {

GeneralPage::GeneralPage(PageHost& host, QWidget* page)
    : host_(host),
      translations_(knt::control<QCheckBox>(page, 1095)),
      rotations_(knt::control<QCheckBox>(page, 1096)),
      dominant_(knt::control<QCheckBox>(page, 1097)),
      overall_(host, knt::control<QSlider>(page, 1098), {6}) {
    // Pairs each group box with whether it is the rotations group. A box the form lacks is
    // skipped.
    for (auto [box, rotations] : {std::pair{translations_, false}, std::pair{rotations_, true}}) {
        if (!box) continue;
        // The init-capture copies the structured binding into the lambda, because a binding cannot
        // be captured by name before C++20.
        connect(box, &QCheckBox::clicked, this, [this, rotations = rotations](bool on) {
            set_axis_group(host_.profile(), rotations, on);
            if (on) host_.effects().beep();
            host_.profile_edited();
        });
    }
    if (dominant_)
        connect(dominant_, &QCheckBox::clicked, this, [this](bool on) {
            std::uint32_t& mask = host_.profile().activeAxisFilterMask;
            // Sets or clears only the TL_HIGH_AXIS bit and leaves every other filter bit in the
            // mask as it was.
            mask = on ? mask | TL_HIGH_AXIS : mask & ~TL_HIGH_AXIS;
            if (on) host_.effects().beep();
            host_.profile_edited();
        });
    refresh();
}

void GeneralPage::refresh() {
    const TlConfig& c = host_.profile();
    if (translations_) translations_->setChecked(axis_group_on(c, false));
    if (rotations_) rotations_->setChecked(axis_group_on(c, true));
    if (dominant_) dominant_->setChecked(c.activeAxisFilterMask & TL_HIGH_AXIS);
    overall_.refresh();
}

}  // namespace velmo
