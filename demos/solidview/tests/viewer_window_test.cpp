// The viewer as a person sees it: the real window under a private X server drawing a DXF
// drawing, a JND model and the pyramid (pixels read back), every key command, mouse drags, and
// the controller through the client library and motiond on the simulated device.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <filesystem>
#include <fstream>

#include "knt_test/active_window.h"
#include "knt_test/client_window_suite.h"
#include "knt_test/qt_desktop.h"
#include "solidview/diagnostics.h"
#include "viewer_window.h"

namespace {

namespace fs = std::filesystem;
using namespace solidview;

const std::string kRedSquareDxf =
    "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n0\nLAYER\n2\nRED\n62\n1\n0\nENDTAB\n0\nENDSEC\n"
    "0\nSECTION\n2\nENTITIES\n"
    "0\n3DFACE\n8\nRED\n10\n-1\n20\n-1\n30\n0\n11\n-1\n21\n1\n31\n0\n"
    "12\n1\n22\n1\n32\n0\n13\n1\n23\n-1\n33\n0\n"
    "0\nENDSEC\n0\nEOF\n";

// Two entities of the second JND format: a green triangle left, a blue one right.
const std::string kTwoTrianglesJnd =
    "6 6 2 2\n"
    "-3 -1 0  -1 -1 0  -2 1 0   1 -1 0  3 -1 0  2 1 0\n"
    "0 1 1 2 2 0 3 4 4 5 5 3\n"
    "3 2 0 1 2\n3 3 3 4 5\n"
    "1 0\n1 1\n";

struct Rgb {
    int r, g, b;
};

class ViewerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(knt_test::qt_desktop().application);
        dir_ = fs::temp_directory_path() / ("solidview_test_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        previous_dir_ = fs::current_path();
        fs::current_path(dir_);  // the fallbacks look in the current folder
    }
    void TearDown() override {
        window_.reset();
        fs::current_path(previous_dir_);
        fs::remove_all(dir_);
    }
    std::string Write(const std::string& name, const std::string& text) {
        std::ofstream(dir_ / name) << text;
        return (dir_ / name).string();
    }
    // Opens the window on the settings the command line gives and waits for the scene's first
    // frame.
    void Open(const std::string& commandLine) {
        ViewerSettings settings;
        ApplyCommandLine("solidview -width 200 -height 200 " + commandLine, settings);
        window_ = std::make_unique<ViewerWindow>(settings, resources_, "unused.htm");
        window_->onExit = [this] { ++exits_; };
        window_->onHelp = [this] { ++helps_; };
        window_->onFirstFrame = [this] { drawn_ = true; };
        window_->Start();
        ASSERT_TRUE(knt_test::wait_until([&] {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            return drawn_;
        })) << "no first frame";
    }
    Viewer& viewer() { return window_->viewer(); }
    const ViewerSettings& settings() { return viewer().settings(); }
    // The picture after all pending redraws.
    QImage Frame() {
        for (int i = 0; i < 5; ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
        return window_->view()->grabFramebuffer();
    }
    static Rgb At(const QImage& image, double fx, double fy) {
        const QColor c = image.pixelColor(static_cast<int>(fx * image.width()),
                                          static_cast<int>(fy * image.height()));
        return {c.red(), c.green(), c.blue()};
    }
    static int Lit(const QImage& image) {
        int lit = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) > 20) ++lit;
        return lit;
    }
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent down(QEvent::KeyPress, key, modifiers);
        QKeyEvent up(QEvent::KeyRelease, key, modifiers);
        QApplication::sendEvent(window_->view(), &down);
        QApplication::sendEvent(window_->view(), &up);
    }

    knt::ResourceLibrary resources_ =
        knt::ResourceLibrary::load(knt_test::suite_dir() + "/en_us/solidview.so");
    std::unique_ptr<ViewerWindow> window_;
    int exits_ = 0, helps_ = 0;
    bool drawn_ = false;
    fs::path dir_, previous_dir_;
};

TEST_F(ViewerTest, PyramidWhenNoFileCanBeRead) {
    ASSERT_NO_FATAL_FAILURE(Open("-file missing.dat"));
    ASSERT_EQ(viewer().scene()->numEntities, 1);
    EXPECT_EQ(viewer().scene()->entities[0].numPoolPoints, 18);
    const QImage image = Frame();
    const Rgb top = At(image, 0.5, 0.3), left = At(image, 0.25, 0.75), right = At(image, 0.7, 0.75);
    EXPECT_GT(top.r, top.g + 40) << "red apex";
    EXPECT_GT(left.g, left.b + 40) << "green corner";
    EXPECT_GT(right.b, right.g) << "blue corner";
    const Rgb corner = At(image, 0.02, 0.5);
    EXPECT_EQ(corner.r + corner.g + corner.b, 0);
}

TEST_F(ViewerTest, DxfDrawingUnlitShowsItsLayerColour) {
    ASSERT_NO_FATAL_FAILURE(Open("-dxf -unlit -file " + Write("square.dxf", kRedSquareDxf)));
    const QImage image = Frame();
    const Rgb centre = At(image, 0.5, 0.5);
    EXPECT_GT(centre.r, 200);
    EXPECT_LT(centre.g + centre.b, 20);
}

TEST_F(ViewerTest, JndModelEntitiesAreDrawnAndSelectedApart) {
    ASSERT_NO_FATAL_FAILURE(
        Open("-jndv2 -unlit -selobject 0 -file " + Write("two.dat", kTwoTrianglesJnd)));
    ASSERT_EQ(viewer().scene()->numEntities, 2);
    const QImage image = Frame();
    const Rgb left = At(image, 0.3, 0.55), right = At(image, 0.7, 0.55);
    EXPECT_GT(left.g, 200) << left.r << "," << left.g << "," << left.b;
    EXPECT_GT(right.b, 200) << right.r << "," << right.g << "," << right.b;
    EXPECT_EQ(settings().selected, 0);
}

// Each key changes what it names; the frame shows the render settings.
TEST_F(ViewerTest, KeyCommands) {
    ASSERT_NO_FATAL_FAILURE(Open("-dxf -unlit -file " + Write("square.dxf", kRedSquareDxf)));
    const int filled = Lit(Frame());

    Key(Qt::Key_W);
    EXPECT_EQ(settings().wireframe, 1);
    EXPECT_LT(Lit(Frame()), filled / 4) << "only the outline is drawn";
    Key(Qt::Key_7);
    EXPECT_EQ(settings().wireframe, 0);

    Key(Qt::Key_D);  // LEQUAL -> GEQUAL: nothing passes a depth buffer cleared to 1
    EXPECT_EQ(settings().depthFunc, 2);
    EXPECT_LT(Lit(Frame()), filled / 10);
    Key(Qt::Key_1);
    Key(Qt::Key_Down);  // the arrow keys are commands too: down advances the depth function
    EXPECT_EQ(settings().depthFunc, 0);
    EXPECT_GT(Lit(Frame()), filled / 2);

    Key(Qt::Key_L);
    EXPECT_EQ(settings().lighting, 1);
    Key(Qt::Key_3);
    EXPECT_EQ(settings().lighting, 0);
    Key(Qt::Key_S);
    EXPECT_EQ(settings().smoothShading, 0);
    Key(Qt::Key_2);
    EXPECT_EQ(settings().smoothShading, 1);
    Key(Qt::Key_C);
    EXPECT_EQ(settings().culling, 0);
    Key(Qt::Key_6);
    EXPECT_EQ(settings().culling, 1);
    Key(Qt::Key_A);
    EXPECT_EQ(settings().antialias, 1);
    Key(Qt::Key_0);
    Key(Qt::Key_1, Qt::KeypadModifier);  // keypad 1 is antialiasing too
    EXPECT_EQ(settings().antialias, 0);
    Key(Qt::Key_K);
    EXPECT_EQ(settings().keepInView, 0);
    Key(Qt::Key_B);
    EXPECT_EQ(settings().beeping, 0);
    Key(Qt::Key_Up);
    EXPECT_EQ(settings().beeping, 1);

    // The whole scene is selected: its ticks sit in the window's corners in object control and
    // disappear in eyepoint control.
    EXPECT_EQ(settings().selected, 1);
    const QImage ticks = Frame();
    Key(Qt::Key_E);
    EXPECT_EQ(settings().controlMode, 1);
    EXPECT_LT(Lit(Frame()), Lit(ticks));
    Key(Qt::Key_M);
    EXPECT_EQ(settings().controlMode, 0);
    Key(Qt::Key_O);
    EXPECT_EQ(settings().selected, 0);
    Key(Qt::Key_5);
    EXPECT_EQ(settings().selected, 1);

    Key(Qt::Key_H);
    Key(Qt::Key_F1);
    Key(Qt::Key_8);
    Key(Qt::Key_Backspace);
    EXPECT_EQ(helps_, 4);

    // R puts the moved scene back, Z everything.
    GrScene* scene = viewer().scene();
    viewer().ControllerEvent([] {
        KntEvent e{};
        e.type = MX_MOTION_EVENT;
        e.tx = 50;
        return e;
    }());
    EXPECT_NE(scene->world2eye, scene->homeView);
    Key(Qt::Key_R);
    EXPECT_EQ(scene->world2eye, scene->homeView);
    scene->entities[0].obj2world[12] = 3;
    Key(Qt::Key_Z);
    EXPECT_EQ(scene->entities[0].obj2world, kIdentity);

    EXPECT_EQ(exits_, 0);
    Key(Qt::Key_Q);  // quits on the press and again on the release
    EXPECT_EQ(exits_, 2);
    Key(Qt::Key_Escape);
    EXPECT_EQ(exits_, 4);
}

TEST_F(ViewerTest, MouseDragsMoveTheSelection) {
    ASSERT_NO_FATAL_FAILURE(
        Open("-dxf -unlit -selobject 0 -file " + Write("square.dxf", kRedSquareDxf)));
    auto mouse = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, at, window_->view()->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(window_->view(), &event);
    };
    const Mat4& m = viewer().scene()->entities[0].obj2world;
    mouse(QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, {100, 100}, Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, {150, 100}, Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, {150, 100}, Qt::LeftButton, Qt::NoButton);
    EXPECT_NEAR(m[12], 0.5, 1e-5);
    EXPECT_GT(At(Frame(), 0.85, 0.5).r, 200) << "the square moved right";
    mouse(QEvent::MouseButtonPress, {100, 100}, Qt::RightButton, Qt::RightButton);
    mouse(QEvent::MouseMove, {100, 100}, Qt::NoButton, Qt::RightButton);
    mouse(QEvent::MouseMove, {100, 80}, Qt::NoButton, Qt::RightButton);
    mouse(QEvent::MouseButtonRelease, {100, 80}, Qt::RightButton, Qt::NoButton);
    EXPECT_NEAR(m[5], std::cos(0.1f), 1e-4) << "turned 0.1 about x";
}

// The controller through the real driver: motion moves the selected object, buttons switch
// settings.
struct ViewerOnDevice : mapxport_test::ClientWindowSuite {
    std::unique_ptr<ViewerWindow> window;
    knt::ResourceLibrary resources =
        knt::ResourceLibrary::load(knt_test::suite_dir() + "/en_us/solidview.so");
    bool drawn = false;

    // The stand-in filter reports which buttons went down and up, as the real one does.
    ViewerOnDevice() : ClientWindowSuite("edges=1\n") {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ClientWindowSuite::SetUp());
        ViewerSettings settings;
        ApplyCommandLine("solidview -selobject 0 -nokeepinview -file none.dat", settings);
        window = std::make_unique<ViewerWindow>(settings, resources, "unused.htm");
        window->onExit = [] {};
        window->onFirstFrame = [this] { drawn = true; };
        window->Start();
        ASSERT_TRUE(window->connected());
        ASSERT_TRUE(wait_for_client("solidview(solidview_window_test)")) << server.log();
        ASSERT_TRUE(knt_test::wait_until([&] {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            return drawn && window->isVisible();
        }));
        ASSERT_TRUE(knt_test::give_input_focus(window->winId()));
    }
    void TearDown() override {
        window.reset();
        ClientWindowSuite::TearDown();
    }
};

TEST_F(ViewerOnDevice, MotionMovesTheSelectedObjectAndButtonsSwitch) {
    const Mat4& m = window->viewer().scene()->entities[0].obj2world;
    // The focus may take a moment to count: push until the object moves.
    ASSERT_TRUE(knt_test::wait_until([&] {
        sim->play("motion 10 0 0 0 0 0\nzero\n");
        for (int i = 0; i < 10; ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
        return m[12] > 0;
    }));
    // A last push up marks the end of the pushes: events arrive in order.
    sim->play("motion 0 50 0 0 0 0\nzero\n");
    ASSERT_TRUE(knt_test::wait_until([&] {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        return m[13] > 0;
    }));
    EXPECT_EQ(window->viewer().scene()->world2eye, window->viewer().scene()->homeView)
        << "object control moves the object, not the eye";
    sim->play("buttons 7\nbuttons\n");
    ASSERT_TRUE(knt_test::wait_until([&] {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        return window->viewer().settings().wireframe == 1;
    }));
    // Button 10 switches antialiasing; the 1400's twelfth button is number 31, whose release
    // puts the selected object back.
    sim->play("buttons 10\nbuttons\nbuttons 12\nbuttons\n");
    ASSERT_TRUE(knt_test::wait_until([&] {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        return m == kIdentity;
    }));
    EXPECT_EQ(window->viewer().settings().antialias, 1);
}

}  // namespace
