// Speed of the full build against the floor of copying one picture of the same size.

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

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

mira::Bitmap tile(int w, int h)
{
    return mira::test::imageOf(w, h, [](int x, int y) {
        return static_cast<mira::Pixel>((x * 0x050301 + y * 0x010507) & 0xFFFFFF);
    });
}

enum class FillKind { Color, Tile1, Tile64 };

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
    return true;
}();

}  // namespace
