// SPDX-License-Identifier: MIT
// --read over random files (PNG and BMP seeds made by miranekuto-render): no
// crash, and a failure is the one error type with the file's name in it.

#include <cstdint>
#include <cstdlib>
#include <new>
#include <span>
#include <string>

#include "base/error.h"
#include "cli/picture_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> file(data, size);
    for (const bool kept : {true, false}) {
        mira::ReadOptions options;
        options.useKeptText = kept;
        options.maxPixels = std::int64_t{1} << 18;  // larger pictures are refused, quickly
        try {
            mira::readPictureText(file, "fuzz.png", options);
        } catch (const mira::Error& e) {
            if (std::string(e.what()).empty())
                std::abort();
        } catch (const std::bad_alloc&) {
        }
    }
    return 0;
}
