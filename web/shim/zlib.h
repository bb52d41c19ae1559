// SPDX-License-Identifier: MIT
#pragma once
// The page's stand-in for the compression library, so that the PNG writer
// (writers/png_writer.cpp) compiles unchanged into the page and
// makes the same rows, palette and transparency. Its image data comes out as
// a zlib stream of stored (uncompressed) blocks; the page then deflates that
// data with the browser's own compressor (web/page.js). Only what the writer
// calls is here.

#include <cstddef>

using Bytef = unsigned char;
using uInt = unsigned int;
using uLong = unsigned long;

struct PageDeflateState;

struct z_stream {
    Bytef* next_in = nullptr;
    uInt avail_in = 0;
    Bytef* next_out = nullptr;
    uInt avail_out = 0;
    const char* msg = nullptr;
    PageDeflateState* state = nullptr;
};

inline constexpr int Z_OK = 0;
inline constexpr int Z_STREAM_END = 1;
inline constexpr int Z_STREAM_ERROR = -2;
inline constexpr int Z_MEM_ERROR = -4;
inline constexpr int Z_BUF_ERROR = -5;
inline constexpr int Z_NO_FLUSH = 0;
inline constexpr int Z_FINISH = 4;
inline constexpr int Z_DEFLATED = 8;
inline constexpr int Z_DEFAULT_STRATEGY = 0;
inline constexpr int Z_HUFFMAN_ONLY = 2;

int deflateInit2(z_stream* strm, int level, int method, int windowBits, int memLevel, int strategy);
int deflate(z_stream* strm, int flush);
int deflateEnd(z_stream* strm);
uLong crc32(uLong crc, const Bytef* buf, uInt len);
