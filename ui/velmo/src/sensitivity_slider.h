// A slider of the sensitivity scale (13 positions) bound to members of the profile's active
// sensitivity set: the values follow the thumb; a step that is not a drag and moved the slider
// is acknowledged with the beep and resets the status line.
#pragma once

#include <initializer_list>
#include <vector>

class QSlider;

namespace velmo {

class PageHost;

class SensitivitySlider {
  public:
    SensitivitySlider(PageHost& host, QSlider* slider, std::initializer_list<int> members);

    void refresh();  // the position of the first member's value

  private:
    PageHost& host_;
    QSlider* slider_;
    std::vector<int> members_;
    bool refreshing_ = false;
    bool acknowledge_ = false;  // the step under way is not a drag and moves the slider
};

}  // namespace velmo
