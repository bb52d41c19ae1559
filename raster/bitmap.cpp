// SPDX-License-Identifier: MIT
// The image: sizing, zeroed pixels from the system, copying and comparing.
#include "raster/bitmap.h"

#include <sys/mman.h>

#include <algorithm>
#include <new>

#include "base/error.h"

namespace mira {

void Bitmap::setWidth(int w) { resize(w, height_); }
void Bitmap::setHeight(int h) { resize(width_, h); }

// The image is resized twice, each time allocating and copying. The intermediate image is w by the
// old height.
void Bitmap::setSize(int w, int h)
{
    setWidth(w);
    setHeight(h);
}

// Neither step copies or whitens pixels, so a new store ends all 0. If the size is already w by h,
// resize returns early and the old pixels stay.
void Bitmap::setSizeToRepaint(int w, int h)
{
    resize(w, height_, NewPixels::Zero);
    resize(w, h, NewPixels::Zero);
}

// A nonzero mappedBytes marks memory from mapHugePages, which must be unmapped with that same
// length; other memory came from calloc.
void FreePixels::operator()(Pixel* p) const noexcept
{
    if (mappedBytes != 0)
        ::munmap(p, mappedBytes);
    else
        std::free(p);
}

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

// Zeroed memory of at least `bytes` (a multiple of the huge page) on a huge
// page boundary, which the system may back with huge pages: a first touch
// then costs one fault for 2 MiB instead of one for each 4 KiB. Null when no
// mapping can be made.
void* mapHugePages(std::size_t bytes)
{
    // The mapping is one huge page too large, so an aligned block of `bytes` fits inside it. For a
    // mapping at 0x201000, head is 0x1FF000 and the start is 0x400000. The outer % makes head 0
    // when the address is already aligned.
    const std::size_t span = bytes + kHugePage;
    void* mapped = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    auto* start = static_cast<std::uint8_t*>(mapped);
    const auto address = reinterpret_cast<std::uintptr_t>(start);
    const std::size_t head = (kHugePage - address % kHugePage) % kHugePage;
    if (head > 0)
        ::munmap(start, head);
    // Trimming the head and tail leaves exactly `bytes` mapped, which is the range FreePixels
    // later unmaps.
    if (const std::size_t tail = span - head - bytes; tail > 0)
        ::munmap(start + head + bytes, tail);
    ::madvise(start + head, bytes, MADV_HUGEPAGE);
    return start + head;
}

}  // namespace

Bitmap::PixelStore Bitmap::allocateZeroed(std::int64_t count)
{
    // The count is checked before the multiplication below, and zero or negative gives a null
    // store.
    if (count > kMaxPixels)
        throw Error(msg::kOutOfResources);
    if (count <= 0)
        return PixelStore();
    const std::size_t bytes = static_cast<std::size_t>(count) * sizeof(Pixel);
    if (bytes >= kHugePage) {
        // The size is rounded up to whole huge pages, so 3 MiB becomes 4 MiB. If mapping fails,
        // the code falls back to calloc.
        const std::size_t mapped = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        if (void* p = mapHugePages(mapped))
            return PixelStore(static_cast<Pixel*>(p), FreePixels{mapped});
    }
    auto* p = static_cast<Pixel*>(std::calloc(static_cast<std::size_t>(count), sizeof(Pixel)));
    if (p == nullptr)
        throw Error(msg::kOutOfResources);
    return PixelStore(p);
}

void Bitmap::resize(int w, int h, NewPixels newPixels)
{
    w = std::max(w, 0);
    h = std::max(h, 0);
    // With an unchanged size, nothing is reallocated and the pixels stay.
    if (w == width_ && h == height_) {
        zeroRows_.clear();  // the caller is about to draw
        return;
    }
    // The new store is allocated before any field changes, so a thrown Error leaves the image as
    // it was.
    PixelStore next = allocateZeroed(std::int64_t{w} * std::int64_t{h});
    if (next && newPixels == NewPixels::Filled) {
        // row(y) still reads the old pixels here. Going from 4×3 to 6×2, rows 0 and 1 keep 4
        // pixels and gain 2 white ones; rows beyond keepH are all white.
        const int keepW = empty() ? 0 : std::min(w, width_);
        const int keepH = empty() ? 0 : std::min(h, height_);
        for (int y = 0; y < h; ++y) {
            Pixel* dst = next.get() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
            const int kept = y < keepH ? keepW : 0;
            if (kept > 0)
                std::copy_n(row(y), kept, dst);
            std::fill(dst + kept, dst + w, kWhitePixel);
        }
    }
    pixels_ = std::move(next);
    zeroRows_.clear();
    width_ = w;
    height_ = h;
}

void Bitmap::setSizeZeroed(int w, int h)
{
    w = std::max(w, 0);
    h = std::max(h, 0);
    pixels_ = allocateZeroed(std::int64_t{w} * std::int64_t{h});
    // Per-row flags exist only when there are pixels.
    zeroRows_.assign(pixels_ ? static_cast<std::size_t>(h) : 0, true);
    width_ = w;
    height_ = h;
}

// The zero-row flags are copied too, so the copy skips reading the same untouched rows.
Bitmap::Bitmap(const Bitmap& other) : width_(other.width_), height_(other.height_), zeroRows_(other.zeroRows_)
{
    if (other.pixels_) {
        pixels_ = allocateZeroed(static_cast<std::int64_t>(other.pixelCount()));
        std::copy_n(other.pixels_.get(), other.pixelCount(), pixels_.get());
    }
}

Bitmap& Bitmap::operator=(const Bitmap& other)
{
    if (this != &other) {
        // The copy is made before *this changes, so a failed allocation leaves it intact.
        Bitmap copy(other);
        *this = std::move(copy);
    }
    return *this;
}

bool operator==(const Bitmap& a, const Bitmap& b)
{
    // Sizes are compared first. Two empty images of equal size compare with zero pixels read.
    return a.width_ == b.width_ && a.height_ == b.height_ &&
           std::equal(a.data(), a.data() + a.pixelCount(), b.data(), b.data() + b.pixelCount());
}

void Bitmap::swapPicture(Bitmap& other) noexcept
{
    std::swap(width_, other.width_);
    std::swap(height_, other.height_);
    pixels_.swap(other.pixels_);
    zeroRows_.swap(other.zeroRows_);
}

}  // namespace mira
