// SPDX-License-Identifier: MIT
#pragma once
// A raster image with the sizing the build relies on: a new image is empty;
// changing its width or height keeps the old pixels at the top left and makes
// the added pixels white.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace mira {

// A colour value as the user picks it: 0x00BBGGRR, red in the low byte.
using Color = std::uint32_t;
inline constexpr Color clBlack = 0x000000;
inline constexpr Color clWhite = 0xFFFFFF;

// A pixel as stored: 0x00RRGGBB, the memory order of 32-bit BMP rows and of
// Qt's RGB32 images. Raster operations act bit by bit on its low 24 bits.
using Pixel = std::uint32_t;
inline constexpr Pixel kWhitePixel = 0xFFFFFF;
inline constexpr Pixel kBlackPixel = 0x000000;
inline constexpr Pixel kColourBits = 0xFFFFFF;  // the 24 bits of a pixel that carry colour

constexpr Pixel toPixel(Color c) { return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu); }
constexpr Color toColor(Pixel p) { return toPixel(p); }

// Frees a picture's pixels: memory from malloc, or a mapping of mappedBytes.
struct FreePixels {
    std::size_t mappedBytes = 0;
    void operator()(std::uint32_t* p) const noexcept;
};

class Bitmap {
public:
    // The largest image we agree to hold, in pixels (1 GiB of pixel data).
    static constexpr std::int64_t kMaxPixels = std::int64_t{1} << 28;

    Bitmap() = default;

    int width() const { return width_; }
    int height() const { return height_; }
    bool empty() const { return width_ <= 0 || height_ <= 0; }

    // Resizing keeps the old pixels at the top left; new pixels are white.
    // Throws Error when the image cannot be made.
    void setWidth(int w);
    void setHeight(int h);
    void setSize(int w, int h);
    // Resizes as setWidth then setHeight do, but leaves every pixel 0, for a
    // caller that paints each one next: the picture is touched once, not
    // filled first.
    void setSizeToRepaint(int w, int h);

    // Writable access to row y; a caller may step on from it to later rows,
    // so the picture no longer claims any row is untouched.
    Pixel* row(int y)
    {
        zeroRows_.clear();
        return pixels_.get() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
    }
    // Writable access to row y alone, for a decoder filling a zeroed picture
    // row by row: the other rows stay known to be zero.
    Pixel* rowToFill(int y)
    {
        if (!zeroRows_.empty())
            zeroRows_[static_cast<std::size_t>(y)] = false;
        return pixels_.get() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
    }
    const Pixel* row(int y) const
    {
        return pixels_.get() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
    }
    Pixel pixel(int x, int y) const { return row(y)[x]; }
    void setPixel(int x, int y, Pixel p) { row(y)[x] = p; }
    Pixel* data()
    {
        zeroRows_.clear();
        return pixels_.get();
    }
    const Pixel* data() const { return pixels_.get(); }
    std::size_t pixelCount() const
    {
        return empty() ? 0 : static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
    }

    // Replaces the picture with w × h pixels of value 0. The memory comes
    // from the system zeroed, and rows nothing writes are known to be zero,
    // so they cost nothing: readers ask rowIsZero() instead of reading them
    // (where reading untouched memory would make the system commit it).
    // Throws Error when the image cannot be made.
    void setSizeZeroed(int w, int h);
    // True only for a row of such a picture that nothing has written to.
    bool rowIsZero(int y) const { return !zeroRows_.empty() && zeroRows_[static_cast<std::size_t>(y)]; }

    // Exchanges the whole picture (size and pixels) with another image. Used to replace a picture only
    // after a new one has been made completely.
    void swapPicture(Bitmap& other) noexcept;

    Bitmap(const Bitmap& other);
    Bitmap& operator=(const Bitmap& other);
    Bitmap(Bitmap&&) noexcept = default;
    Bitmap& operator=(Bitmap&&) noexcept = default;

    friend bool operator==(const Bitmap& a, const Bitmap& b);

private:
    using PixelStore = std::unique_ptr<Pixel[], FreePixels>;
    // count pixels of value 0, from the system's zeroed memory.
    static PixelStore allocateZeroed(std::int64_t count);
    enum class NewPixels { Filled, Zero };
    void resize(int w, int h, NewPixels newPixels = NewPixels::Filled);

    int width_ = 0;
    int height_ = 0;
    PixelStore pixels_;           // width_ × height_ when both are positive
    std::vector<bool> zeroRows_;  // per row, after setSizeZeroed: not yet written
};

}  // namespace mira
