/*
 * Bridges a UI toolkit's descriptors and timers into the server's single wait. bind stores the
 * layer's two callbacks; begin fills descriptors_ from the layer and lowers the timeout; end
 * copies readiness back and calls dispatch. A call to end that does not follow a begin does
 * nothing.
 */
#include "ui_wait_sources.h"

#include <algorithm>
#include <utility>

namespace motiond {
namespace {

constexpr std::size_t kInitialSources = 16;
// More than any toolkit watches; a layer answering more is not believed.
constexpr std::int32_t kMaxSources = 1024;

}  // namespace

void UiWaitSources::bind(VelmoWaitSourcesFn sources, VelmoDispatchSourcesFn dispatch) {
    const bool both = sources && dispatch;
    sources_ = both ? sources : nullptr;
    dispatch_ = both ? dispatch : nullptr;
    open_ = false;
    descriptors_.clear();
}

int UiWaitSources::begin(int timeoutMs) {
    descriptors_.clear();
    toolkitFirst_ = false;
    if (!sources_) return timeoutMs;
    // The buffer grows at most once per round. If the layer reports more sources than fit, up to
    // kMaxSources, it is asked again with room for all. A larger or repeated excess is cut to the
    // room by the clamp, and a negative count is cut to none.
    if (records_.empty()) records_.resize(kInitialSources);
    std::int32_t deadline = -1;
    auto room = static_cast<std::int32_t>(records_.size());
    std::int32_t count = sources_(records_.data(), room, &deadline);
    if (count > room && count <= kMaxSources) {
        records_.resize(static_cast<std::size_t>(count));
        room = count;
        count = sources_(records_.data(), room, &deadline);
    }
    open_ = true;
    count = std::clamp(count, 0, room);
    for (std::int32_t i = 0; i < count; ++i) {
        const VelmoWaitSource& source = records_[static_cast<std::size_t>(i)];
        descriptors_.push_back({source.fd, source.events, 0});
    }
    // A negative deadline means none. A timeout of 2000 with a deadline of 500 gives 500 and sets
    // toolkitFirst_; a timeout of -1 (no limit) with a deadline of 300 gives 300.
    toolkitFirst_ = deadline >= 0 && (timeoutMs < 0 || deadline < timeoutMs);
    return toolkitFirst_ ? deadline : timeoutMs;
}

bool UiWaitSources::end(plat::WaitStatus woke) {
    const bool toolkitAlone = woke == plat::WaitStatus::descriptor ||
                              (woke == plat::WaitStatus::timeout && toolkitFirst_);
    // open_ is set only when sources_ is bound, and bind sets both callbacks or neither, so
    // dispatch_ is non-null past this check.
    if (!std::exchange(open_, false)) return false;
    for (std::size_t i = 0; i < descriptors_.size(); ++i) records_[i].ready = descriptors_[i].ready;
    // A timeout of the server's own is no work that must go first: the toolkit's timers run too.
    const bool run = woke == plat::WaitStatus::descriptor || woke == plat::WaitStatus::timeout;
    dispatch_(records_.data(), static_cast<std::int32_t>(descriptors_.size()), run ? 1 : 0);
    return toolkitAlone;
}

}  // namespace motiond
