/*
 * Tests the message box and shell-open helpers by putting small shell scripts named like the
 * programs they launch first on PATH, or by running the test binary again as a child. The g_role
 * initializer runs before main. When KNT_MSGBOX_ROLE is set, it shows one box, prints the numeric
 * answer and exits, so a test can run the binary with a chosen environment and check what it
 * prints. Tests that need the dialog or handler path unset KINETRA_MSGBOX_LOG, since the first
 * test shows that a log receives the box instead. Fake dialogs report their arguments through a
 * file, and FAKE_EXIT and FAKE_OUTPUT set their answer.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include "knt_test/isolated_env.h"
#include "knt_test/process.h"
#include "knt_test/scoped_env.h"
#include "plat/msgbox.h"
#include "plat/shell.h"

namespace {

using plat::MsgBox;
using plat::MsgBoxAnswer;
using plat::MsgBoxButtons;
using plat::MsgBoxIcon;

// Started again with KNT_MSGBOX_ROLE set, this program shows one box and prints the answer.
[[maybe_unused]] const bool g_role = [] {
    // Without the variable, the lambda returns at once and the normal test run goes on. The stored
    // bool only exists to make the lambda run during static initialization.
    if (!std::getenv("KNT_MSGBOX_ROLE")) return true;
    // The trailing 1 is the default button index. The no-display test expects no, the second of
    // the yes/no buttons, to come back.
    auto answer = plat::message_box({"motiond", "Unable to load a resource DLL.",
                                     MsgBoxButtons::yes_no, MsgBoxIcon::warning, 1});
    std::printf("%d\n", static_cast<int>(answer));
    // Exits before gtest's main can run. std::exit flushes the printed answer so the parent can
    // read it.
    std::exit(0);
}();

std::string self() {
    // The running binary's own path, so a test can start a second copy of it.
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

void write_script(const std::string& path, const std::string& body) {
    // The temporary ofstream is flushed and closed at the end of this statement, so the script is
    // complete before chmod makes it executable.
    std::ofstream(path) << "#!/bin/sh\n" << body;
    ::chmod(path.c_str(), 0755);
}

using knt_test::ScopedEnv;

// IsolatedEnv provides the log file. Each box appends caption, text and icon name joined by tabs,
// and a tab, newline or backslash inside the text is escaped. The answer is the default button:
// index 2 of yes/no/cancel gives cancel, and index 7, past the two yes/no buttons, falls back to
// yes.
TEST(MessageBox, RecordingModeAppendsOneLineAndAnswersTheDefault) {
    knt_test::IsolatedEnv env;
    struct Case {
        MsgBox box;
        MsgBoxAnswer answer;
        std::string line;
    };
    const Case cases[] = {
        {{"motiond", "Text 57", MsgBoxButtons::ok, MsgBoxIcon::warning},
         MsgBoxAnswer::ok,
         "motiond\tText 57\twarning\n"},
        {{"CONFIG", "two\nlines\tand \\ tab", MsgBoxButtons::ok, MsgBoxIcon::error},
         MsgBoxAnswer::ok,
         "CONFIG\ttwo\\nlines\\tand \\\\ tab\terror\n"},
        {{"Velmo", "Save?", MsgBoxButtons::yes_no_cancel, MsgBoxIcon::question, 2},
         MsgBoxAnswer::cancel,
         "Velmo\tSave?\tquestion\n"},
        {{"Velmo", "Revert?", MsgBoxButtons::yes_no, MsgBoxIcon::none, 7},
         MsgBoxAnswer::yes,
         "Velmo\tRevert?\tnone\n"},
    };
    std::string expected;
    for (const Case& c : cases) {
        // Streams the expected line so a failure shows which case it was.
        EXPECT_EQ(plat::message_box(c.box), c.answer) << c.line;
        expected += c.line;
    }
    // The log must hold exactly these four lines in call order, so each call appends one line and
    // nothing else.
    EXPECT_EQ(knt_test::read_file(env.msgbox_log()), expected);
}

// With recording off, the installed handler shows the box, and whatever it returns becomes
// message_box's answer.
TEST(MessageBox, ToolkitHandlerShowsTheBoxWhenNotRecording) {
    ::unsetenv("KINETRA_MSGBOX_LOG");
    std::string seen;
    plat::set_message_box_handler([&](const MsgBox& box) {
        seen = std::string(box.caption) + "/" + std::string(box.text);
        return MsgBoxAnswer::no;
    });
    EXPECT_EQ(plat::message_box({"evtprobe", "MxOpen returning error", MsgBoxButtons::yes_no}),
              MsgBoxAnswer::no);
    EXPECT_EQ(seen, "evtprobe/MxOpen returning error");
    // Clears the handler so later tests in this process never call a lambda whose captured `seen`
    // no longer exists.
    plat::set_message_box_handler({});
}

TEST(MessageBox, WithoutDisplayItGoesToStandardErrorWithoutWaiting) {
    // Starts this binary in its one-box role with DISPLAY and the log variable both empty, so
    // neither a dialog nor recording is available.
    knt_test::Process shown(self(), {}, {"KNT_MSGBOX_ROLE=1", "DISPLAY=", "KINETRA_MSGBOX_LOG="});
    ASSERT_EQ(shown.wait(), 0);
    // The child answered by itself: no, the default button, with no user involved.
    EXPECT_EQ(shown.stdout_text(), std::to_string(static_cast<int>(MsgBoxAnswer::no)) + "\n");
    // Without a display, the box becomes one "caption: text" line on standard error.
    EXPECT_EQ(shown.stderr_text(), "motiond: Unable to load a resource DLL.\n");
}

TEST(MessageBox, DesktopDialogGetsTheTextAsOneArgumentAndReportsTheButton) {
    knt_test::TempDir dir;
    std::string args = dir.path() + "/args";
    // The fake zenity writes each argument on its own line to args, prints FAKE_OUTPUT and exits
    // with FAKE_EXIT.
    write_script(dir.path() + "/zenity", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                                             args +
                                             "'\n"
                                             "printf '%s' \"$FAKE_OUTPUT\"\nexit $FAKE_EXIT\n");
    // The temporary directory comes first so the fake is found before any real zenity; /usr/bin
    // and /bin keep the usual tools reachable.
    ScopedEnv path("PATH", dir.path() + ":/usr/bin:/bin");
    ScopedEnv display("DISPLAY", ":97");
    ::unsetenv("KINETRA_MSGBOX_LOG");
    struct Case {
        const char* exit_code;
        const char* output;
        MsgBoxAnswer answer;
    };
    // Exit 0 maps to yes (the ok label). Exit 1 with no output maps to no (the cancel label). Exit
    // 1 that prints the extra button's label "Cancel" maps to cancel.
    for (const Case& c : {Case{"0", "", MsgBoxAnswer::yes}, Case{"1", "", MsgBoxAnswer::no},
                          Case{"1", "Cancel\n", MsgBoxAnswer::cancel}}) {
        ScopedEnv code("FAKE_EXIT", c.exit_code);
        ScopedEnv output("FAKE_OUTPUT", c.output);
        // The text mixes markup and shell syntax. It must arrive as one literal argument, shown
        // with markup off.
        EXPECT_EQ(plat::message_box({"Velmo", "<b>$(rm -rf x)</b>; `id`",
                                     MsgBoxButtons::yes_no_cancel, MsgBoxIcon::question}),
                  c.answer)
            << c.exit_code << c.output;
    }
    // Every run rewrites args, so this is the last call's list. The text is verbatim after
    // --text=, and the three buttons become the ok label Yes, the cancel label No and an extra
    // Cancel button.
    EXPECT_EQ(knt_test::read_file(args),
              "--no-markup\n--title=Velmo\n--text=<b>$(rm -rf x)</b>; `id`\n--question\n"
              "--ok-label=Yes\n--cancel-label=No\n--extra-button=Cancel\n");
}

TEST(MessageBox, AHelperEndingUnreadLeavesTheCallerRunning) {
    // xmessage without a display ends before it reads the text it was to show.
    knt_test::TempDir dir;
    // The fake xmessage closes its standard input and exits without reading anything. It is the
    // only program on PATH here.
    write_script(dir.path() + "/xmessage", "exec 0<&-\nexit 102\n");
    ScopedEnv path("PATH", dir.path());
    ScopedEnv display("DISPLAY", ":97");
    ::unsetenv("KINETRA_MSGBOX_LOG");
    // 1 << 20 is 1048576 bytes, so writing the text cannot finish unless someone reads it.
    const std::string text(1 << 20, 'x');  // more than any pipe or socket holds unread
    // The call must return with no as the answer, rather than block on the write or be ended by
    // writing to a pipe whose reader is gone.
    EXPECT_EQ(plat::message_box({"motiond", text, MsgBoxButtons::yes_no, MsgBoxIcon::warning}),
              MsgBoxAnswer::no);
}

TEST(MessageBox, ShownWithoutWaitingTheDialogIsLeftToTheUser) {
    // The dialog stays open until the test lets it go: a caller that waited would hang here.
    knt_test::TempDir dir;
    const std::string args = dir.path() + "/args";
    const std::string gate = dir.path() + "/gate";
    // The fake zenity records its arguments, then blocks reading this FIFO until the test writes a
    // line.
    ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
    write_script(dir.path() + "/zenity",
                 "printf '%s\\n' \"$@\" > '" + args + "'\nread x < '" + gate + "'\n");
    ScopedEnv path("PATH", dir.path() + ":/usr/bin:/bin");
    ScopedEnv display("DISPLAY", ":97");
    ::unsetenv("KINETRA_MSGBOX_LOG");
    // Runs on another thread so a show_message_box that waited would fail the 20-second check
    // instead of hanging the test.
    auto shown = std::async(std::launch::async, [] {
        plat::show_message_box({"motiond", "Text 8", MsgBoxButtons::ok, MsgBoxIcon::warning});
    });
    // Ready within 20 seconds means show_message_box returned while the dialog was still blocked
    // on the gate.
    EXPECT_EQ(shown.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    // Waits until the dialog has actually started and written its arguments.
    EXPECT_TRUE(knt_test::wait_until([&] { return !knt_test::read_file(args).empty(); }));
    // Ends the dialog (and a caller stuck waiting for it); a dialog that never started has no
    // reader, which the open without blocking tells.
    const int end = ::open(gate.c_str(), O_WRONLY | O_NONBLOCK);
    // A non-blocking open for writing fails when the FIFO has no reader, so -1 here means there is
    // no dialog to release.
    if (end >= 0) {
        EXPECT_EQ(::write(end, "\n", 1), 1);
        ::close(end);
    }
    // Makes sure the async task has finished before args is checked.
    shown.wait();
    // An ok-only box gets no button labels, just the icon option.
    EXPECT_EQ(knt_test::read_file(args),
              "--no-markup\n--title=motiond\n--text=Text 8\n--warning\n");
}

TEST(Shell, OpenPassesThePathAsOneArgumentWithoutAShell) {
    knt_test::TempDir dir;
    std::string record = dir.path() + "/record";
    // The fake xdg-open appends its argument count and first argument to record.
    write_script(dir.path() + "/xdg-open", "printf '%s|%s\\n' \"$#\" \"$1\" >> '" + record + "'\n");
    ScopedEnv path("PATH", dir.path() + ":/usr/bin:/bin");
    // The space, semicolon and $(id) must reach the opener as one unchanged argument.
    ASSERT_TRUE(plat::shell_open("/help/en_us/evt probe; $(id).htm"));
    // shell_open does not wait for the opener to run, so the test polls until the first line shows
    // up.
    ASSERT_TRUE(knt_test::wait_until([&] { return !knt_test::read_file(record).empty(); }));
    ASSERT_TRUE(plat::shell_open("-help.htm"));
    ASSERT_TRUE(knt_test::wait_until([&] {
        // Two lines are present once the first and last newline are at different positions.
        return knt_test::read_file(record).find('\n') != knt_test::read_file(record).rfind('\n');
    }));
    // A path starting with '-' is passed as "./-help.htm" so the opener cannot read it as an
    // option.
    EXPECT_EQ(knt_test::read_file(record), "1|/help/en_us/evt probe; $(id).htm\n1|./-help.htm\n");
    // An empty path is refused and returns false.
    EXPECT_FALSE(plat::shell_open(""));
}

TEST(Shell, OpenFailsWithoutAnOpener) {
    knt_test::TempDir dir;
    // PATH holds only an empty directory, so no xdg-open can be found and shell_open reports
    // failure.
    ScopedEnv path("PATH", dir.path());
    EXPECT_FALSE(plat::shell_open("/tmp/page.htm"));
}

}  // namespace
