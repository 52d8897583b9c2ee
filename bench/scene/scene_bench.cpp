// Reading a DXF drawing of more than 50 MB of 3DFACE and polyface entities, written by the
// benchmark itself: our reader (parsing and building the scene), dxflib parsing the same file
// into plain arrays, and the floor, a bare read of the file that finds its line ends.
// Each reports MB/s and the peak memory it added; "Comparison" prints the ratios.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "solidview/diagnostics.h"
#include "solidview/dxf.h"

#ifdef KNT_HAVE_DXFLIB
#include <dl_creationadapter.h>
#include <dl_dxf.h>
#endif

namespace {

namespace fs = std::filesystem;

// Writes the test drawing once, in a temporary directory named with the process id, and records
// its size in bytes; the destructor deletes the whole directory.
class Drawing {
  public:
    Drawing() {
        dir_ = fs::temp_directory_path() / ("scene_bench_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        path_ = (dir_ / "large.dxf").string();
        Write();
        bytes_ = static_cast<double>(fs::file_size(path_));
    }
    ~Drawing() { fs::remove_all(dir_); }
    const std::string& path() const { return path_; }
    double bytes() const { return bytes_; }

  private:
    // Appends one DXF group to out_: the code right-aligned to three columns ("%3d" turns 0 into "
    // 0" and 10 into " 10") on one line, and the value on the next.
    void Group(int code, std::string_view value) {
        char head[16];
        const int n = std::snprintf(head, sizeof head, "%3d\n", code);
        out_.append(head, static_cast<std::size_t>(n)).append(value).push_back('\n');
    }
    // Always six decimals in fixed notation, e.g. 3.25 becomes "3.250000"; end.ptr marks where the
    // text stops.
    void Real(int code, double value) {
        char text[32];
        const auto end =
            std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
        Group(code, std::string_view(text, static_cast<std::size_t>(end.ptr - text)));
    }
    void Int(int code, int value) { Group(code, std::to_string(value)); }
    // Writing and then clearing the buffer after every block keeps at most one block's text in
    // memory.
    void Flush(std::ofstream& file) {
        file.write(out_.data(), static_cast<std::streamsize>(out_.size()));
        out_.clear();
    }

    // Layers of 3DFACE strips and of polyface grids (quads and triangles) until 52 MB.
    void Write() {
        std::ofstream file(path_, std::ios::binary);
        Group(0, "SECTION");
        Group(2, "TABLES");
        Group(0, "TABLE");
        Group(2, "LAYER");
        // The layer table holds Part0 to Part7, with colour (group 62) k + 1.
        for (int k = 0; k < 8; ++k) {
            Group(0, "LAYER");
            Group(2, "Part" + std::to_string(k));
            Int(70, 0);
            Int(62, k + 1);
        }
        Group(0, "ENDTAB");
        Group(0, "ENDSEC");
        Group(0, "SECTION");
        Group(2, "ENTITIES");
        std::size_t written = 0;
        // Stops once 52 << 20 bytes (54,525,952) have been written. written includes the header,
        // which goes out with the first block, but not the trailer. The check comes only between
        // blocks, so the file passes the limit by up to one block.
        for (int block = 0; written < 52u << 20; ++block) {
            const std::string layer = "Part" + std::to_string(block % 8);
            const double x0 = block * 3.25;
            for (int i = 0; i < 400; ++i) {
                Group(0, "3DFACE");
                Group(8, layer);
                for (int c = 0; c < 4; ++c) {
                    // For the fourth corner (c == 3) of every third face (i % 3 == 0), last is 2,
                    // so that corner repeats corner 2's coordinates and the face is a triangle.
                    // Otherwise last equals c: corners 1 and 2 move 0.125 in x, and corners 2 and
                    // 3 move 0.75 in y.
                    const double last = c == 3 && i % 3 == 0 ? 2 : c;  // every third a triangle
                    Real(10 + c, x0 + i * 0.125 + (last == 1 || last == 2 ? 0.125 : 0));
                    Real(20 + c, block * 0.5 + (last >= 2 ? 0.75 : 0));
                    Real(30 + c, (i % 17) * 0.0625);
                }
            }
            // Group 71 gives the vertex count, 24 * 24 = 576, and group 72 gives the face count, 2
            // * 23 * 23 = 1058.
            const int n = 24;  // a polyface grid of n x n vertices
            Group(0, "POLYLINE");
            Group(8, layer);
            Int(66, 1);
            Int(70, 64);
            Int(71, n * n);
            Int(72, 2 * (n - 1) * (n - 1));
            // Vertex v sits at column v % n and row v / n. Flag 192 marks these as position
            // vertices, while the face records below use 128.
            for (int v = 0; v < n * n; ++v) {
                Group(0, "VERTEX");
                Group(8, layer);
                Real(10, x0 + (v % n) * 0.25);
                Real(20, block + (v / n) * 0.25);
                Real(30, ((v % n) * (v / n) % 11) * 0.125);
                Int(70, 192);
            }
            for (int r = 0; r + 1 < n; ++r)
                for (int c = 0; c + 1 < n; ++c) {
                    // Face records use 1-based vertex numbers. In cell (r, c), a is the top-left
                    // vertex, b the one to its right, d the one below a, and e the diagonal; for r
                    // = c = 0 these are 1, 2, 25 and 26. The halves are (a, b, e) and (a, e, d).
                    const int a = r * n + c + 1, b = a + 1, d = a + n, e = d + 1;
                    for (int half = 0; half < 2; ++half) {
                        Group(0, "VERTEX");
                        Group(8, layer);
                        Int(70, 128);
                        Int(71, a);
                        Int(72, half ? e : b);
                        Int(73, half ? d : e);
                        // On cells where r + c is even, the first half gets a fourth index, -d,
                        // and so covers the whole cell as a quad; DXF reads a negative index as an
                        // invisible edge.
                        if ((r + c) % 2 == 0 && half == 0) Int(74, -d);
                    }
                }
            Group(0, "SEQEND");
            written += out_.size();
            Flush(file);
        }
        Group(0, "ENDSEC");
        Group(0, "EOF");
        Flush(file);
    }

    fs::path dir_;
    std::string path_;
    std::string out_;
    double bytes_ = 0;
};

// A function-local static: the file is written on first use, every benchmark reads the same bytes,
// and it is removed at program exit.
const Drawing& TheDrawing() {
    static const Drawing drawing;
    return drawing;
}

// Peak resident memory since the last Reset(), less what was resident at that moment.
class PeakMemory {
  public:
    PeakMemory() {
        // On Linux, writing "5" to clear_refs resets VmHWM to the current resident size; the base
        // is read straight afterwards.
        std::ofstream("/proc/self/clear_refs") << "5";
        base_ = Field("VmRSS:");
    }
    // Both fields are in kB, so dividing by 1024 gives MB.
    double AddedMB() const { return (Field("VmHWM:") - base_) / 1024.0; }

  private:
    static double Field(const char* name) {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind(name, 0) == 0) return std::stod(line.substr(std::strlen(name)));
        return 0;
    }
    double base_;
};

struct Result {
    double mbPerCpuSecond = 0;  // throughput on one core, whatever else runs on the machine
    double mbPerWallSecond = 0;
    double firstMbPerCpuSecond = 0;  // the first reading, with a process that never held a scene
    double peakMB = 0;
};
// Report fills these globals and Comparison reads them, so Comparison must run after the other
// benchmarks; it is registered last.
Result ours, theirs, floor_;

// Times the reading steps of a benchmark in processor time and in wall time; what the loop
// does outside Measure (freeing the result) is not counted.
class Meter {
  public:
    template <typename F>
    void Measure(F&& read) {
        // std::clock counts processor time for the whole process, so other threads of this process
        // are included.
        const std::clock_t cpu = std::clock();
        const auto wall = std::chrono::steady_clock::now();
        read();
        const double cpu_s = static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC;
        // The first run's processor time is also kept on its own, for firstMbPerCpuSecond.
        if (runs_ == 0) first_ = cpu_s;
        cpu_ += cpu_s;
        wall_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
        ++runs_;
    }
    // Call once, after the loop. Throughput is MB (1e6 bytes) times runs over the summed seconds:
    // 54 MB read 3 times in 0.6 s of processor time gives 270 MB/s.
    void Report(benchmark::State& state, Result& result, const PeakMemory& peak) const {
        const double mb = TheDrawing().bytes() / 1e6;
        state.SetBytesProcessed(static_cast<std::int64_t>(TheDrawing().bytes()) *
                                state.iterations());
        // Read here, after every iteration, so the value is the peak over all runs since the
        // PeakMemory was built.
        result.peakMB = peak.AddedMB();
        result.mbPerCpuSecond = mb * runs_ / cpu_;
        result.mbPerWallSecond = mb * runs_ / wall_;
        result.firstMbPerCpuSecond = mb / first_;
        state.counters["file_MB"] = mb;
        state.counters["peak_added_MB"] = result.peakMB;
        state.counters["MB_per_cpu_s"] = result.mbPerCpuSecond;
        state.counters["MB_per_wall_s"] = result.mbPerWallSecond;
        state.counters["first_MB_per_cpu_s"] = result.firstMbPerCpuSecond;
    }

  private:
    int runs_ = 0;
    double first_ = 0, cpu_ = 0, wall_ = 0;
};

void BM_ReadFileFloor(benchmark::State& state) {
    const std::string& path = TheDrawing().path();
    // Allocated before the PeakMemory is built, so its pages belong to the base and not to the
    // added peak.
    std::vector<char> buffer(256 * 1024);
    PeakMemory peak;
    Meter meter;
    for (auto _ : state)
        meter.Measure([&] {
            std::FILE* file = std::fopen(path.c_str(), "rb");
            std::size_t lines = 0, n = 0;
            // Reads 256 KiB at a time and counts '\n' bytes with memchr, with no parsing, to set
            // the floor the readers are compared against.
            while ((n = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) {
                const char* p = buffer.data();
                const char* end = p + n;
                while ((p = static_cast<const char*>(
                            std::memchr(p, '\n', static_cast<std::size_t>(end - p))))) {
                    ++lines;
                    ++p;
                }
            }
            std::fclose(file);
            benchmark::DoNotOptimize(lines);
        });
    meter.Report(state, floor_, peak);
}
BENCHMARK(BM_ReadFileFloor)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ReadDxf(benchmark::State& state) {
    const std::string& path = TheDrawing().path();
    // Discards the reader's diagnostics, so emitting them does not add to the timed reading.
    solidview::SetDiagnosticSink([](std::string_view) {});
    PeakMemory peak;
    Meter meter;
    double scene_mb = 0;
    for (auto _ : state) {
        // Declared inside the loop, so the scene is freed at the end of each iteration, outside
        // Measure.
        solidview::GrScenePtr scene;
        meter.Measure([&] { scene = solidview::ReadDxf(path, 0, 0, 0); });
        if (!scene) {
            state.SkipWithError("the drawing could not be read");
            return;
        }
        // Counting happens outside Measure and is not timed; scene_mb keeps the last iteration's
        // value.
        const solidview::GrSceneCounts counts = solidview::GrCountScene(*scene);
        scene_mb = static_cast<double>(counts.bytes) / 1e6;
        state.counters["points"] = static_cast<double>(counts.points);
    }
    meter.Report(state, ours, peak);
    state.counters["scene_MB"] = scene_mb;
    // The peak memory added, divided by the size of the scene it produced.
    state.counters["peak_per_scene"] = ours.peakMB / scene_mb;
}
BENCHMARK(BM_ReadDxf)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

#ifdef KNT_HAVE_DXFLIB
// Keeps what the viewer needs, as plain arrays: face corners and polyline vertices.
class Collector : public DL_CreationAdapter {
  public:
    // Each face and vertex is copied into a vector, so vector growth counts toward both the timing
    // and the peak.
    void add3dFace(const DL_3dFaceData& d) override { faces.push_back(d); }
    void addVertex(const DL_VertexData& d) override { vertices.push_back(d); }
    std::vector<DL_3dFaceData> faces;
    std::vector<DL_VertexData> vertices;
};

void BM_Dxflib(benchmark::State& state) {
    const std::string& path = TheDrawing().path();
    PeakMemory peak;
    Meter meter;
    for (auto _ : state) {
        // A new Collector each iteration, so its arrays are freed outside the timed part.
        Collector collector;
        bool read = false;
        meter.Measure([&] {
            DL_Dxf dxf;
            read = dxf.in(path, &collector);
        });
        if (!read) {
            state.SkipWithError("dxflib could not read the drawing");
            return;
        }
        state.counters["faces"] = static_cast<double>(collector.faces.size());
        state.counters["vertices"] = static_cast<double>(collector.vertices.size());
    }
    meter.Report(state, theirs, peak);
}
BENCHMARK(BM_Dxflib)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
#endif

void Comparison(benchmark::State& state) {
    // A single iteration that only fulfils the benchmark loop; the output is the counters and the
    // printed table built from the results of the earlier benchmarks.
    for (auto _ : state) benchmark::DoNotOptimize(ours);
    state.counters["ours_MB_per_cpu_s"] = ours.mbPerCpuSecond;
    state.counters["floor_MB_per_cpu_s"] = floor_.mbPerCpuSecond;
    std::printf(
        "\nDXF reading of %.1f MB, MB per second of processor time (first reading; wall):\n"
        "  ours   %5.0f (%.0f; %.0f), peak +%.0f MB\n"
        "  floor  %5.0f (%.0f; %.0f)\n",
        TheDrawing().bytes() / 1e6, ours.mbPerCpuSecond, ours.firstMbPerCpuSecond,
        ours.mbPerWallSecond, ours.peakMB, floor_.mbPerCpuSecond, floor_.firstMbPerCpuSecond,
        floor_.mbPerWallSecond);
#ifdef KNT_HAVE_DXFLIB
    state.counters["dxflib_MB_per_cpu_s"] = theirs.mbPerCpuSecond;
    state.counters["ours_vs_dxflib"] = ours.mbPerCpuSecond / theirs.mbPerCpuSecond;
    std::printf(
        "  dxflib %5.0f (%.0f; %.0f), peak +%.0f MB\n"
        "  ours / dxflib %.1f, ours / floor %.2f\n\n",
        theirs.mbPerCpuSecond, theirs.firstMbPerCpuSecond, theirs.mbPerWallSecond, theirs.peakMB,
        ours.mbPerCpuSecond / theirs.mbPerCpuSecond, ours.mbPerCpuSecond / floor_.mbPerCpuSecond);
#else
    std::printf("  dxflib not built in; ours / floor %.2f\n\n",
                ours.mbPerCpuSecond / floor_.mbPerCpuSecond);
#endif
}
BENCHMARK(Comparison)->Iterations(1);

}  // namespace
