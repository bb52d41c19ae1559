// SPDX-License-Identifier: MIT
#pragma once
// The page's stand-in for the PNG library, so that the command line's PNG
// writer (cli/png_writer.cpp) compiles unchanged into the page and makes the
// same rows, palette and transparency. It writes the chunks itself and the
// image data as a zlib stream of stored (uncompressed) blocks; the page then
// deflates that data with the browser's own compressor (web/page.js). Only
// what the writer calls is here.

#include <csetjmp>
#include <cstddef>
#include <cstdint>

using png_byte = unsigned char;
using png_bytep = png_byte*;
using png_const_bytep = const png_byte*;
using png_uint_32 = std::uint32_t;
using png_size_t = std::size_t;
using png_const_charp = const char*;
using png_voidp = void*;

struct png_color {
    png_byte red, green, blue;
};
struct PagePngWriter;
struct PagePngInfo {};
using png_structp = PagePngWriter*;
using png_infop = PagePngInfo*;
using png_error_ptr = void (*)(png_structp, png_const_charp);
using png_rw_ptr = void (*)(png_structp, png_bytep, png_size_t);
using png_flush_ptr = void (*)(png_structp);

#define PNG_LIBPNG_VER_STRING "page"
inline constexpr int PNG_COLOR_TYPE_PALETTE = 3;
inline constexpr int PNG_COLOR_TYPE_RGB = 2;
inline constexpr int PNG_COLOR_TYPE_RGBA = 6;
inline constexpr int PNG_INTERLACE_NONE = 0;
inline constexpr int PNG_COMPRESSION_TYPE_DEFAULT = 0;
inline constexpr int PNG_FILTER_TYPE_DEFAULT = 0;
inline constexpr int PNG_FILTER_TYPE_BASE = 0;
inline constexpr int PNG_FILTER_NONE = 0x08;

png_structp png_create_write_struct(const char* version, png_voidp errorPtr, png_error_ptr onError,
                                    png_error_ptr onWarning);
png_infop png_create_info_struct(png_structp png);
void png_destroy_write_struct(png_structp* png, png_infop* info);
std::jmp_buf& png_jmpbuf_of(png_structp png);
#define png_jmpbuf(png) (png_jmpbuf_of(png))
[[noreturn]] void png_longjmp(png_structp png, int value);
[[noreturn]] void png_error(png_structp png, png_const_charp message);
png_voidp png_get_io_ptr(png_structp png);
png_voidp png_get_error_ptr(png_structp png);
void png_set_write_fn(png_structp png, png_voidp io, png_rw_ptr write, png_flush_ptr flush);
void png_set_user_limits(png_structp png, png_uint_32 width, png_uint_32 height);
void png_set_IHDR(png_structp png, png_infop info, png_uint_32 width, png_uint_32 height, int bitDepth,
                  int colourType, int interlace, int compression, int filter);
void png_set_PLTE(png_structp png, png_infop info, const png_color* colours, int count);
void png_set_tRNS(png_structp png, png_infop info, png_const_bytep alpha, int count, const void* unused);
void png_set_filter(png_structp png, int method, int filters);
void png_set_compression_level(png_structp png, int level);
void png_set_compression_buffer_size(png_structp png, png_size_t size);
void png_write_info(png_structp png, png_infop info);
void png_write_row(png_structp png, png_const_bytep row);
void png_write_end(png_structp png, png_infop info);
