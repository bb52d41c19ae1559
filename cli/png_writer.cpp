#include "cli/png_writer.h"

#include <png.h>

#include "base/error.h"

namespace mira {
namespace {

void appendToBuffer(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void failWrite(png_structp png, png_const_charp) { png_longjmp(png, 1); }

}  // namespace

std::vector<std::uint8_t> encodePng(const Bitmap& image)
{
    std::vector<std::uint8_t> out;
    std::vector<png_byte> row(static_cast<std::size_t>(image.Width()) * 3);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, failWrite, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        throw Error(msg::kStreamWriteError);
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw Error(msg::kStreamWriteError);
    }
    png_set_write_fn(png, &out, appendToBuffer, nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.Width()), static_cast<png_uint_32>(image.Height()), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.Height(); ++y) {
        const Pixel* src = image.row(y);
        for (int x = 0; x < image.Width(); ++x) {
            const std::size_t i = static_cast<std::size_t>(x) * 3;
            row[i] = static_cast<png_byte>(src[x] >> 16);
            row[i + 1] = static_cast<png_byte>(src[x] >> 8);
            row[i + 2] = static_cast<png_byte>(src[x]);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

}  // namespace mira
