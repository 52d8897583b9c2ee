// What a page of the third panel needs from the layer: the profile it edits, the layer's
// texts, key names, beeps and forms, modeless boxes, and a way to say that the profile changed
// so that every control of every panel follows it.
#pragma once

#include <functional>
#include <string>

#include "velmo/effects.h"
#include "velmo/profile.h"

class QWidget;

namespace velmo {

class PageHost {
  public:
    virtual ~PageHost() = default;

    virtual TlConfig& profile() = 0;
    virtual int section() const = 0;   // the device section the panels edit
    virtual TlEffects& effects() = 0;  // texts, key names, the acknowledgement beep

    // Boxes with the layer's caption, above `parent`, never blocking: the answer comes later.
    virtual void warn(QWidget* parent, const std::string& text, std::function<void()> then) = 0;
    virtual void ask_yes_no(QWidget* parent, const std::string& text,
                            std::function<void(bool yes)> then) = 0;

    // A form of the layer's resource library for a page's own dialogs; nullptr when missing.
    virtual QWidget* load_form(int number) = 0;

    // The profile was edited: every control and label follows it and the status line is reset.
    virtual void profile_edited() = 0;
};

}  // namespace velmo
