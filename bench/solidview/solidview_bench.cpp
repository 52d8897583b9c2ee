// solidview's frame on a million triangles against the floor of one display list in a bare
// GLX program, both on one private X server (Mesa) in the same run; and the time from start
// to the first frame for a 50 MB DXF drawing.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "gl_floor.h"
#include "knt_test/xvfb.h"
#include "viewer_window.h"

namespace {

using namespace solidview;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 640, kHeight = 480;
// Columns span x from -10 to 10 and rows y from -5 to 5, so each cell is a 0.02 by 0.02 square.
constexpr int kColumns = 1000, kRows = 500;  // two triangles per cell: 1,000,000

// Set by the benchmarks and read by main after they have run; a skipped benchmark leaves its value
// at 0 and main then prints no line for it.
double g_floor_fps = 0, g_viewer_fps = 0, g_load_seconds = 0;

float Height(float x, float y) {
    return 0.6f * std::sin(x) * std::cos(y);
}

// A wavy sheet of triangles facing the viewer, each its own primitive as a drawing's faces are.
GrScenePtr MillionTriangles() {
    GrScenePtr scene = GrCreateScene(1, 1, 1);
    GrSetPlainMaterial(scene->materials[0], {1, 0.55f, 0.1f, 1});
    GrEntity& e = scene->entities[0];
    const std::int64_t triangles = 2LL * kColumns * kRows;
    // One primitive per triangle and three points each, all carved from one pool.
    GrAllocateGeometry(e, triangles, 3 * triangles);
    GrPoint* at = e.pointPool.get();
    std::int64_t n = 0;
    // corner(0, 0) is (-10, -5) and corner(1000, 500) is (10, 5), each lifted by Height.
    auto corner = [](int i, int j) -> Vec3 {
        const float x = -10 + 20.0f * static_cast<float>(i) / kColumns;
        const float y = -5 + 10.0f * static_cast<float>(j) / kRows;
        return {x, y, Height(x, y)};
    };
    // Each call takes the next primitive (n) and the next three pool points (at), so after the
    // loops n is 1,000,000 and at has moved 3,000,000 points.
    auto put = [&](const Vec3& a, const Vec3& b, const Vec3& c) {
        GrPrimitive& p = e.primitives[static_cast<std::size_t>(n++)];
        p.type = GR_TRIANGLES;
        p.numPoints = 3;
        p.points = at;
        // The winding (i,j), (i+1,j), (i+1,j+1) runs counterclockwise seen from +z, so the normal
        // points to +z on a flat sheet and both triangles of a cell are front faces from that
        // side.
        const Vec3 normal = UnitCross(VecSub(b, a), VecSub(c, a));
        for (const Vec3* v : {&a, &b, &c}) GrSetPoint(*at++, *v, normal, &scene->materials[0]);
    };
    for (int i = 0; i < kColumns; ++i) {
        for (int j = 0; j < kRows; ++j) {
            put(corner(i, j), corner(i + 1, j), corner(i + 1, j + 1));
            put(corner(i, j), corner(i + 1, j + 1), corner(i, j + 1));
        }
    }
    GrComputeBounds(scene.get());
    float z_near = 10, z_far = 1000;
    GrSetHomeView(scene.get(), 60, z_near, z_far, 1);
    return scene;
}

// Five rounds of event handling, each capped at 10 ms, so the shown view gets its window and GL
// context before isValid is asked.
void Pump() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

void BM_FloorOneDisplayList(benchmark::State& state) {
    GrScenePtr scene = MillionTriangles();
    solidview_bench::GlFloor floor(*scene, kWidth, kHeight);
    if (!floor.ok()) {
        state.SkipWithError("no GLX context");
        return;
    }
    // An untimed frame first, so first-draw costs stay out of the rate.
    floor.Frame();
    const auto start = Clock::now();
    for (auto _ : state) floor.Frame();
    // Frames over elapsed seconds: 15 frames in 3 s give 5 fps.
    g_floor_fps = static_cast<double>(state.iterations()) /
                  std::chrono::duration<double>(Clock::now() - start).count();
    state.counters["fps"] = g_floor_fps;
}

void BM_ViewerFrame(benchmark::State& state) {
    ViewerSettings settings;
    Viewer viewer(settings, ViewerHooks{});
    ViewerView view(viewer);
    view.resize(kWidth, kHeight);
    view.show();
    Pump();
    if (!view.isValid()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    // The scene is handed over and sized with the view's context current, then released so the
    // toolkit's paint can bind it.
    view.makeCurrent();
    viewer.TakeScene(MillionTriangles());
    viewer.Resize(kWidth, kHeight);
    view.doneCurrent();
    // A frame as the window draws one: a redraw request, then the toolkit's paint and
    // composition of the view.
    auto frame = [&] {
        const int before = view.frames();
        view.update();
        while (view.frames() == before) QApplication::processEvents(QEventLoop::AllEvents, 1);
    };
    frame();
    const auto start = Clock::now();
    for (auto _ : state) frame();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    g_viewer_fps = static_cast<double>(state.iterations()) / seconds;
    state.counters["fps"] = g_viewer_fps;
}

// About 50 MB of 3DFACE triangles in four layers.
std::string FiftyMegabyteDrawing() {
    const std::string path =
        (std::filesystem::temp_directory_path() / "solidview_bench_50mb.dxf").string();
    std::ofstream out(path);
    out << "0\nSECTION\n2\nENTITIES\n";
    // 2 * 420 * 420 is 352,800 faces, which at about 140 bytes each comes to roughly 49 MB.
    const int side = 420;  // 2 * 420 * 420 faces of about 140 bytes
    char line[512];
    for (int i = 0; i < side; ++i) {
        for (int j = 0; j < side; ++j) {
            const float x = static_cast<float>(i), y = static_cast<float>(j);
            for (int t = 0; t < 2; ++t) {
                // t = 0 takes corner (x+1, y), t = 1 takes (x, y+1); both triangles share the
                // diagonal from (x, y) to (x+1, y+1), and the fourth corner repeats the third.
                const float bx = t ? x : x + 1, by = t ? y + 1 : y;
                // The layer number (i * 4) / side runs 0 for i 0..104 up to 3 for i 315..419,
                // giving the four layers; heights use coordinates divided by 20 so the sheet waves
                // slowly.
                std::snprintf(
                    line, sizeof line,
                    "0\n3DFACE\n8\nL%d\n10\n%.3f\n20\n%.3f\n30\n%.3f\n11\n%.3f\n21\n%.3f\n"
                    "31\n%.3f\n12\n%.3f\n22\n%.3f\n32\n%.3f\n13\n%.3f\n23\n%.3f\n33\n%.3f\n",
                    (i * 4) / side, x, y, Height(x / 20, y / 20), x + 1, y + 1,
                    Height((x + 1) / 20, (y + 1) / 20), bx, by, Height(bx / 20, by / 20), bx, by,
                    Height(bx / 20, by / 20));
                out << line;
            }
        }
    }
    out << "0\nENDSEC\n0\nEOF\n";
    return path;
}

void BM_LoadFiftyMegabyteDxfToFirstFrame(benchmark::State& state) {
    const std::string path = FiftyMegabyteDrawing();
    state.counters["MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    const knt::ResourceLibrary no_texts;
    for (auto _ : state) {
        ViewerSettings settings;
        ApplyCommandLine("solidview -dxf -width 640 -height 480 -file " + path, settings);
        bool drawn = false;
        // Timing starts before the window is built, so construction, loading and the first paint
        // all count.
        const auto start = Clock::now();
        ViewerWindow window(settings, no_texts, "");
        window.onFirstFrame = [&] { drawn = true; };
        window.onExit = [] {};
        window.Start();
        while (!drawn) QApplication::processEvents(QEventLoop::AllEvents, 5);
        g_load_seconds = std::chrono::duration<double>(Clock::now() - start).count();
        // Reported as the iteration's own time, which the manual-time registration below uses
        // instead of the loop's clock.
        state.SetIterationTime(g_load_seconds);
    }
    // The generated drawing is deleted once measured.
    std::filesystem::remove(path);
}

// Both frame benchmarks run 15 frames each on wall-clock time, in milliseconds.
BENCHMARK(BM_FloorOneDisplayList)->Iterations(15)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ViewerFrame)->Iterations(15)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadFiftyMegabyteDxfToFirstFrame)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
    // Started before QApplication so the toolkit and GlFloor both connect to this server, which
    // lives until main returns.
    knt_test::Xvfb display;  // one private X server (Mesa's software renderer) for all three
    if (!display.ok()) return 1;
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The comparison is printed only when both frame benchmarks produced a rate.
    if (g_viewer_fps > 0 && g_floor_fps > 0)
        std::printf(
            "1,000,000 triangles at %dx%d: solidview %.2f fps, floor (one display list, bare "
            "GLX) %.2f fps, ratio floor/solidview %.2f\n",
            kWidth, kHeight, g_viewer_fps, g_floor_fps, g_floor_fps / g_viewer_fps);
    if (g_load_seconds > 0)
        std::printf("50 MB DXF from start to first frame: %.2f s\n", g_load_seconds);
    return 0;
}
