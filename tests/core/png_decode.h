// SPDX-License-Identifier: MIT
#pragma once
// Reads a PNG of any kind back as 8-bit RGBA, for tests of what we write
// and of what other programs make of our pictures.

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace mira::test {

struct Rgba {
    int width = 0, height = 0;
    int bitDepth = 0, colourType = -1;  // as stored in the file
    std::vector<std::uint32_t> pixels;  // 0xAARRGGBB, row by row
    std::string error;                  // libpng's message when it failed
    std::uint32_t at(int x, int y) const
    {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    }
};

namespace detail {
struct Reader {
    std::span<const std::uint8_t> bytes;
    std::size_t pos = 0;
    std::string error;
};
inline void readBytes(png_structp png, png_bytep data, png_size_t n)
{
    auto* r = static_cast<Reader*>(png_get_io_ptr(png));
    if (r->pos + n > r->bytes.size())
        png_error(png, "truncated");
    std::copy_n(r->bytes.data() + r->pos, n, data);
    r->pos += n;
}
inline void fail(png_structp png, png_const_charp message)
{
    static_cast<Reader*>(png_get_error_ptr(png))->error = message;
    png_longjmp(png, 1);
}
inline void warn(png_structp, png_const_charp) {}
// Fills out; no local with a destructor, as libpng leaves by longjmp.
inline bool decodeInto(png_structp png, png_infop info, Reader& r, Rgba& out, std::vector<png_byte>& row)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_read_fn(png, &r, readBytes);
    png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
    png_read_info(png, info);
    out.width = static_cast<int>(png_get_image_width(png, info));
    out.height = static_cast<int>(png_get_image_height(png, info));
    out.bitDepth = png_get_bit_depth(png, info);
    out.colourType = png_get_color_type(png, info);
    png_set_expand(png);  // palette and small depths to 8-bit, tRNS to alpha
    png_set_gray_to_rgb(png);
    png_set_strip_16(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    out.pixels.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
    row.resize(static_cast<std::size_t>(out.width) * 4);
    for (int y = 0; y < out.height; ++y) {
        png_read_row(png, row.data(), nullptr);
        for (int x = 0; x < out.width; ++x) {
            const png_byte* p = row.data() + static_cast<std::size_t>(x) * 4;
            out.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(out.width) +
                       static_cast<std::size_t>(x)] =
                (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
        }
    }
    png_read_end(png, nullptr);
    return true;
}
}  // namespace detail

inline Rgba decodePng(std::span<const std::uint8_t> bytes)
{
    Rgba out;
    detail::Reader r{bytes, 0, {}};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, detail::fail, detail::warn);
    png_infop info = png_create_info_struct(png);
    std::vector<png_byte> row;
    if (!detail::decodeInto(png, info, r, out, row)) {
        out.error = r.error.empty() ? "failed" : r.error;
        out.pixels.clear();
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return out;
}

}  // namespace mira::test
