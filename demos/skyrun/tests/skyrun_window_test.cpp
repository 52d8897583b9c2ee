// The flythrough as a person sees it: the real window under a private X server, connected
// through the client library to motiond on the simulated device, its pixels read back from X.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <algorithm>

#include "controller.h"
#include "knt_test/active_window.h"
#include "knt_test/client_window_suite.h"
#include "skyrun_window.h"

// After Qt: Xlib's macros would break Qt's headers.
#include <X11/Xlib.h>

namespace {

const QRgb kGreen = qRgb(0, 255, 0);
const QRgb kWhite = qRgb(255, 255, 255);

// The first row holding a pixel of the colour; the image's height when none does.
int first_row_with(const QImage& image, QRgb colour) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == colour) return y;
    return image.height();
}

int count_of(const QImage& image, QRgb colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) == colour;
    return n;
}

struct SkyrunOnDevice : mapxport_test::ClientWindowSuite {
    std::unique_ptr<skyrun::Controller> controller;
    std::unique_ptr<skyrun::SkyrunWindow> window;

    // The test layer fills in which buttons went down and up, as the real one does; the 1400's
    // button 12 is bit 31 of the button word, the reset.
    SkyrunOnDevice() : ClientWindowSuite("edges=1\n") {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ClientWindowSuite::SetUp());
        controller = skyrun::Controller::open();
        ASSERT_TRUE(controller);
        ASSERT_TRUE(wait_for_client("Skyrun(skyrun_window_test)")) << server.log();
        window = std::make_unique<skyrun::SkyrunWindow>(*controller, "unused.htm", QIcon());
        window->show();
        ASSERT_TRUE(knt_test::wait_until([&] {
            QApplication::processEvents();
            return window->isVisible() && window->width() > 0;
        }));
        // No window manager runs: the test announces the window in front itself.
        Display* x = XOpenDisplay(nullptr);
        ASSERT_NE(x, nullptr);
        knt_test::announce_active_window(x, window->winId());
        XCloseDisplay(x);
    }
    void TearDown() override {
        window.reset();
        controller.reset();
        ClientWindowSuite::TearDown();
    }

    QImage shown() const {
        return QGuiApplication::primaryScreen()
            ->grabWindow(window->winId())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
    // Waits until what is on the display satisfies `ok`; the last picture taken.
    QImage wait_for_picture(const std::function<bool(const QImage&)>& ok) const {
        QImage picture;
        knt_test::wait_until([&] {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            picture = shown();
            return ok(picture);
        });
        return picture;
    }
    bool wait_for_camera(const std::function<bool(const skyrun::Mat4&)>& ok) const {
        return knt_test::wait_until([&] {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            return ok(window->flight().camera());
        });
    }
    float eye_height() const {
        skyrun::Mat4 eye;
        solidview::MatRigidInverse(eye, window->flight().camera());
        return eye[13];
    }
    bool at_start() const { return window->flight().camera() == skyrun::start_camera(); }
    // Plays motion until the window moves (the focus may take a moment to count), then the
    // reset button: once the view is back at the start, everything played before has arrived.
    void prime() {
        ASSERT_TRUE(knt_test::wait_until([&] {
            sim->play("motion 0 5 0 0 0 0\n");
            for (int i = 0; i < 10; ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
            return !at_start();
        }));
        sim->play("buttons 12\nbuttons\n");
        ASSERT_TRUE(wait_for_camera([&](const skyrun::Mat4&) { return at_start(); }));
    }
    std::size_t beeps() const {
        auto commands = sim->commands();
        return static_cast<std::size_t>(std::count(commands.begin(), commands.end(), "BcC"));
    }
};

TEST_F(SkyrunOnDevice, StartViewMotionAndTheResetButton) {
    const std::size_t beeps_before = beeps();
    ASSERT_NO_FATAL_FAILURE(prime());
    EXPECT_TRUE(sim->wait_for_command("BcC", beeps_before + 1)) << "the reset beeps";

    // The start view: the eye 100 above the ground, 1300 from the grid's far edge, so the grid
    // begins 1145.9 * 100 / 1300 = 88 rows below the centre of the square window.
    const QRect desktop = QGuiApplication::primaryScreen()->geometry();
    const int side = static_cast<int>(0.8 * std::min(desktop.width(), desktop.height()));
    ASSERT_EQ(window->size(), QSize(side, side));
    const int centre = side / 2;
    const QImage start = wait_for_picture(
        [](const QImage& p) { return count_of(p, kGreen) > 1000 && count_of(p, kWhite) > 1000; });
    EXPECT_NEAR(first_row_with(start, kGreen), centre + 88, 2);
    EXPECT_LT(first_row_with(start, kWhite), centre) << "roofs higher than the eye show above it";
    EXPECT_EQ(start.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(start.pixel(side - 1, centre), qRgb(0, 0, 0));

    // One motion report: ty 5, times 32 for the application, a tenth of it as height.
    sim->play("motion 0 5 0 0 0 0\n");
    ASSERT_TRUE(wait_for_camera([&](const skyrun::Mat4&) { return !at_start(); }));
    EXPECT_NEAR(eye_height(), 116, 1e-3);
    const QImage moved = wait_for_picture([&](const QImage& p) { return p != start; });
    EXPECT_NEAR(first_row_with(moved, kGreen), centre + 102, 2)
        << "the grid sinks as the eye rises";

    sim->play("buttons 12\nbuttons\n");
    ASSERT_TRUE(wait_for_camera([&](const skyrun::Mat4&) { return at_start(); }));
    EXPECT_TRUE(sim->wait_for_command("BcC", beeps_before + 2));
    const QImage reset = wait_for_picture([&](const QImage& p) { return p == start; });
    EXPECT_EQ(reset, start);
}

TEST_F(SkyrunOnDevice, ButtonsSwitchFreeRotationAndTheBackBuffer) {
    ASSERT_NO_FATAL_FAILURE(prime());
    const std::size_t beeps_before = beeps();
    sim->play("buttons 4\nbuttons\n");
    ASSERT_TRUE(knt_test::wait_until([&] {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        return window->flight().free_rotation();
    }));
    EXPECT_TRUE(sim->wait_for_command("BcC", beeps_before + 1)) << "free rotation on beeps";

    const QImage direct =
        wait_for_picture([](const QImage& p) { return count_of(p, kGreen) > 1000; });
    sim->play("buttons 7\nbuttons\n");
    ASSERT_TRUE(knt_test::wait_until([&] {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        return window->flight().back_buffer();
    }));
    // Through the back buffer the frame looks the same.
    window->update();
    const QImage buffered = wait_for_picture([&](const QImage& p) { return p == direct; });
    EXPECT_EQ(buffered, direct);

    // With free rotation a twist about x tilts the view: looking down, the grid climbs.
    sim->play("motion 0 0 0 -3 0 0\n");
    ASSERT_TRUE(wait_for_camera([&](const skyrun::Mat4&) { return !at_start(); }));
    const QImage tilted = wait_for_picture([&](const QImage& p) { return p != direct; });
    EXPECT_LT(first_row_with(tilted, kGreen), first_row_with(direct, kGreen));
}

}  // namespace
