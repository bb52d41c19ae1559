#pragma once
// The build: turns display lines and the render settings into the finished
// picture in WorkBitmap. Whitens and sizes the image, lays out every byte of up
// to 401 lines as a glyph or as fallback text, then composes the two fills.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "raster/bitmap.h"
#include "render/compose.h"
#include "render/render_context.h"

namespace mira {

inline constexpr int kMaxBuildLines = 401;
inline constexpr int kMaxLineBytes = 4096;
inline constexpr int kRowHeight = 16;

// What the build reads of the text: the display lines, one row each.
class DisplayLines {
public:
    virtual ~DisplayLines() = default;
    virtual int Count() const = 0;
    // Bytes of line i (code page 932), without the line break.
    virtual std::string line(int i) const = 0;
};

class VectorLines : public DisplayLines {
public:
    explicit VectorLines(std::vector<std::string> lines) : lines_(std::move(lines)) {}
    int Count() const override { return static_cast<int>(lines_.size()); }
    std::string line(int i) const override { return lines_[static_cast<std::size_t>(i)]; }

private:
    std::vector<std::string> lines_;
};

struct BuildInput {
    const DisplayLines* lines = nullptr;
    int ClientWidth = 0;
    int ClientHeight = 0;
    int MemoWidth = 0;  // the drawing area is ClientWidth − MemoWidth wide
    int CellWidth = 16;
    Fill charFill{};    // default: black
    Fill backFill{clWhite, false, nullptr};
};

// The layout alone: WorkBitmap is sized to the drawing area and whitened,
// then every byte of each line is drawn in its cell, as a glyph or as fallback
// text, black on white. WorkBitmap then holds the layout.
void layOut(Bitmap& WorkBitmap, const BuildInput& in, RenderContext& context);

// The whole build: the layout, then the composition of the fills, along the
// path the fills' plan chooses. On an empty tile picture in use it throws
// "ゼロによる除算" and WorkBitmap keeps the layout.
void build(Bitmap& WorkBitmap, const BuildInput& in, RenderContext& context);

}  // namespace mira
