// The layer's windows under a private X server: the tray menu's commands, the panels' device
// buttons, switches and positions. The test program is the layer's host (layer_host.h) and
// looks at the layer's Qt windows directly, since both share the one Qt of the process.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QWidget>
#include <cstdio>
#include <filesystem>

#include "gui_fixture.h"
#include "knt_test/scoped_env.h"
#include "regstore.h"

namespace {

using namespace velmo_test;

// Walks the tray menus in order: Show, Hide, About twice, Help, then Stop. The first argument of
// tray_action picks the menu, and Hide is taken from menu 1 only after Show has put a panel on
// screen.
TEST_F(Gui, TrayMenuShowsHidesAndStops) {
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_FALSE(panel(1)->isVisible());
    // Each action is asserted to exist before trigger() is called, so a missing menu entry ends
    // the test rather than dereferencing null.
    ASSERT_NE(tray_action(0, 32773), nullptr);
    tray_action(0, 32773)->trigger();  // Show: the selected (second) panel
    // The panel's visibility is polled through serve_until rather than checked at once, since the
    // show is expected to take effect only after events are served.
    EXPECT_TRUE(serve_until([] { return panel(1)->isVisible(); }));
    EXPECT_FALSE(panel(0)->isVisible());
    ASSERT_NE(tray_action(1, 32775), nullptr);
    tray_action(1, 32775)->trigger();  // Hide
    EXPECT_TRUE(serve_until([] { return !panel(1)->isVisible(); }));

    tray_action(0, 32771)->trigger();  // About
    EXPECT_TRUE(serve_until(
        [] { return top_level("velmo_about") && top_level("velmo_about")->isVisible(); }));
    // Above the panels, which are on top by default.
    EXPECT_TRUE(top_level("velmo_about")->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // About is triggered again while its window is still shown.
    tray_action(0, 32771)->trigger();  // a second request brings the same window back
    int abouts = 0;
    // A bool added to an int counts 1 for each top-level widget named velmo_about, so a total of 1
    // shows that the second request reused the first window.
    for (QWidget* w : QApplication::topLevelWidgets()) abouts += w->objectName() == "velmo_about";
    EXPECT_EQ(abouts, 1);

    {
        // The braces limit the PATH change to the Help request alone, so the later Stop runs with
        // the normal PATH.
        knt_test::ScopedEnv path("PATH", "/nonexistent");  // no xdg-open: the user is told
        tray_action(0, 32774)->trigger();                  // Help
    }
    EXPECT_TRUE(Host::get().logged("Velmo->Help: UI Help Called\n"));
    // The regex must match the whole message box log: a line naming xdg-open and the
    // en_us/motiond.htm help page, ending in a warning.
    EXPECT_THAT(knt_test::read_file(env.msgbox_log()),
                testing::MatchesRegex(".*xdg-open.*/en_us/motiond\\.htm\\..*warning\n"));

    // Host counts shutdown requests; with no unsaved change, Stop must reach it once and no
    // question box may be written to the log.
    tray_action(0, 32772)->trigger();  // Stop the driver: nothing unsaved, no question
    EXPECT_EQ(Host::get().shutdowns, 1);
    EXPECT_EQ(knt_test::read_file(env.msgbox_log()).find("question"), std::string::npos);
}

TEST_F(Gui, StopAsksAboutUnsavedChangesFirst) {
    ASSERT_NO_FATAL_FAILURE(start());
    // Button 11 (device bit 30) of the shipped profile toggles the dominant axis: an unsaved
    // change.
    auto press = buttons(1u << 30);
    // A press with bit 30 set, followed by a release with no bits, changes the profile without
    // leaving the button held before Stop.
    Layer::get().filter(&press);
    auto release = buttons(0);
    Layer::get().filter(&release);
    tray_action(0, 32772)->trigger();
    const std::string boxes = knt_test::read_file(env.msgbox_log());
    // The question must appear in the message box log, and the shutdown still happens once, after
    // the default answer.
    EXPECT_NE(boxes.find("question"), std::string::npos) << boxes;
    EXPECT_EQ(Host::get().shutdowns, 1);  // the default answer, No, stops without saving
}

TEST_F(Gui, DeviceButtonsMirrorPressesOnBothPanels) {
    ASSERT_NO_FATAL_FAILURE(start());
    Layer::get().setMode(-1);
    // On the first panel the control id is 1033 plus the position (1041 is position 8 below), so
    // 1033 and 1043 are positions 0 and 10. On the second panel they are 1024 and 1017.
    auto press = buttons((1u << 1) | (1u << 30));  // positions 0 and 10
    Layer::get().filter(&press);
    EXPECT_TRUE(control<QAbstractButton>(0, 1033)->property("devicePressed").toBool());
    EXPECT_TRUE(control<QAbstractButton>(1, 1024)->property("devicePressed").toBool());
    EXPECT_TRUE(control<QAbstractButton>(0, 1043)->property("devicePressed").toBool());
    EXPECT_TRUE(control<QAbstractButton>(1, 1017)->property("devicePressed").toBool());
    // Position 1 (1025) is not set in the mask, so it must stay unpressed: only the set bits light
    // buttons.
    EXPECT_FALSE(control<QAbstractButton>(1, 1025)->property("devicePressed").toBool());
    auto release = buttons(0);
    // A mask of 0 clears every pressed mark on both panels.
    Layer::get().filter(&release);
    EXPECT_FALSE(control<QAbstractButton>(0, 1033)->property("devicePressed").toBool());
    EXPECT_FALSE(control<QAbstractButton>(1, 1017)->property("devicePressed").toBool());
}

TEST_F(Gui, AClickOnADeviceButtonSendsAPressAndARelease) {
    ASSERT_NO_FATAL_FAILURE(start());
    Layer::get().setMode(-1);
    control<QAbstractButton>(1, 1025)->click();  // position 1: the application's button 2
    // One click yields exactly two events: a press, then a release.
    ASSERT_EQ(Host::get().sent.size(), 2u);
    const KntEvent& down = Host::get().sent[0];
    const KntEvent& up = Host::get().sent[1];
    EXPECT_EQ(down.type, MX_BUTTON_EVENT);
    // The application's button 2 is bit 2, value 4, in both buttonCurrent and buttonPressed of the
    // press.
    EXPECT_EQ(down.buttonCurrent, 1u << 2);
    EXPECT_EQ(down.buttonPressed, 1u << 2);
    // The release reports the previous state (4) in buttonLast, nothing held, and 4 as released.
    EXPECT_EQ(up.buttonLast, 1u << 2);
    EXPECT_EQ(up.buttonCurrent, 0u);
    EXPECT_EQ(up.buttonReleased, 1u << 2);
    // A button holding a layer function acts inside the layer and sends nothing.
    Host::get().sent.clear();
    control<QAbstractButton>(0, 1041)->click();  // position 8: translations on and off
    EXPECT_TRUE(Host::get().sent.empty());
}

TEST_F(Gui, KeepOnTopAndShiftLockActOnEveryPanel) {
    ASSERT_NO_FATAL_FAILURE(start());
    Layer::get().setMode(-1);
    auto* keep = control<QCheckBox>(1, 1021);
    ASSERT_TRUE(keep->isChecked());  // on by default
    EXPECT_TRUE(panel(0)->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Unchecking the box on the second panel clears the stay-on-top hint on both panels, unchecks
    // its twin 1045 on the first panel, and stores 0.
    keep->click();
    EXPECT_FALSE(panel(0)->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(panel(1)->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(control<QCheckBox>(0, 1045)->isChecked());
    // The flag starts at -1, so a call that fails to write it cannot pass as 0.
    std::int32_t flag = -1;
    ASSERT_EQ(UdInitGetKeepOnTop(&flag), 0);
    EXPECT_EQ(flag, 0);
    // In Qt, changing window flags hides a widget, so the test waits until the panel is shown
    // again before the next click.
    EXPECT_TRUE(serve_until([] { return panel(1)->isVisible(); }));
    // Beeps are counted from here, so earlier beeps do not affect the check that turning the
    // option on beeps once.
    const int beeps = Host::get().beeps;
    keep->click();
    EXPECT_TRUE(panel(1)->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(Host::get().beeps, beeps + 1);  // turning it on is acknowledged

    const QString plain = control<QAbstractButton>(1, 1024)->toolTip();
    control<QCheckBox>(1, 1022)->click();  // shift lock: the second bank's labels
    // Shift lock on the second panel (1022) is mirrored by 1046 on the first.
    EXPECT_TRUE(control<QCheckBox>(0, 1046)->isChecked());
    EXPECT_NE(control<QAbstractButton>(1, 1024)->toolTip(), plain);
    // Locked, the shifted bank stays in force across presses: button 1 is then 9.
    auto press = buttons(1u << 1);
    Layer::get().filter(&press);
    // filter rewrites the event in place, so after the call press.buttonPressed holds the shifted
    // bank's button.
    EXPECT_EQ(press.buttonPressed, 1u << 9);
    auto release = buttons(0);
    Layer::get().filter(&release);
    // A second click unlocks, and the first tooltip comes back.
    control<QCheckBox>(1, 1022)->click();
    EXPECT_EQ(control<QAbstractButton>(1, 1024)->toolTip(), plain);
}

TEST_F(Gui, PanelsSwitchWhereTheLastOneWasAndComeBackFromTheirTitleBar) {
    ASSERT_NO_FATAL_FAILURE(start());
    Layer::get().setMode(-1);
    EXPECT_TRUE(serve_until([] { return panel(1)->isVisible(); }));
    // The position set here must carry over to each panel that replaces this one.
    panel(1)->move(60, 50);
    control<QAbstractButton>(1, 1020)->click();  // to the first panel
    EXPECT_TRUE(serve_until([] { return panel(0)->isVisible() && !panel(1)->isVisible(); }));
    EXPECT_EQ(panel(0)->pos(), QPoint(60, 50));
    control<QAbstractButton>(0, 1047)->click();  // to the second
    EXPECT_TRUE(serve_until([] { return panel(1)->isVisible() && !panel(0)->isVisible(); }));
    auto* sheet = panel(2)->findChild<QTabWidget*>("LargeTab");
    ASSERT_NE(sheet, nullptr);
    // The third panel is set to page 4 before it is shown, so a reset to page 0 on switching can
    // be seen.
    sheet->setCurrentIndex(4);
    control<QAbstractButton>(1, 1019)->click();  // to the third, on its general page
    EXPECT_TRUE(serve_until([] { return panel(2)->isVisible() && !panel(1)->isVisible(); }));
    EXPECT_EQ(sheet->currentIndex(), 0);
    EXPECT_EQ(panel(2)->pos(), QPoint(60, 50));
    control<QAbstractButton>(2, 1052)->click();  // back to the second
    EXPECT_TRUE(serve_until([] { return panel(1)->isVisible() && !panel(2)->isVisible(); }));

    // The tray's click, double-click and Show bring back a panel minimised from its title bar.
    auto* icon = top_level("velmo_tray")->findChild<QSystemTrayIcon*>("velmo_tray_icon");
    ASSERT_NE(icon, nullptr);
    // Each way is tried on a freshly minimised panel, so each must restore it on its own.
    const std::function<void()> ways[] = {
        [icon] { emit icon->activated(QSystemTrayIcon::Trigger); },
        [icon] { emit icon->activated(QSystemTrayIcon::DoubleClick); },
        [] { tray_action(0, 32773)->trigger(); }};
    for (const auto& bring_back : ways) {
        panel(1)->showMinimized();
        ASSERT_TRUE(serve_until([] { return panel(1)->isMinimized(); }));
        bring_back();
        EXPECT_TRUE(serve_until([] { return !panel(1)->isMinimized(); }));
    }
    // Mode 0 hides both panels, and mode 1 is refused with UD_UNSUPPORTED.
    Layer::get().setMode(0);
    EXPECT_TRUE(serve_until([] { return !panel(0)->isVisible() && !panel(1)->isVisible(); }));
    EXPECT_EQ(Layer::get().setMode(1), UD_UNSUPPORTED);
}

TEST_F(Gui, TheTrayTellsWhenTheDevicesPortGoesAndComesBack) {
    namespace fs = std::filesystem;
    // The link named com1 in the ports folder stands for the port named COM1: in the device
    // record; its presence is what the layer watches.
    const std::string link = env.ports_dir() + "/com1";
    fs::create_directories(env.ports_dir());
    fs::create_symlink("/dev/null", link);  // a character device standing for the port
    // snprintf is bounded by the size of portName, so the name is cut and terminated if it were
    // longer.
    std::snprintf(Host::get().device.portName, sizeof Host::get().device.portName, "COM1:");
    ASSERT_NO_FATAL_FAILURE(start());
    auto* icon = top_level("velmo_tray")->findChild<QSystemTrayIcon*>("velmo_tray_icon");
    ASSERT_NE(icon, nullptr);
    // While the port exists, the tray tooltip names the active profile.
    const QString profile = "Kinetra - Any Application";
    EXPECT_EQ(icon->toolTip(), profile);
    // Removing the link must switch the tooltip to the not-connected text and log it; recreating
    // it restores the profile text.
    fs::remove(link);
    EXPECT_TRUE(
        serve_until([icon] { return icon->toolTip() == "Kinetra - the device is not connected"; }));
    EXPECT_TRUE(Host::get().logged("Velmo->Device: The device's port is gone.\n"));
    fs::create_symlink("/dev/null", link);
    EXPECT_TRUE(serve_until([icon, profile] { return icon->toolTip() == profile; }));
    EXPECT_TRUE(Host::get().logged("Velmo->Device: The device's port is back.\n"));
}

TEST_F(Gui, StoredPositionsArePulledBackInsideTheDesktop) {
    // Index 1 is the first panel and index 2 the second: the negative pair is pulled to 0,0, and
    // the huge one to the desktop's bottom-right corner.
    ASSERT_EQ(UdInitSetWndCoordinate(1, -50, -7), 0);
    ASSERT_EQ(UdInitSetWndCoordinate(2, 100000, 100000), 0);
    ASSERT_NO_FATAL_FAILURE(start());
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    EXPECT_EQ(panel(0)->pos(), QPoint(0, 0));
    const QRect second = panel(1)->frameGeometry();
    // The +1 on both sides compares the exclusive edges: the second panel's frame ends exactly at
    // the desktop's right and bottom.
    EXPECT_EQ(second.right() + 1, desktop.right() + 1);
    EXPECT_EQ(second.bottom() + 1, desktop.bottom() + 1);
    panel(1)->move(40, 30);
    Layer::get().term();  // closing stores the positions
    std::int32_t x = 0, y = 0;
    // Index 2 reads back the second panel's position as moved, 40,30.
    ASSERT_EQ(UdInitGetWndCoordinate(2, &x, &y), 0);
    EXPECT_EQ(x, 40);
    EXPECT_EQ(y, 30);
}

TEST_F(Gui, StartsOnceAndReadsItsOptions) {
    // Options are matched regardless of case: -NoBeep and -LEFT are logged in lower case.
    ASSERT_NO_FATAL_FAILURE(start("motiond -Eps 5 -NoBeep -right -LEFT"));
    EXPECT_EQ(Host::get().rate, 10);  // limited to 10..60
    EXPECT_TRUE(
        Host::get().logged("Velmo->VelmoInit: UI Beeping disabled by command line -nobeep\n"));
    EXPECT_TRUE(Host::get().logged("by command line -left\n"));
    const char* text = "";
    std::int32_t reserved = 0;
    // A second init while running fails with UD_ERROR and a log line.
    EXPECT_EQ(Layer::get().init(Host::get().table(), nullptr, &text, &reserved), UD_ERROR);
    EXPECT_TRUE(Host::get().logged("Velmo->VelmoInit: UI already initialized."));
    control<QCheckBox>(1, 1021)->click();
    // Two clicks turn keep-on-top off and then on again; with -nobeep, the beep that turning it on
    // would give is suppressed.
    control<QCheckBox>(1, 1021)->click();  // keep-on-top on again: no beep with -nobeep
    EXPECT_EQ(Host::get().beeps, 0);
}

TEST_F(Gui, AnApplicationChangeReadsTheProfileOnceAndAClosedOneAlways) {
    ASSERT_NO_FATAL_FAILURE(start());
    UdAppHandle app{};
    // The executable name is lower case, but the log shows it in upper case.
    std::snprintf(app.request.exeName, sizeof app.request.exeName, "%s", "solidview");
    Layer::get().setAppHdl(&app);
    // The same application set twice reads its profile only once.
    Layer::get().setAppHdl(&app);
    EXPECT_EQ(Host::get().log_count("Velmo->VelmoSetAppHdl: SOLIDVIEW uses profile solidview.scg"),
              1u);
    Layer::get().closeAppHdl(&app);
    // Each close falls back to any.scg and logs it again.
    Layer::get().closeAppHdl(&app);
    EXPECT_EQ(Host::get().log_count("Velmo->VelmoSetAppHdl: unknown uses profile any.scg"), 2u);
    Layer::get().setAppHdl(nullptr);  // no application: "unknown" again, nothing re-read
    EXPECT_EQ(Host::get().log_count("Velmo->VelmoSetAppHdl: unknown uses profile any.scg"), 2u);
}

TEST_F(Gui, AnOrientationChangeRebuildsThePanelsForTheOtherHand) {
    ASSERT_NO_FATAL_FAILURE(start());
    Layer::get().setMode(-1);
    EXPECT_FALSE(panel(1)->property("form").toString().contains("Left"));
    KntEvent turn{};
    turn.type = MX_ORIENTATION_EVENT;
    // Orientation 0 asks for the left-handed panels; filter consumes the event with UD_SKIP_EVENT.
    knt_set_event_orientation(turn, 0);
    EXPECT_EQ(Layer::get().filter(&turn), UD_SKIP_EVENT);
    EXPECT_EQ(Host::get().log_count("Velmo->SetOrientation: Windows Created.\n"), 2u);
    // The panels are rebuilt, so the test checks that a second panel exists before reading its
    // property.
    ASSERT_NE(panel(1), nullptr);
    EXPECT_TRUE(panel(1)->property("form").toString().contains("Left"));
    EXPECT_TRUE(serve_until([] { return panel(1)->isVisible(); }));  // still shown
    knt_set_event_orientation(turn, 5);
    // Orientation 5 is refused with UD_UNSUPPORTED.
    EXPECT_EQ(Layer::get().filter(&turn), UD_UNSUPPORTED);
}

}  // namespace
