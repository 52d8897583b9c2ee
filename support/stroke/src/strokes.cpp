// Stroke.so: plays one keystroke script at a time into the focused window. Playing never blocks
// the caller: keys go out from the calling thread's message loop (a timer of a hidden window),
// and pauses are that timer's intervals.
#include <exception>
#include <optional>

#include "knt/layers.h"
#include "plat/keyboard.h"
#include "plat/message.h"
#include "plat/window.h"
#include "stroke/script.h"

namespace {

constexpr char kClassName[] = "Kinetra Keystroke Player";
constexpr std::uint32_t kTimerId = 1;
// Keys played in one turn of the loop before it may handle other messages.
constexpr int kKeysPerTurn = 16;

void inject(const stroke::KeyMessage& key) {
    plat::inject_key(key.vk, key.keyData, key.down);
}

class Player {
  public:
    Player() = default;
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;
    // The window's procedure lives in this library: the window must not outlive it, and a
    // script cut short leaves no key pressed.
    ~Player() {
        try {
            finish();
            if (window_ != plat::kNoWindow) plat::destroy_window(window_);
            plat::unregister_window_class(kClassName);
        } catch (...) {
        }
    }

    bool start(const TlKeyboardEventHeader* header) {
        if (!stroke::acceptable(header) || script_) return false;
        if (!ensure_window()) return false;
        script_.emplace(header);
        if (!plat::set_timer(window_, kTimerId, 0)) {
            script_.reset();
            return false;
        }
        return true;
    }

  private:
    bool ensure_window() {
        if (window_ != plat::kNoWindow && plat::is_window(window_)) return true;
        plat::register_window_class(kClassName, plat::default_window_proc);  // may exist already
        window_ = plat::create_window(kClassName, "Stroke", [this](const plat::Message& message) {
            if (message.message == plat::msg::timer && message.wparam == kTimerId) {
                play_turn();
                return 0;
            }
            if (message.message == plat::msg::destroy) {
                finish();
                window_ = plat::kNoWindow;
            }
            return plat::default_window_proc(message);
        });
        return window_ != plat::kNoWindow;
    }

    void play_turn() {
        plat::kill_timer(window_, kTimerId);
        if (!script_) return;
        for (int played = 0; played < kKeysPerTurn; ++played) {
            stroke::Step step = script_->next();
            switch (step.kind) {
                case stroke::Step::Kind::key:
                    inject(step.key);
                    break;
                case stroke::Step::Kind::pause:
                    if (!plat::set_timer(window_, kTimerId, step.pause_ms)) finish();
                    return;
                case stroke::Step::Kind::done:
                    finish();
                    return;
            }
        }
        if (!plat::set_timer(window_, kTimerId, 0)) finish();
    }

    // Ends the script, releasing what it still holds down.
    void finish() {
        if (!script_) return;
        for (const stroke::KeyMessage& key : script_->release_remaining()) inject(key);
        script_.reset();
        if (window_ != plat::kNoWindow) plat::kill_timer(window_, kTimerId);
    }

    plat::Window window_ = plat::kNoWindow;
    std::optional<stroke::Script> script_;
};

Player& player() {
    static Player instance;
    return instance;
}

}  // namespace

KNT_EXPORT std::int32_t Strokes(const TlKeyboardEventHeader* script) {
    try {
        return player().start(script) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

static_assert(std::is_same_v<decltype(&Strokes), stroke::StrokesFn>);
