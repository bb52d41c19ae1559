// SPDX-License-Identifier: MIT
#pragma once
// The build: turns display lines and the render settings into the finished
// picture in workBitmap. Whitens and sizes the image, lays out every byte of up
// to 401 lines as a glyph or as fallback text, then composes the two fills.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "raster/bitmap.h"
#include "render/compose.h"
#include "render/render_context.h"

namespace mira {

inline constexpr int kMaxBuildLines = 401;
inline constexpr int kMaxLineBytes = 4096;
inline constexpr int kRowHeight = 16;

struct BuildInput {
    // The display lines, one row each: bytes in code page 932 without the
    // line break. Rows past kMaxBuildLines are left empty.
    std::span<const std::string> lines;
    // The drawing area's size: the picture's.
    int width = 0;
    int height = 0;
    int cellWidth = 16;
    Fill charFill{};  // default: black
    Fill backFill{clWhite, false, nullptr};
};

// The layout alone: workBitmap is sized to the drawing area and whitened,
// then every byte of each line is drawn in its cell, as a glyph or as fallback
// text, black on white. workBitmap then holds the layout.
void layOut(Bitmap& workBitmap, const BuildInput& in, RenderContext& context);

// The whole build: the layout, then the composition of the fills, along the
// path the fills' plan chooses. On an empty tile picture in use it throws
// "ゼロによる除算" and workBitmap keeps the layout.
void build(Bitmap& workBitmap, const BuildInput& in, RenderContext& context);

// The order buildBands hands its bands over in.
enum class BandOrder {
    BottomUp,  // the bottom band first: the order of a BMP's rows
    TopDown,   // the top band first: the order of a PNG's and an SVG's
};

// The same picture as build() makes, a band of 16 rows (a text row) at a
// time: each band is built in a picture of its own, the whole width, and
// handed to `take` with the row of the picture it starts at, which may
// change it (the next band is drawn anew). Nothing holds the whole picture.
// A fill that cannot be made throws before any band is taken.
void buildBands(const BuildInput& in, RenderContext& context, const std::function<void(Bitmap& band, int top)>& take,
                BandOrder order = BandOrder::BottomUp);

}  // namespace mira
