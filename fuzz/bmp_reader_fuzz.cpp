// SPDX-License-Identifier: MIT
// libFuzzer entry for the BMP reader: any input must decode or throw Error,
// never read or write outside a buffer, hang, or allocate without bound.

#include <cstddef>
#include <cstdint>
#include <span>

#include "raster/bmp_reader.h"
#include "base/error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A small cap keeps each run fast; the cap logic is the same at any size.
    const mira::BmpLimits limits{std::int64_t{1} << 22};
    try {
        const mira::Bitmap picture = mira::decodeBmp(std::span<const std::uint8_t>(data, size), limits);
        if (!picture.empty() && static_cast<std::int64_t>(picture.pixelCount()) > limits.maxPixels)
            __builtin_trap();
    } catch (const mira::Error&) {
    }
    return 0;
}
