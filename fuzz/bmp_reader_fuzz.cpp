// SPDX-License-Identifier: MIT
// libFuzzer entry for the BMP reader: any input must decode or throw Error,
// never read or write outside a buffer, hang, or allocate without bound; read
// a row at a time (readBmpRows) it gives the same pixels, or the same refusal.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>

#include "raster/bmp_reader.h"
#include "base/error.h"

namespace {

// The streamed picture in a Bitmap.
struct Collect : mira::BmpRows {
    mira::Bitmap picture;
    void begin(int w, int h, bool) override
    {
        if (w > 0 && h > 0)
            picture.setSize(w, h);
    }
    void pixels(int y, int x, const mira::Pixel* p, int n) override { std::copy_n(p, n, picture.row(y) + x); }
    void fill(int y, int x, int n, mira::Pixel c) override { std::fill_n(picture.row(y) + x, n, c); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A small cap keeps each run fast; the cap logic is the same at any size.
    const mira::BmpLimits limits{std::int64_t{1} << 22};
    std::optional<mira::Bitmap> whole;
    std::string refusal;
    try {
        whole = mira::decodeBmp(std::span<const std::uint8_t>(data, size), limits);
        if (!whole->empty() && static_cast<std::int64_t>(whole->pixelCount()) > limits.maxPixels)
            __builtin_trap();
    } catch (const mira::Error& e) {
        refusal = std::string(e.what()) + e.reason();
    }
    Collect streamed;
    std::size_t at = 0;
    try {
        mira::readBmpRows(
            [&](std::uint8_t* p, std::size_t n) {
                n = std::min(n, size - at);
                std::copy_n(data + at, n, p);
                at += n;
                return n;
            },
            size, streamed, limits);
        if (!whole || !(streamed.picture == *whole))
            std::abort();
    } catch (const mira::Error& e) {
        if (whole || std::string(e.what()) + e.reason() != refusal)
            std::abort();
    }
    return 0;
}
