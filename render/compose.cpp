#include "render/compose.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "raster/error.h"

namespace mira {
namespace {

constexpr Pixel kColourBits = 0xFFFFFF;

bool tileIsUsable(const Fill& f) { return !f.useTile || (f.tile && !f.tile->empty()); }

// A 1 × 1 tile is the same picture as a colour fill of its one pixel.
bool isSolid(const Fill& f) { return !f.useTile || (f.tile->Width() == 1 && f.tile->Height() == 1); }
Pixel solidPixel(const Fill& f) { return f.useTile ? (f.tile->pixel(0, 0) & kColourBits) : toPixel(f.color); }

// The fill's pixels for image row y, repeated from the left edge over width
// pixels. For a solid fill the buffer holds one pixel value repeated.
class FillRows {
public:
    FillRows(const Fill& f, int width) : fill_(f), width_(width)
    {
        buffer_.resize(static_cast<std::size_t>(width));
        if (isSolid(f)) {
            std::fill(buffer_.begin(), buffer_.end(), solidPixel(f));
            solid_ = true;
        }
    }

    const Pixel* row(int y)
    {
        if (solid_)
            return buffer_.data();
        const Bitmap& t = *fill_.tile;
        const int ty = y % t.Height();
        if (ty == cachedRow_)
            return buffer_.data();
        const int tw = t.Width();
        const Pixel* src = t.row(ty);
        const int first = std::min(tw, width_);
        for (int x = 0; x < first; ++x)
            buffer_[static_cast<std::size_t>(x)] = src[x] & kColourBits;
        // Repeat the tile row by doubling what is already in place.
        for (int done = first; done < width_;) {
            const int n = std::min(done, width_ - done);
            std::memcpy(buffer_.data() + done, buffer_.data(), static_cast<std::size_t>(n) * sizeof(Pixel));
            done += n;
        }
        cachedRow_ = t.Height() == 1 ? ty : -1;
        return buffer_.data();
    }

private:
    const Fill& fill_;
    int width_;
    bool solid_ = false;
    int cachedRow_ = -1;
    std::vector<Pixel> buffer_;
};

}  // namespace

void composeFills(Bitmap& layout, const Fill& charFill, const Fill& backFill)
{
    if (!tileIsUsable(charFill) || !tileIsUsable(backFill))
        throw Error(msg::kDivisionByZero);
    if (layout.empty())
        return;
    const int w = layout.Width();
    const int h = layout.Height();
    if (isSolid(charFill) && isSolid(backFill)) {
        const Pixel c = solidPixel(charFill);
        const Pixel b = solidPixel(backFill);
        if (c == kBlackPixel && b == kWhitePixel)
            return;  // black ink on white paper: the picture is the layout
        Pixel* p = layout.data();
        const std::size_t n = layout.pixelCount();
        for (std::size_t i = 0; i < n; ++i)
            p[i] = (p[i] & b) | (~p[i] & c & kColourBits);
        return;
    }
    FillRows charRows(charFill, w);
    FillRows backRows(backFill, w);
    for (int y = 0; y < h; ++y) {
        Pixel* p = layout.row(y);
        const Pixel* c = charRows.row(y);
        const Pixel* b = backRows.row(y);
        for (int x = 0; x < w; ++x)
            p[x] = (p[x] & b[x]) | (~p[x] & c[x] & kColourBits);
    }
}

}  // namespace mira
