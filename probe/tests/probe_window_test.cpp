// evtprobe's windows as a person sees them: the real main window and device dialog under a
// private X server, connected through the client library to motiond on the simulated device.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDate>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <filesystem>

#include "knt/forms.h"
#include "knt_test/active_window.h"
#include "knt_test/client_window_suite.h"
#include "probe_window.h"

namespace {

struct ProbeOnDevice : mapxport_test::ClientWindowSuite {
    knt::ResourceLibrary resources =
        knt::ResourceLibrary::load(knt_test::suite_dir() + "/en_us/evtprobe.so");
    std::unique_ptr<probe::ProbeWindow> probe;

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ClientWindowSuite::SetUp());
        ASSERT_TRUE(resources);
        probe = std::make_unique<probe::ProbeWindow>(resources, "unused.htm");
        ASSERT_TRUE(probe->start());
        ASSERT_TRUE(wait_for_client("evtprobe(evtprobe_window_test)")) << server.log();
        focus_probe();
    }
    void TearDown() override {
        probe.reset();
        MxTerminate();
        ClientWindowSuite::TearDown();
    }
    // No window manager runs: the input focus makes the probe the program in front.
    void focus_probe() {
        QWidget* window = probe->main_window();
        ASSERT_TRUE(knt_test::wait_until([&] {
            QApplication::processEvents();
            return window->isVisible();
        }));
        ASSERT_TRUE(knt_test::give_input_focus(window->winId()));
    }
    QListWidget* list() { return knt::control<QListWidget>(probe->main_window(), 1007); }
    std::vector<std::string> lines() {
        std::vector<std::string> out;
        for (int i = 0; i < list()->count(); ++i)
            out.push_back(list()->item(i)->text().toStdString());
        return out;
    }
    // Plays motion until the probe shows it (the focus may take a moment to count), then a
    // marker; once the marker is shown, everything played before it has arrived: the list is
    // cleared for the test.
    void prime() {
        ASSERT_TRUE(knt_test::wait_until([&] {
            sim->play("motion 1 1 1 1 1 1\n");
            for (int i = 0; i < 20; ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
            return list()->count() > 0;
        }));
        sim->play("motion 3 3 3 3 3 3\n");
        ASSERT_TRUE(knt_test::wait_until([&] {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            return list()->count() > 0 &&
                   list()->item(list()->count() - 1)->text().contains("Tx 96.00");
        }));
        list()->clear();
    }
    bool wait_for_lines(int count) {
        return knt_test::wait_until([&] {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            return list()->count() >= count;
        });
    }
};

TEST_F(ProbeOnDevice, ListsEventsAsTheyArriveNewestSelected) {
    ASSERT_NO_FATAL_FAILURE(prime());
    sim->play("motion 10 -20 30 0 0 5 16\nbuttons 3\nbuttons\nzero\n");
    ASSERT_TRUE(wait_for_lines(4)) << ::testing::PrintToString(lines());
    std::vector<std::string> shown = lines();
    EXPECT_EQ(shown[0],
              "Motion: Tx 320.00  Ty -640.00  Tz 960.00  Rx 0.00  Ry 0.00  Rz 160.00 "
              "(period 16.00)");
    EXPECT_EQ(shown[1].rfind("Buttons: current 8,", 0), 0u) << shown[1];
    EXPECT_EQ(shown[2].rfind("Buttons: current 0,", 0), 0u) << shown[2];
    EXPECT_EQ(shown[3].rfind("Zero: Tx 0.00", 0), 0u) << shown[3];
    EXPECT_EQ(list()->currentRow(), list()->count() - 1);
}

TEST_F(ProbeOnDevice, DominantAxisAndTheFiftyOneLineWindow) {
    ASSERT_NO_FATAL_FAILURE(prime());
    knt::control<QRadioButton>(probe->main_window(), 1005)->click();
    sim->play("motion -10 0 0 0 0 10 16\n");
    ASSERT_TRUE(wait_for_lines(1));
    EXPECT_EQ(lines()[0],
              "Motion: Tx -320.00  Ty 0.00  Tz 0.00  Rx 0.00  Ry 0.00  Rz 0.00 "
              "(period 16.00)");
    std::string script;
    for (int i = 2; i <= 52; ++i) script += "motion " + std::to_string(i) + " 0 0 0 0 0 16\n";
    sim->play(script);
    ASSERT_TRUE(knt_test::wait_until([&] {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        return list()->count() > 0 &&
               list()->item(list()->count() - 1)->text().contains("1,664.00");
    })) << ::testing::PrintToString(lines());
    EXPECT_EQ(list()->count(), 51);
    EXPECT_TRUE(list()->item(0)->text().contains("Tx 64.00 ")) << lines()[0];
}

TEST_F(ProbeOnDevice, DriverVersionDateAndDeviceDialog) {
    QWidget* main = probe->main_window();
    EXPECT_EQ(knt::control<QLabel>(main, 1009)->text(), "Kinetra Driver (Build 021)");
    EXPECT_EQ(knt::control<QLabel>(main, 1011)->text(),
              QLocale().toString(QDate(2000, 12, 4), QLocale::LongFormat));

    // The device layer fills in the firmware text as the device answers its identification
    // queries after start-up: reopen the dialog until the text has come.
    QWidget* dialog = nullptr;
    ASSERT_TRUE(knt_test::wait_until([&] {
        if (dialog) dialog->close();
        dialog = nullptr;
        QApplication::processEvents();
        knt::control<QPushButton>(main, 1003)->click();
        QApplication::processEvents();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != main && w->isVisible() && knt::control<QLabel>(w, 1016)) dialog = w;
        return dialog && knt::control<QLabel>(dialog, 1026)->text().contains("1400");
    }));
    EXPECT_EQ(knt::control<QLabel>(dialog, 1014)->text(), "13");
    EXPECT_EQ(knt::control<QLabel>(dialog, 1016)->text(), "Gyrovista 1400 VXT");
    EXPECT_EQ(knt::control<QLabel>(dialog, 1018)->text(), "12");
    EXPECT_EQ(knt::control<QLabel>(dialog, 1020)->text(), "6");
    EXPECT_EQ(knt::control<QLabel>(dialog, 1024)->text(), "Yes");
    // A second click while the dialog is open opens no other.
    knt::control<QPushButton>(main, 1003)->click();
    QApplication::processEvents();
    int dialogs = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && knt::control<QLabel>(w, 1016)) ++dialogs;
    EXPECT_EQ(dialogs, 1);
}

}  // namespace
