// The build over random lines, sizes (0 included), cell widths and fills with
// random tile pictures: no crash, and a finished build has the drawing area's size.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/error.h"
#include "render/build.h"

namespace {

mira::Bitmap randomTile(FuzzedDataProvider& in)
{
    mira::Bitmap t;
    const int w = in.ConsumeIntegralInRange<int>(0, 40);
    const int h = in.ConsumeIntegralInRange<int>(0, 40);
    t.setSize(w, h);
    for (int y = 0; y < t.Height() && !t.empty(); ++y)
        for (int x = 0; x < t.Width(); ++x)
            t.setPixel(x, y, in.ConsumeIntegral<std::uint32_t>() & 0xFFFFFF);
    return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    mira::BuildInput b;
    b.ClientWidth = in.ConsumeIntegralInRange<int>(0, 700);
    b.ClientHeight = in.ConsumeIntegralInRange<int>(0, 500);
    b.MemoWidth = in.ConsumeIntegralInRange<int>(0, b.ClientWidth + 20);
    b.CellWidth = in.ConsumeBool() ? 16 : 8;
    const mira::Bitmap charTile = randomTile(in);
    const mira::Bitmap backTile = randomTile(in);
    b.charFill = {in.ConsumeIntegral<std::uint32_t>() & 0xFFFFFF, in.ConsumeBool(), &charTile};
    b.backFill = {in.ConsumeIntegral<std::uint32_t>() & 0xFFFFFF, in.ConsumeBool(), &backTile};
    std::vector<std::string> lines;
    const int count = in.ConsumeIntegralInRange<int>(0, 500);
    for (int i = 0; i < count && in.remaining_bytes() > 0; ++i)
        lines.push_back(in.ConsumeRandomLengthString(300));
    const mira::VectorLines display(std::move(lines));
    b.lines = &display;
    mira::Bitmap WorkBitmap;
    // One context for the whole run, as the window keeps one for its life.
    static mira::RenderContext context;
    try {
        mira::build(WorkBitmap, b, context);
    } catch (const mira::Error&) {
        return 0;
    }
    const int w = std::max(0, b.ClientWidth - b.MemoWidth);
    const bool sized = (w == 0 || b.ClientHeight == 0) ? WorkBitmap.empty()
                                                       : WorkBitmap.Width() == w && WorkBitmap.Height() == b.ClientHeight;
    if (!sized)
        std::abort();
    return 0;
}
