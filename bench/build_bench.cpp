// Speed of the full build against the floor of copying one picture of the same size.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/output_file.h"
#include "cli/png_writer.h"
#include "raster/bmp_writer.h"
#include "render/build.h"
#include "render/fallback_text.h"
#include "render/glyphs.h"
#include "support/images.h"

namespace {

// 401 lines of 240 bytes: letters, digits and symbols mixed with text bytes
// (punctuation, spaces, half-width katakana, two-byte characters).
const mira::VectorLines& sampleLines()
{
    static const mira::VectorLines lines = [] {
        const std::string pool = "AbCdEfGhIjKlMnOpQrStUvWxYz0123456789&=\xD2\xC4\xBB\xB5\xBC !?.,:;()\xB1\xB2\xB3\x82\xA0\x83\x41";
        std::mt19937 rng(401);
        std::uniform_int_distribution<std::size_t> pick(0, pool.size() - 1);
        std::vector<std::string> v;
        for (int i = 0; i < mira::kMaxBuildLines; ++i) {
            std::string s;
            for (int j = 0; j < 240; ++j)
                s += pool[pick(rng)];
            v.push_back(s);
        }
        return mira::VectorLines(std::move(v));
    }();
    return lines;
}

// The text of a full-screen picture: 120 lines of 67 bytes from the same mix.
const mira::VectorLines& screenLines()
{
    static const mira::VectorLines lines = [] {
        const std::string pool = "AbCdEfGhIjKlMnOpQrStUvWxYz0123456789&=\xD2\xC4\xBB\xB5\xBC !?.,:;()\xB1\xB2\xB3\x82\xA0\x83\x41";
        std::mt19937 rng(120);
        std::uniform_int_distribution<std::size_t> pick(0, pool.size() - 1);
        std::vector<std::string> v;
        for (int i = 0; i < 120; ++i) {
            std::string s;
            for (int j = 0; j < 67; ++j)
                s += pool[pick(rng)];
            v.push_back(s);
        }
        return mira::VectorLines(std::move(v));
    }();
    return lines;
}

mira::Bitmap tile(int w, int h)
{
    return mira::test::imageOf(w, h, [](int x, int y) {
        return static_cast<mira::Pixel>((x * 0x050301 + y * 0x010507) & 0xFFFFFF);
    });
}

enum class FillKind { Color, Tile1, Tile32, Tile64 };

void buildBench(benchmark::State& state, int w, int h, FillKind kind)
{
    static const mira::Bitmap one = tile(1, 1), big = tile(64, 64);
    mira::BuildInput in;
    in.lines = &sampleLines();
    in.ClientWidth = w;
    in.ClientHeight = h;
    if (kind == FillKind::Color) {
        in.charFill = {0x0000FF};
        in.backFill = {0xFFEEDD};
    } else {
        in.charFill = {0x0000FF};
        in.backFill = {0, true, kind == FillKind::Tile1 ? &one : &big};
    }
    mira::Bitmap WorkBitmap;
    mira::RenderContext context;
    mira::build(WorkBitmap, in, context);  // warm the caches
    for (auto _ : state) {
        mira::build(WorkBitmap, in, context);
        benchmark::DoNotOptimize(WorkBitmap.data());
    }
}

enum class Format { Bmp, Png };

// The command line's work for one picture: the build, then a new file in the
// temporary folder written row by row, as BMP or as PNG.
void renderBench(benchmark::State& state, int w, int h, FillKind kind, Format format)
{
    static const mira::Bitmap tile32 = tile(32, 32);
    mira::BuildInput in;
    in.lines = &screenLines();
    in.ClientWidth = w;
    in.ClientHeight = h;
    in.charFill = {0x0000FF};
    in.backFill = kind == FillKind::Tile32 ? mira::Fill{0, true, &tile32} : mira::Fill{0xFFEEDD};
    mira::Bitmap WorkBitmap;
    mira::RenderContext context;
    const auto path = std::filesystem::temp_directory_path() /
                      ("miranekuto-bench-" + std::to_string(::getpid()) + (format == Format::Png ? ".png" : ".bmp"));
    for (auto _ : state) {
        mira::build(WorkBitmap, in, context);
        mira::OutputFile out(path.string());
        if (format == Format::Png)
            mira::writePng(WorkBitmap, out);
        else
            mira::writeBmp(WorkBitmap, 1, out);
        out.commit();
        state.PauseTiming();
        state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(path));
        std::filesystem::remove(path);  // each round writes a new file, as a first save does
        state.ResumeTiming();
    }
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
        benchmark::RegisterBenchmark(("floor/" + size + "/memcpy").c_str(), floorBench, w, h)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("build/" + size + "/color").c_str(), buildBench, w, h, FillKind::Color)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("build/" + size + "/tile1").c_str(), buildBench, w, h, FillKind::Tile1)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("build/" + size + "/tile64").c_str(), buildBench, w, h, FillKind::Tile64)->Unit(benchmark::kMicrosecond);
    }
    for (const auto& [name, kind] : {std::pair{"color", FillKind::Color}, {"tile32", FillKind::Tile32}}) {
        benchmark::RegisterBenchmark((std::string("bmp/1920x1080/") + name).c_str(), renderBench, 1920, 1080, kind, Format::Bmp)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("png/1920x1080/") + name).c_str(), renderBench, 1920, 1080, kind, Format::Png)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
