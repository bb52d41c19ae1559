// SPDX-License-Identifier: MIT
#pragma once
// SVG output: the picture as vectors. The layout's ink is traced into closed
// paths (outer outlines and holes, integer coordinates in picture pixels)
// painted with the character fill; the paper takes the background fill. A
// tile fill is a pattern holding the tile as an embedded PNG, drawn
// pixelated. Edges are crisp, so a rasteriser at 1 × gives the BMP's pixels.

#include <functional>
#include <string>
#include <vector>

#include "render/compose.h"

namespace mira {

class ByteSink;
class InkMask;

// Hands over the layout's ink a band at a time, top band first: each band's
// mask, and the picture row it starts at (a multiple of 16).
using InkBands = std::function<void(const std::function<void(const InkMask& band, int top)>& take)>;

struct SvgPicture {
    const InkMask* ink = nullptr;  // the layout's ink; its size is the picture's
    Fill charFill{};
    Fill backFill{clWhite, false, nullptr};
    bool charNone = false;  // ink left transparent
    bool backNone = false;  // paper left transparent
    int scale = 1;          // the width and height; the view box stays in picture pixels
    // The text as drawn (code page 932): the part the picture shows is kept
    // in <title> (its first row with text), <desc> and an invisible,
    // selectable text layer over the cells; none when null, or when the
    // picture shows no row.
    const std::vector<std::string>* lines = nullptr;
    int cellWidth = 16;
    // Without ink: the picture's size, and its ink in bands.
    int width = 0, height = 0;
    InkBands inkBands;
};

// A picture without pixels writes nothing (a file of 0 bytes, as a BMP).
// Throws the sink's error when a write fails.
void writeSvg(const SvgPicture& picture, ByteSink& out);

}  // namespace mira
