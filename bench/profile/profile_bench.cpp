// The motion pipeline per event and the reader per profile file.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "velmo/filter.h"
#include "velmo/keys.h"
#include "velmo/reader.h"
#include "velmo/writer.h"

namespace {

using namespace velmo;

// Returns a curve of `points` points spaced evenly from x = 0 to x = top, each with y = x * x /
// top, so it runs from (0, 0) to (top, top). For example, points = 3 and top = 1 gives (0, 0),
// (0.5, 0.25) and (1, 1). `points` must be at least 2, because points - 1 is the divisor.
TlCurve power_curve(int points, float top) {
    TlCurve c;
    for (int k = 0; k < points; ++k) {
        const float x = top * static_cast<float>(k) / static_cast<float>(points - 1);
        c.points.push_back({x, x * x / top});
    }
    // Runs once, after the loop has filled every point.
    TlDeriveSegments(c);
    return c;
}

// A profile whose sections use curves on every axis, dead zones, negating maps and masks.
TlConfig busy_profile() {
    TlConfig c;
    c.versionMajor = 5;
    c.versionMinor = 1;
    c.applicationName = "Benchmark profile";
    c.owner = TL_OWNER_USER;
    c.platform = TL_WINDOWS;
    c.executables = {"bench.exe"};
    c.buttonNumbers = {{"N1", "One", 3}, {"N2", "Two", 28}};
    c.buttonChars = {{"C1", "Copy", "", true, TlParseKeyText("+17 +67:3014656 -67:3014656 -17")}};
    // Each of the kSections sections is filled the same way and marked present.
    for (int s = 0; s < kSections; ++s) {
        TlSection& sec = c.section[static_cast<std::size_t>(s)];
        sec.present = 1;
        TlSetAxisMap(sec.axisMap[TL_HRZ_USER], "XzYRvU");
        for (int set = 0; set < 2; ++set)
            for (int k = 0; k < kNullRegions; ++k)
                sec.nullRegion[set][k] = {-0.1f, -1.0f, 0.1f, 1.0f};
        // b % 2 makes the second field alternate between 0 and 1.
        for (int b = 0; b < kButtonMaps; ++b)
            sec.buttonMap[TL_USER][b] = {TL_KIND_NUMBER, b % 2, TL_HOLD, 0};
        sec.motionMap[TL_POS_USER][5] = {TL_KIND_CHARACTER, 0, TL_REPEAT_FEATHERED, {0, 0, 0.5f}};
        for (int k : {0, 1}) sec.controlPoints[k].present = 1;
        for (int k = 0; k < kCurves; ++k) {
            // All curves have 15 points; the first two end at 1.7320508 and the rest at 1.0.
            sec.curve[k] = power_curve(15, k < 2 ? 1.7320508f : 1.0f);
            sec.curveFromFile[k] = true;
            sec.curveOwned[k] = true;
        }
        for (float& t : sec.tuning) t = 512;
    }
    for (int k = 0; k < kAxes; ++k) {
        c.appMin[k] = -512;
        c.appMax[k] = 512;
    }
    return c;
}

void BM_FilterMotion(benchmark::State& state) {
    TlConfig profile = busy_profile();
    const std::int16_t raws[4][6] = {{2500, -1200, 300, 40, -90, 150},
                                     {-4000, 3000, -1900, -200, 500, -480},
                                     {100, 50, 20, 10, 5, 1},
                                     {7000, -7000, 2500, 310, -610, 510}};
    std::size_t i = 0;
    for (auto _ : state) {
        // Value-initialized on every pass, so each call starts from zeros rather than from the
        // previous call's output.
        TlFilterWork work{};
        // i & 3 picks row i mod 4, so the rows repeat in turn; i = 5 reads row 1.
        for (int k = 0; k < kAxes; ++k) work.raw[k] = raws[i & 3][k];
        TlFilterMotion(&work, &profile, 1);
        benchmark::DoNotOptimize(work);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FilterMotion);

// Writes the profile once, to a file named with the process id so parallel runs do not collide,
// and records its size. It then times only the repeated reads of that file.
void BM_ReadConfigFile(benchmark::State& state) {
    TlConfig profile = busy_profile();
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("profile_bench_" + std::to_string(::getpid()) + ".scg"))
                                 .string();
    if (TlWriteConfigFile(&profile, path) != TL_WRITE_OK) {
        state.SkipWithError("cannot write the profile");
        return;
    }
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(path));
    // Declared outside the loop, so every read refills the same object.
    TlConfig config;
    for (auto _ : state) {
        if (TlReadConfigFile(&config, path) != TL_READ_OK) {
            state.SkipWithError("cannot read the profile");
            // Uses break rather than return, so the item count is still set and the file is still
            // removed.
            break;
        }
        benchmark::DoNotOptimize(config);
    }
    state.SetItemsProcessed(state.iterations());
    std::filesystem::remove(path);
}
BENCHMARK(BM_ReadConfigFile);

}  // namespace
