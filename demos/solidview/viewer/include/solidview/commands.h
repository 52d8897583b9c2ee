// What keys and controller buttons do: a key's virtual-key code becomes a command code, and
// command codes and buttons name one action of the viewer.
#pragma once

namespace solidview {

enum class Action {
    None,
    Quit,
    DepthFunc,
    Shading,
    Lighting,
    ControlMode,
    Selection,
    Culling,
    Wireframe,
    Help,
    ResetView,
    Antialias,
    Beeping,
    KeepInView,
    ResetAll,
};

struct KeyCommand {
    int code = 0;
    bool help = false;               // F1: the help page opens at once, no command runs
    bool defaultProcessing = false;  // an untranslated key also goes on to the toolkit
};

inline constexpr int kVkEscape = 27;
inline constexpr int kVkF1 = 112;

KeyCommand CommandOfKey(int vk);
Action ActionOfCommand(int code);
// On key release only the quit codes act.
inline bool IsQuitCommand(int code) {
    return ActionOfCommand(code) == Action::Quit;
}
Action ActionOfButtonPress(int button);
Action ActionOfButtonRelease(int button);

}  // namespace solidview
