#include "raster/bitmap.h"

#include <algorithm>
#include <new>

#include "base/error.h"

namespace mira {

void Bitmap::setWidth(int w) { resize(w, height_); }
void Bitmap::setHeight(int h) { resize(width_, h); }

void Bitmap::setSize(int w, int h)
{
    setWidth(w);
    setHeight(h);
}

void Bitmap::resize(int w, int h)
{
    w = std::max(w, 0);
    h = std::max(h, 0);
    if (w == width_ && h == height_)
        return;
    const std::int64_t count = std::int64_t{w} * std::int64_t{h};
    if (count > kMaxPixels)
        throw Error(msg::kOutOfResources);
    const Pixel fill = hasCanvas_ ? toPixel(brush_) : kWhitePixel;
    std::vector<Pixel> next;
    if (count > 0) {
        try {
            next.assign(static_cast<std::size_t>(count), fill);
        } catch (const std::bad_alloc&) {
            throw Error(msg::kOutOfResources);
        }
        if (!empty()) {
            const int keepW = std::min(w, width_);
            const int keepH = std::min(h, height_);
            for (int y = 0; y < keepH; ++y)
                std::copy_n(row(y), keepW, next.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w));
        }
    }
    pixels_.swap(next);
    width_ = w;
    height_ = h;
}

void Bitmap::FillRect(int x0, int y0, int x1, int y1)
{
    hasCanvas_ = true;
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, width_);
    y1 = std::min(y1, height_);
    if (empty() || x0 >= x1 || y0 >= y1)
        return;
    const Pixel p = toPixel(brush_);
    for (int y = y0; y < y1; ++y)
        std::fill(row(y) + x0, row(y) + x1, p);
}

void Bitmap::swapPicture(Bitmap& other) noexcept
{
    std::swap(width_, other.width_);
    std::swap(height_, other.height_);
    pixels_.swap(other.pixels_);
}

}  // namespace mira
