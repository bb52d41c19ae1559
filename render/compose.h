#pragma once
// The composition of the character fill and the background fill through the
// layout: every bit of the picture is (L and B) or ((not L) and C), with L the
// layout, C the character fill and B the background fill, each fill a colour
// or a tile picture repeated from the top left at its own size.

#include <optional>
#include <vector>

#include "raster/bitmap.h"

namespace mira {

struct Fill {
    Color color = clBlack;
    bool useTile = false;          // the tile picture, not the colour
    const Bitmap* tile = nullptr;  // used when useTile
};

// The one colour a fill paints everywhere: its colour, or the pixel of a
// 1 × 1 tile; none for a tile of more pixels (or of none).
std::optional<Pixel> solidPixelOf(const Fill& f);

// Throws Error "ゼロによる除算" when a fill uses a tile picture without pixels
// (the character fill is checked first): such a picture cannot be tiled.
void checkFills(const Fill& charFill, const Fill& backFill);

// Composes the rows of an image in place, band by band, so the build can
// compose each band while it is still in the cache.
class Composer {
public:
    // Checks the fills (checkFills) for an image of the given width.
    Composer(const Fill& charFill, const Fill& backFill, int width);
    void composeRows(Bitmap& layout, int y0, int y1);

private:
    class FillRows {
    public:
        FillRows(const Fill& f, int width);
        const Pixel* row(int y);
        bool solid() const { return solid_; }
        Pixel solidPixel() const { return buffer_.empty() ? 0 : buffer_[0]; }

    private:
        const Bitmap* tile_ = nullptr;
        int width_;
        bool solid_ = false;
        int cachedRow_ = -1;
        std::vector<Pixel> buffer_;
    };
    FillRows char_, back_;
};

// Composes the whole image in place; checks the fills before changing anything.
void composeFills(Bitmap& layout, const Fill& charFill, const Fill& backFill);

}  // namespace mira
