#include "velmo/key_recorder.h"

#include <algorithm>

#include "velmo/keys.h"

namespace velmo {
namespace {

constexpr std::uint8_t kRelease = 2;
constexpr std::uint8_t kPress = 3;
constexpr std::uint8_t kPause = 4;

// Release order of the modifiers still held when the sequence is finished.
constexpr std::uint32_t kModifiers[] = {TL_VK_SHIFT, TL_VK_MENU, TL_VK_CONTROL};

std::uint32_t plain_modifier(std::uint32_t vk) {
    switch (vk) {
        case 0xA0:  // left and right Shift
        case 0xA1:
            return TL_VK_SHIFT;
        case 0xA2:  // left and right Ctrl
        case 0xA3:
            return TL_VK_CONTROL;
        case 0xA4:  // left and right Alt
        case 0xA5:
            return TL_VK_MENU;
        default:
            return vk;
    }
}

bool is_modifier(std::uint32_t vk) {
    return std::find(std::begin(kModifiers), std::end(kModifiers), vk) != std::end(kModifiers);
}

bool modifier_item(const TlKeyEntry& e, std::uint8_t kind) {
    return e.kind == kind && is_modifier(e.value);
}

bool key_item(const TlKeyEntry& e) {
    return (e.kind == kPress || e.kind == kRelease) && !is_modifier(e.value);
}

}  // namespace

int TlKeyRecorder::held(Held (&out)[3]) const {
    int n = 0;
    for (std::uint32_t vk : kModifiers) {
        const auto& entries = sequence_.entries;
        const auto last = std::find_if(entries.rbegin(), entries.rend(), [vk](const TlKeyEntry& e) {
            return (e.kind == kPress || e.kind == kRelease) && e.value == vk;
        });
        if (last != entries.rend() && last->kind == kPress) out[n++] = {vk, last->keyData};
    }
    return n;
}

bool TlKeyRecorder::is_held(std::uint32_t vk) const {
    Held h[3];
    const int n = held(h);
    return std::any_of(h, h + n, [vk](const Held& m) { return m.vk == vk; });
}

bool TlKeyRecorder::fits(std::size_t items, int heldAfter) const {
    return sequence_.entries.size() + items + static_cast<std::size_t>(heldAfter) <=
           TL_MAX_EVENT_KEYS;
}

void TlKeyRecorder::append(std::uint8_t kind, std::uint32_t value, std::uint32_t keyData) {
    TlKeyEntry e{};
    e.kind = kind;
    e.value = value;
    e.keyData = keyData;
    sequence_.entries.push_back(e);
}

TlKeyRecorder::Result TlKeyRecorder::key_down(std::uint32_t vk, std::uint32_t keyData) {
    vk = plain_modifier(vk);
    Held h[3];
    const int n = held(h);
    if (!is_modifier(vk)) {
        if (!fits(2, n)) return Result::full;
        append(kPress, vk, keyData);
        append(kRelease, vk, keyData);
        return Result::added;
    }
    // A held modifier repeats its press while it stays down: one press is recorded.
    const auto& entries = sequence_.entries;
    if (!entries.empty() && entries.back().kind == kPress && entries.back().value == vk)
        return Result::unchanged;
    if (!fits(1, is_held(vk) ? n : n + 1)) return Result::full;
    append(kPress, vk, keyData);
    return Result::added;
}

TlKeyRecorder::Result TlKeyRecorder::key_up(std::uint32_t vk, std::uint32_t keyData) {
    vk = plain_modifier(vk);
    // Other keys were released with their press; a modifier pressed before recording began
    // (or removed since) has no press to end.
    if (!is_modifier(vk) || !is_held(vk)) return Result::unchanged;
    append(kRelease, vk, keyData);  // its room was kept when it was pressed
    return Result::added;
}

TlKeyRecorder::Result TlKeyRecorder::add_pause() {
    Held h[3];
    if (!fits(1, held(h))) return Result::full;
    append(kPause, TL_RECORDED_PAUSE, 0);
    return Result::added;
}

void TlKeyRecorder::remove_last() {
    auto& e = sequence_.entries;
    const std::size_t end = e.size();
    std::size_t i = end;
    while (i > 0 && modifier_item(e[i - 1], kRelease)) --i;
    if (i > 0 && key_item(e[i - 1])) {
        const TlKeyEntry key = e[--i];
        if (key.kind == kRelease && i > 0 && e[i - 1].kind == kPress && e[i - 1].value == key.value)
            --i;
    }
    while (i > 0 && modifier_item(e[i - 1], kPress)) --i;
    // A pause, a function item, or a lone modifier release.
    if (i == end && i > 0) --i;
    e.erase(e.begin() + static_cast<std::ptrdiff_t>(i), e.end());
}

TlKeySequence TlKeyRecorder::finished() const {
    TlKeyRecorder done(sequence_);
    Held h[3];
    const int n = held(h);
    for (int k = 0; k < n; ++k) done.append(kRelease, h[k].vk, h[k].keyData);
    return done.sequence_;
}

}  // namespace velmo
