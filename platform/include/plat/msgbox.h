// Message boxes for every program: with $KINETRA_MSGBOX_LOG naming a file each box is appended
// to it as one line and answered with its default button; otherwise a program with a toolkit
// shows it through the handler it installed, others as a desktop dialog (zenity or xmessage)
// when a display is there, else on standard error. Nothing ever waits without a display.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace plat {

enum class MsgBoxButtons { ok, ok_cancel, yes_no, yes_no_cancel };
enum class MsgBoxIcon { none, information, warning, error, question };
enum class MsgBoxAnswer { ok, cancel, yes, no };

struct MsgBox {
    std::string_view caption;
    std::string_view text;
    MsgBoxButtons buttons = MsgBoxButtons::ok;
    MsgBoxIcon icon = MsgBoxIcon::none;
    int default_button = 0;  // position among the buttons; out of range means the first
    bool topmost = false;
};

using MsgBoxHandler = std::function<MsgBoxAnswer(const MsgBox&)>;

// Installs the toolkit's way of showing a box (an empty handler removes it).
void set_message_box_handler(MsgBoxHandler handler);

MsgBoxAnswer message_box(const MsgBox& box);

// Shows the box without waiting for it, for a thread that must go on serving: recorded as
// message_box does, otherwise written to standard error and, when a display is there, left
// open as a desktop dialog whose answer nobody waits for. The toolkit's handler is not used.
void show_message_box(const MsgBox& box);

// The answer of the default button.
MsgBoxAnswer default_answer(const MsgBox& box);

// The line recorded for a box: caption, text and icon name separated by tabs, with backslash,
// tab, carriage return and line feed written as \\, \t, \r and \n.
std::string record_line(const MsgBox& box);

}  // namespace plat
