// SPDX-License-Identifier: MIT
#pragma once
// PNG output, streamed into a sink: a picture of at most 256 colours as a
// palette at the smallest bit depth that holds them (1, 2, 4 or 8), any other
// as 8-bit RGB; transparent pixels through the palette's transparency chunk
// or, for RGB, an alpha channel. Every opaque pixel keeps its colour exactly.
// Rows are made and compressed a piece at a time, so the memory beyond the
// picture stays the same whatever its width, and PngBands takes the picture
// a band of rows at a time, so it need never be whole.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "raster/bitmap.h"

namespace mira {

class ByteSink;
class InkMask;

// Which pixels are written transparent: the paper, the ink, or both, told
// apart by the layout's ink mask (of the picture's size, or of the band's
// for PngBands). Without a mask, none.
struct Transparency {
    const InkMask* mask = nullptr;
    bool paper = false;
    bool ink = false;

    bool any() const { return mask && (paper || ink); }
};

// Writes the picture, each pixel enlarged to a scale × scale square, without
// an enlarged copy. A picture without pixels writes nothing (a file of 0
// bytes, as a BMP). Throws Error "PNG: <zlib's message>" when zlib fails, and
// the sink's error when a write fails. extraChunks, whole chunks with their
// CRCs (the picture's text), go right after the header.
void writePng(const Bitmap& picture, ByteSink& out, int scale = 1, const Transparency& clear = {},
              std::span<const std::uint8_t> extraChunks = {});

// A PNG written a band of picture rows at a time, top band first. Its
// colours are known before the first band: gathered by a first pass over
// the bands (gather), or told (mayShow: every colour the picture can hold,
// as from the fills' plan; one told but never shown keeps its palette entry).
// The file is the one writePng makes of the whole picture, but for such an
// entry.
class PngBands {
public:
    // clears: some pixels may be transparent (the bands come with masks).
    PngBands(int width, int height, int scale, bool clears, ByteSink& out,
             std::span<const std::uint8_t> extraChunks = {});
    ~PngBands();
    PngBands(const PngBands&) = delete;
    PngBands& operator=(const PngBands&) = delete;

    // The band's colours, the band being picture row `top` and on, as they
    // will be written; false once there are more than 256 (the picture is
    // then written in true colour, and no more bands need to be gathered).
    bool gather(const Bitmap& band, const Transparency& clear, int top);
    // A colour the picture may show; none: transparent.
    void mayShow(std::optional<Pixel> colour);
    // The next band, of the picture's width.
    void write(const Bitmap& band, const Transparency& clear = {});
    // After the last band.
    void finish();

private:
    struct State;
    std::unique_ptr<State> state_;  // none for a picture without pixels
};

// The chunks that carry a picture's text, for writePng's extraChunks: iTXt
// "Description" (uncompressed UTF-8, left out when includeText is false) and
// tEXt "Software".
std::vector<std::uint8_t> pngTextChunks(std::string_view text, bool includeText, std::string_view software);

// The PNG file in memory.
std::vector<std::uint8_t> encodePng(const Bitmap& picture, int scale = 1, const Transparency& clear = {});

}  // namespace mira
