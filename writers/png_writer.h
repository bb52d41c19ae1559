// SPDX-License-Identifier: MIT
#pragma once
// PNG output, streamed into a sink: a picture of at most 256 colours as a
// palette at the smallest bit depth that holds them (1, 2, 4 or 8), any other
// as 8-bit RGB; transparent pixels through the palette's transparency chunk
// or, for RGB, an alpha channel. Every opaque pixel keeps its colour exactly.
// Rows are made and compressed a piece at a time, so the memory beyond the
// picture stays the same whatever its width.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "raster/bitmap.h"

namespace mira {

class ByteSink;
class InkMask;

// Which pixels are written transparent: the paper, the ink, or both, told
// apart by the layout's ink mask (of the picture's size). Without a mask, none.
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

// The chunks that carry a picture's text, for writePng's extraChunks: iTXt
// "Description" (uncompressed UTF-8, left out when includeText is false) and
// tEXt "Software".
std::vector<std::uint8_t> pngTextChunks(std::string_view text, bool includeText, std::string_view software);

// The PNG file in memory.
std::vector<std::uint8_t> encodePng(const Bitmap& picture, int scale = 1, const Transparency& clear = {});

}  // namespace mira
