/*
 * Shows a message box to the user and returns the chosen answer, or shows one without waiting.
 * message_box tries, in order: appending the box to a log file named by KINETRA_MSGBOX_LOG, an
 * installed handler, the zenity then xmessage desktop helpers when DISPLAY is set, and finally
 * printing to stderr. Each path that shows nothing returns default_answer. start spawns a helper
 * with its text on a socket; run drains the helper's output to end of file and then waits for it
 * to exit.
 */
#include "plat/msgbox.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "plat/handle.h"
#include "plat/process.h"
#include "plat/wait.h"
#include "unique_fd.h"

namespace plat {
namespace {

// Guards g_handler only; message_box copies the handler under the lock and calls it after
// releasing it, so a handler may itself call set_message_box_handler without deadlocking on this
// non-recursive mutex.
std::mutex g_mutex;
MsgBoxHandler g_handler;

// Answers in button order; list[0] is what zenity's OK label and exit code 0 map to, and any
// unlisted value falls through to a lone OK.
std::vector<MsgBoxAnswer> answers(MsgBoxButtons buttons) {
    switch (buttons) {
        case MsgBoxButtons::ok_cancel:
            return {MsgBoxAnswer::ok, MsgBoxAnswer::cancel};
        case MsgBoxButtons::yes_no:
            return {MsgBoxAnswer::yes, MsgBoxAnswer::no};
        case MsgBoxButtons::yes_no_cancel:
            return {MsgBoxAnswer::yes, MsgBoxAnswer::no, MsgBoxAnswer::cancel};
        case MsgBoxButtons::ok:
            break;
    }
    return {MsgBoxAnswer::ok};
}

const char* icon_name(MsgBoxIcon icon) {
    switch (icon) {
        case MsgBoxIcon::information:
            return "information";
        case MsgBoxIcon::warning:
            return "warning";
        case MsgBoxIcon::error:
            return "error";
        case MsgBoxIcon::question:
            return "question";
        case MsgBoxIcon::none:
            break;
    }
    return "none";
}

// Backslash is escaped too, so a literal backslash followed by t can be told apart from an escaped
// tab; escaping tab and newline keeps record_line's separators and terminator unambiguous.
void escape_into(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
}

// The answer when the dialog was closed without a button: Cancel where there is one.
MsgBoxAnswer dismissed(const MsgBox& box) {
    // For example, yes_no has no Cancel, so the answer falls back to default_answer.
    auto list = answers(box.buttons);
    for (MsgBoxAnswer a : list)
        if (a == MsgBoxAnswer::cancel) return a;
    return default_answer(box);
}

struct RunResult {
    int exit_code;
    std::string output;
};

// A desktop helper started without a shell, with `input` on its standard input.
struct Started {
    Handle process = kNoHandle;
    detail::UniqueFd output;  // its standard output, when asked for
};

// The first argument names the program to look up; the rest are passed to it, so args must not be
// empty. Returns nullopt when the program is not found or any descriptor or the spawn fails.
std::optional<Started> start(const std::vector<std::string>& args, std::string_view input,
                             bool read_output) {
    const std::string program = find_program(args.front());
    if (program.empty()) return std::nullopt;
    // The text goes through a socket, not a pipe: a helper that ends without reading it (no
    // display to show it on) then fails the write instead of killing the caller with SIGPIPE.
    int in[2], out[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0) return std::nullopt;
    detail::UniqueFd in_read(in[0]), in_write(in[1]);
    if (read_output && ::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
    detail::UniqueFd out_read(out[0]), out_write(out[1]);
    Started started;
    started.process = spawn_process(program, std::vector<std::string>(args.begin() + 1, args.end()),
                                    {.input_fd = in_read.get(), .output_fd = out_write.get()});
    if (started.process == kNoHandle) return std::nullopt;
    // The parent's copies of the child's ends are closed so that a read on the output pipe sees
    // end of file once the helper exits.
    in_read.reset();
    out_write.reset();
    // A helper left to run on its own is never waited for, not even for its input: a text the
    // socket cannot take at once is cut short rather than held.
    const int flags = MSG_NOSIGNAL | (read_output ? 0 : MSG_DONTWAIT);
    if (!input.empty() && ::send(in_write.get(), input.data(), input.size(), flags) !=
                              static_cast<ssize_t>(input.size()))
        std::fprintf(stderr, "kntplatform: %s did not take the whole text\n", program.c_str());
    started.output = std::move(out_read);
    return started;
}

// Runs a desktop helper to its end; nullopt when it could not be started.
std::optional<RunResult> run(const std::vector<std::string>& args, std::string_view input) {
    std::optional<Started> started = start(args, input, true);
    if (!started) return std::nullopt;
    RunResult result{0, {}};
    char buffer[256];
    // Reads until end of file, retrying on EINTR; any other read error stops collecting output,
    // but the process is still waited for and its handle closed.
    for (ssize_t n; (n = ::read(started->output.get(), buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        result.output.append(buffer, static_cast<std::size_t>(n));
    }
    // Waiting only after the output is drained keeps a helper from blocking on a full pipe while
    // the caller waits for it.
    const std::optional<int> code = wait_for_process(started->process, kInfinite);
    close_handle(started->process);
    if (!code) return std::nullopt;
    result.exit_code = *code;
    return result;
}

// With one button it builds a plain error, warning or info dialog; otherwise it builds a question
// dialog whose two labels are renamed, plus an extra Cancel button when there are three answers.
std::vector<std::string> zenity_args(const MsgBox& box) {
    auto list = answers(box.buttons);
    std::vector<std::string> args{"zenity", "--no-markup", "--title=" + std::string(box.caption),
                                  "--text=" + std::string(box.text)};
    if (list.size() == 1) {
        args.push_back(box.icon == MsgBoxIcon::error     ? "--error"
                       : box.icon == MsgBoxIcon::warning ? "--warning"
                                                         : "--info");
    } else {
        args.push_back("--question");
        bool yes_no = list[0] == MsgBoxAnswer::yes;
        args.push_back(yes_no ? "--ok-label=Yes" : "--ok-label=OK");
        args.push_back(yes_no ? "--cancel-label=No" : "--cancel-label=Cancel");
        if (list.size() == 3) args.push_back("--extra-button=Cancel");
        if (box.default_button == 1) args.push_back("--default-cancel");
    }
    return args;
}

std::optional<MsgBoxAnswer> zenity(const MsgBox& box) {
    auto list = answers(box.buttons);
    auto result = run(zenity_args(box), {});
    // Exit 1 means the second label or the extra button, which zenity names on its output. For
    // example, yes_no_cancel with output "Cancel" gives cancel, and otherwise no.
    if (!result || result->exit_code > 1) return std::nullopt;  // 5: timeout, 255: failure
    if (result->exit_code == 0) return list[0];
    if (list.size() == 3 && result->output.starts_with("Cancel")) return MsgBoxAnswer::cancel;
    return list.size() > 1 ? list[1] : list[0];
}

// Labels are indexed by the answer's numeric value, and button i exits with 101 + i; yes_no gives
// "Yes:101,No:102". The text is read from standard input through "-file -".
std::vector<std::string> xmessage_args(const MsgBox& box) {
    auto list = answers(box.buttons);
    static const char* const kLabels[] = {"OK", "Cancel", "Yes", "No"};
    std::string buttons;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i) buttons += ",";
        buttons += std::string(kLabels[static_cast<int>(list[i])]) + ":" + std::to_string(101 + i);
    }
    // A default outside the list falls back to the first button.
    int def = box.default_button >= 0 && static_cast<std::size_t>(box.default_button) < list.size()
                  ? box.default_button
                  : 0;
    return {"xmessage", "-center",
            "-title",   std::string(box.caption),
            "-buttons", buttons,
            "-default", kLabels[static_cast<int>(list[static_cast<std::size_t>(def)])],
            "-file",    "-"};
}

std::optional<MsgBoxAnswer> xmessage(const MsgBox& box) {
    auto list = answers(box.buttons);
    auto result = run(xmessage_args(box), box.text);
    if (!result) return std::nullopt;
    // For example, exit code 102 gives index 1, the second answer in the list.
    int index = result->exit_code - 101;
    if (index >= 0 && static_cast<std::size_t>(index) < list.size())
        return list[static_cast<std::size_t>(index)];
    if (result->exit_code == 1) return dismissed(box);  // closed by the window manager
    return std::nullopt;
}

}  // namespace

void set_message_box_handler(MsgBoxHandler handler) {
    std::lock_guard lock(g_mutex);
    g_handler = std::move(handler);
}

// An out-of-range default_button, including a negative one, answers with the first button.
MsgBoxAnswer default_answer(const MsgBox& box) {
    auto list = answers(box.buttons);
    if (box.default_button < 0 || static_cast<std::size_t>(box.default_button) >= list.size())
        return list[0];
    return list[static_cast<std::size_t>(box.default_button)];
}

// Builds one line in the form caption TAB text TAB icon name, ending in a newline, with caption
// and text escaped.
std::string record_line(const MsgBox& box) {
    std::string line;
    escape_into(line, box.caption);
    line += '\t';
    escape_into(line, box.text);
    line += '\t';
    line += icon_name(box.icon);
    line += '\n';
    return line;
}

namespace {

// Appends the box to $KINETRA_MSGBOX_LOG; false when boxes are not recorded.
bool recorded(const MsgBox& box) {
    const char* log = std::getenv("KINETRA_MSGBOX_LOG");
    // An unset or empty variable turns recording off.
    if (!log || !*log) return false;
    // O_NOFOLLOW refuses a symbolic link as the final name, and a new file is created readable
    // only by its owner. A failed open or write is reported on stderr, but the box still counts as
    // recorded.
    detail::UniqueFd fd(::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    std::string line = record_line(box);
    // One write with O_APPEND keeps lines of several processes whole.
    if (!fd || ::write(fd.get(), line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        std::fprintf(stderr, "kntplatform: cannot record a message box in %s\n", log);
    return true;
}

void print(const MsgBox& box) {
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(box.caption.size()), box.caption.data(),
                 static_cast<int>(box.text.size()), box.text.data());
}

bool has_display() {
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}

}  // namespace

MsgBoxAnswer message_box(const MsgBox& box) {
    if (recorded(box)) return default_answer(box);
    MsgBoxHandler handler;
    {
        std::lock_guard lock(g_mutex);
        handler = g_handler;
    }
    // A handler's answer is returned as given; no helper is tried after it.
    if (handler) return handler(box);
    if (has_display()) {
        std::optional<MsgBoxAnswer> answer;
        answer = zenity(box);  // each nullopt when its program is missing
        // xmessage is tried whenever zenity gives no answer, whether it is missing, failed or
        // timed out.
        if (!answer) answer = xmessage(box);
        if (answer) return *answer;
    }
    print(box);
    return default_answer(box);
}

// Prints the box to stderr before any helper starts, so the text appears even without a display.
void show_message_box(const MsgBox& box) {
    if (recorded(box)) return;
    print(box);
    if (!has_display()) return;
    std::optional<Started> shown = start(zenity_args(box), {}, false);
    // xmessage is tried only when zenity could not be started; a zenity that starts and then fails
    // is not replaced. Here the text is sent without waiting, so a long text may be cut short.
    if (!shown) shown = start(xmessage_args(box), box.text, false);
    // Closing the handle leaves the helper running; it is reaped when it ends.
    if (shown) close_handle(shown->process);
}

}  // namespace plat
