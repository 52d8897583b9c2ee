/*
 * Binds a QSlider to profile sensitivity members: a thumb move writes its position into each
 * member, and refresh sets the thumb from the first member's value. actionTriggered fires before
 * valueChanged, so it decides whether that step beeps and reports the edit. refresh raises a flag
 * so that its own setValue writes nothing back.
 */
#include "sensitivity_slider.h"

#include <QSlider>

#include "axis_switches.h"
#include "page_host.h"

namespace velmo {

SensitivitySlider::SensitivitySlider(PageHost& host, QSlider* slider,
                                     std::initializer_list<int> members)
    : host_(host), slider_(slider), members_(members) {
    if (!slider_) return;
    // Positions run from 0 to 12, and with a page step of one a click on the track moves a single
    // position.
    slider_->setRange(0, 12);
    slider_->setSingleStep(1);
    slider_->setPageStep(1);
    QObject::connect(slider_, &QSlider::valueChanged, slider_, [this](int position) {
        if (refreshing_) return;
        set_sensitivity(host_.profile(), host_.section(), members_, position);
        if (!acknowledge_) return;
        acknowledge_ = false;
        host_.effects().beep();
        host_.profile_edited();
    });
    // The slider's new position is known here, before its value follows.
    QObject::connect(slider_, &QSlider::actionTriggered, slider_, [this](int action) {
        acknowledge_ =
            action != QSlider::SliderMove && slider_->sliderPosition() != slider_->value();
    });
}

void SensitivitySlider::refresh() {
    if (!slider_ || members_.empty()) return;
    refreshing_ = true;
    slider_->setValue(sensitivity_position(host_.profile(), host_.section(), members_.front()));
    refreshing_ = false;
}

}  // namespace velmo
