// SPDX-License-Identifier: MIT
// The build over random lines, sizes (0 included), cell widths and fills with
// random tile pictures: no crash, a finished build has the drawing area's size,
// and built a band at a time it gives the same BMP.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/output_file.h"
#include "render/build.h"
#include "writers/bmp_writer.h"

namespace {

mira::Bitmap randomTile(FuzzedDataProvider& in)
{
    mira::Bitmap t;
    const int w = in.ConsumeIntegralInRange<int>(0, 40);
    const int h = in.ConsumeIntegralInRange<int>(0, 40);
    t.setSize(w, h);
    for (int y = 0; y < t.height() && !t.empty(); ++y)
        for (int x = 0; x < t.width(); ++x)
            t.setPixel(x, y, in.ConsumeIntegral<std::uint32_t>() & 0xFFFFFF);
    return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    mira::BuildInput b;
    b.width = in.ConsumeIntegralInRange<int>(0, 700);
    b.height = in.ConsumeIntegralInRange<int>(0, 500);
    b.width -= in.ConsumeIntegralInRange<int>(0, b.width + 20);
    b.cellWidth = in.ConsumeBool() ? 16 : 8;
    const mira::Bitmap charTile = randomTile(in);
    const mira::Bitmap backTile = randomTile(in);
    b.charFill = {in.ConsumeIntegral<std::uint32_t>() & 0xFFFFFF, in.ConsumeBool(), &charTile};
    b.backFill = {in.ConsumeIntegral<std::uint32_t>() & 0xFFFFFF, in.ConsumeBool(), &backTile};
    std::vector<std::string> lines;
    const int count = in.ConsumeIntegralInRange<int>(0, 500);
    for (int i = 0; i < count && in.remaining_bytes() > 0; ++i)
        lines.push_back(in.ConsumeRandomLengthString(300));
    b.lines = lines;
    mira::Bitmap workBitmap;
    // One context for the whole run, as the window keeps one for its life.
    static mira::RenderContext context;
    try {
        mira::build(workBitmap, b, context);
    } catch (const mira::Error&) {
        return 0;
    }
    const int w = std::max(0, b.width);
    const bool sized =
        (w == 0 || b.height == 0) ? workBitmap.empty() : workBitmap.width() == w && workBitmap.height() == b.height;
    if (!sized)
        std::abort();
    mira::MemorySink whole, bands;
    mira::writeBmp(workBitmap, 1, whole);
    mira::BmpBands bmp(w, b.height, 1, bands);
    mira::buildBands(b, context, [&](const mira::Bitmap& band, int) { bmp.write(band); });
    if (bands.bytes() != whole.bytes())
        std::abort();
    return 0;
}
