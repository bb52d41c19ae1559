// SPDX-License-Identifier: MIT
// Speed of the full build against the floor of copying one picture of the same size.

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/output_file.h"
#include "writers/png_writer.h"
#include "writers/bmp_writer.h"
#include "render/build.h"
#include "render/fallback_text.h"
#include "render/glyphs.h"
#include "support/images.h"

namespace {

// 401 lines of 240 bytes: letters, digits and symbols mixed with text bytes
// (punctuation, spaces, half-width katakana, two-byte characters).
const std::vector<std::string>& sampleLines()
{
    static const std::vector<std::string> lines = [] {
        const std::string pool =
            "AbCdEfGhIjKlMnOpQrStUvWxYz0123456789&=\xD2\xC4\xBB\xB5\xBC !?.,:;()\xB1\xB2\xB3\x82\xA0\x83\x41";
        std::mt19937 rng(401);
        std::uniform_int_distribution<std::size_t> pick(0, pool.size() - 1);
        std::vector<std::string> v;
        for (int i = 0; i < mira::kMaxBuildLines; ++i) {
            std::string s;
            for (int j = 0; j < 240; ++j)
                s += pool[pick(rng)];
            v.push_back(s);
        }
        return v;
    }();
    return lines;
}

// count lines of length bytes from the mix above (two-byte characters count as two).
std::vector<std::string> mixedLines(int count, int length, unsigned seed)
{
    const std::string pool =
        "AbCdEfGhIjKlMnOpQrStUvWxYz0123456789&=\xD2\xC4\xBB\xB5\xBC !?.,:;()\xB1\xB2\xB3\x82\xA0\x83\x41";
    std::mt19937 rng(seed);
    std::uniform_int_distribution<std::size_t> pick(0, pool.size() - 1);
    std::vector<std::string> v;
    for (int i = 0; i < count; ++i) {
        std::string s;
        for (int j = 0; j < length; ++j)
            s += pool[pick(rng)];
        v.push_back(s);
    }
    return v;
}

// The text of a full-screen picture: 67 lines of 120 bytes, every column of 1920 × 1080.
const std::vector<std::string>& screenLines()
{
    static const std::vector<std::string> lines(mixedLines(67, 120, 120));
    return lines;
}

mira::Bitmap tile(int w, int h)
{
    return mira::test::imageOf(
        w, h, [](int x, int y) { return static_cast<mira::Pixel>((x * 0x050301 + y * 0x010507) & 0xFFFFFF); });
}

enum class FillKind { Color, Tile1, Tile32, Tile64 };

void buildBench(benchmark::State& state, int w, int h, FillKind kind)
{
    static const mira::Bitmap one = tile(1, 1), big = tile(64, 64);
    mira::BuildInput in;
    in.lines = sampleLines();
    in.width = w;
    in.height = h;
    if (kind == FillKind::Color) {
        in.charFill = {0x0000FF};
        in.backFill = {0xFFEEDD};
    } else {
        in.charFill = {0x0000FF};
        in.backFill = {0, true, kind == FillKind::Tile1 ? &one : &big};
    }
    mira::Bitmap workBitmap;
    mira::RenderContext context;
    mira::build(workBitmap, in, context);  // warm the caches
    for (auto _ : state) {
        mira::build(workBitmap, in, context);
        benchmark::DoNotOptimize(workBitmap.data());
    }
}

enum class Format { Bmp, Png };

// The command line's work for one picture: the build, then a new file in the
// temporary folder written row by row, as BMP or as PNG.
void renderBench(benchmark::State& state, int w, int h, FillKind kind, Format format)
{
    static const mira::Bitmap tile32 = tile(32, 32);
    mira::BuildInput in;
    in.lines = screenLines();
    in.width = w;
    in.height = h;
    in.charFill = {0x0000FF};
    in.backFill = kind == FillKind::Tile32 ? mira::Fill{0, true, &tile32} : mira::Fill{0xFFEEDD};
    mira::Bitmap workBitmap;
    mira::RenderContext context;
    const auto path = std::filesystem::temp_directory_path() /
                      ("miranekuto-bench-" + std::to_string(::getpid()) + (format == Format::Png ? ".png" : ".bmp"));
    for (auto _ : state) {
        mira::build(workBitmap, in, context);
        mira::OutputFile out(path.string());
        if (format == Format::Png)
            mira::writePng(workBitmap, out);
        else
            mira::writeBmp(workBitmap, 1, out);
        out.commit();
        state.PauseTiming();
        state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(path));
        std::filesystem::remove(path);  // each round writes a new file, as a first save does
        state.ResumeTiming();
    }
}

// A folder of its own for the process cases, removed at the end.
const std::filesystem::path& processFolder()
{
    static const struct Folder {
        std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("miranekuto-bench-" + std::to_string(::getpid()));
        Folder() { std::filesystem::create_directories(path); }
        ~Folder() { std::filesystem::remove_all(path); }
    } folder;
    return folder.path;
}

// Runs a program to its end, its standard output thrown away when quiet;
// false when it failed.
bool runProcess(std::vector<std::string> args, bool quiet = false)
{
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (quiet)
            ::dup2(::open("/dev/null", O_WRONLY), 1);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Seconds a run of the program takes as a whole process; negative when it failed.
double timedProcess(const std::vector<std::string>& args)
{
    const auto start = std::chrono::steady_clock::now();
    if (!runProcess(args))
        return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The whole command line as a process (start-up, reading the text, the
// build, a new file written as a first save is) paired in turns with cp of
// the same bytes into a new file, the floor of writing them: render, cp,
// render, cp..., so both see the same machine. The time shown is the
// render's; render_per_cp is the median of the pairs' ratios, cp_ms the
// median cp. Every run writes a new file (removed before the next run):
// a file replaced instead would wait for the disk.
void processBench(benchmark::State& state, const std::string& textName, std::vector<std::string> options,
                  const std::string& extension)
{
    const auto& folder = processFolder();
    const std::string text = (folder / textName).string();
    if (!std::filesystem::exists(text)) {
        std::string bytes;
        for (const auto& line : mixedLines(textName == "lines401.txt" ? mira::kMaxBuildLines : 67, 120, 7))
            bytes += line + "\r\n";
        std::ofstream(text, std::ios::binary) << bytes;
    }
    const std::string out = (folder / ("out" + extension)).string();
    const std::string made = (folder / ("made" + extension)).string();
    std::vector<std::string> render = {MIRA_RENDER_EXE, text};
    render.insert(render.end(), options.begin(), options.end());
    render.push_back("-o");
    std::vector<std::string> makeOnce = render;
    makeOnce.push_back(made);
    render.push_back(out);
    if (!runProcess(makeOnce)) {
        state.SkipWithError("the command line failed");
        return;
    }
    const std::vector<std::string> copy = {"/bin/cp", made, out};
    std::vector<double> ratios, copies;
    for (auto _ : state) {
        const double r = timedProcess(render);
        std::filesystem::remove(out);
        const double c = timedProcess(copy);
        std::filesystem::remove(out);
        if (r < 0 || c < 0) {
            state.SkipWithError("a run failed");
            return;
        }
        state.SetIterationTime(r);
        ratios.push_back(r / c);
        copies.push_back(c);
    }
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(made));
    state.counters["cp_ms"] = median(copies) * 1000;
    state.counters["render_per_cp"] = median(ratios);
    std::filesystem::remove(made);
}

// --read of a picture of the 401 lines, made once: from its kept text, or
// from its pixels; beside process/png/401lines, which makes it.
void readBench(benchmark::State& state, std::vector<std::string> options, const std::string& extension, bool pixels)
{
    const auto& folder = processFolder();
    const std::string text = (folder / "lines401.txt").string();
    if (!std::filesystem::exists(text)) {
        std::string bytes;
        for (const auto& line : mixedLines(mira::kMaxBuildLines, 120, 7))
            bytes += line + "\r\n";
        std::ofstream(text, std::ios::binary) << bytes;
    }
    const std::string picture = (folder / ("read" + extension)).string();
    std::vector<std::string> render = {MIRA_RENDER_EXE, text, "-o", picture};
    render.insert(render.end(), options.begin(), options.end());
    if (!runProcess(render)) {
        state.SkipWithError("the command line failed");
        return;
    }
    std::vector<std::string> read = {MIRA_RENDER_EXE, "--read", picture};
    if (pixels)
        read.push_back("--no-text");
    for (auto _ : state)
        if (!runProcess(read, true)) {
            state.SkipWithError("the reading failed");
            return;
        }
    std::filesystem::remove(picture);
}

void floorBench(benchmark::State& state, int w, int h)
{
    std::vector<std::uint32_t> a(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 1), b(a.size());
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size() * sizeof(std::uint32_t));
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
}

const bool registered = [] {
    for (const auto& [w, h] : {std::pair{516, 434}, {1920, 1080}, {3840, 2160}}) {
        const std::string size = std::to_string(w) + "x" + std::to_string(h);
        benchmark::RegisterBenchmark(("floor/" + size + "/memcpy").c_str(), floorBench, w, h)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("build/" + size + "/color").c_str(), buildBench, w, h, FillKind::Color)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("build/" + size + "/tile1").c_str(), buildBench, w, h, FillKind::Tile1)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("build/" + size + "/tile64").c_str(), buildBench, w, h, FillKind::Tile64)
            ->Unit(benchmark::kMicrosecond);
    }
    for (const auto& [name, kind] : {std::pair{"color", FillKind::Color}, {"tile32", FillKind::Tile32}}) {
        benchmark::RegisterBenchmark((std::string("bmp/1920x1080/") + name).c_str(), renderBench, 1920, 1080, kind,
                                     Format::Bmp)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("png/1920x1080/") + name).c_str(), renderBench, 1920, 1080, kind,
                                     Format::Png)
            ->Unit(benchmark::kMillisecond);
    }
    // Whole processes, each paired in turns with cp of the bytes it writes.
    struct ProcessCase {
        const char* name;
        const char* text;
        std::vector<std::string> options;
    };
    const ProcessCase processCases[] = {
        {"1920x1080", "screen.txt", {"--size", "1920x1080"}},
        {"401lines", "lines401.txt", {}},
        {"16384x16384", "screen.txt", {"--size", "16384x16384"}},
    };
    for (const ProcessCase& c : processCases)
        for (const char* extension : {".bmp", ".png", ".svg"})
            benchmark::RegisterBenchmark(("process/" + std::string(extension + 1) + "/" + c.name).c_str(), processBench,
                                         std::string(c.text), c.options, std::string(extension))
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime()
                ->Iterations(std::string(c.name) == "16384x16384" ? 3 : 15);
    struct ReadCase {
        const char* name;
        std::vector<std::string> options;
        const char* extension;
        bool pixels;
    };
    const ReadCase readCases[] = {
        {"read/png/401lines/kept-text", {}, ".png", false},
        {"read/png/401lines/cells", {}, ".png", true},
        {"read/bmp/401lines/cells", {}, ".bmp", true},
        {"read/png/401lines-scale4/cells", {"--scale", "4"}, ".png", true},
    };
    for (const ReadCase& c : readCases)
        benchmark::RegisterBenchmark(c.name, readBench, c.options, std::string(c.extension), c.pixels)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(5);
    return true;
}();

}  // namespace
