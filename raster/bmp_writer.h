// SPDX-License-Identifier: MIT
#pragma once
// Writes pictures as Windows BMP: 14-byte file header, 40-byte information
// header, 32 bits per pixel, rows bottom-up. An image without pixels gives a
// 0-byte file.

#include <cstdint>
#include <string>
#include <vector>

#include "raster/bitmap.h"

namespace mira {

class ByteSink;

// Streams the picture into out, one row at a time, each pixel enlarged to a
// scale × scale square. "システム リソースが足りません" when the enlarged
// picture would pass the pixel cap.
void writeBmp(const Bitmap& image, int scale, ByteSink& out);

// The whole file in memory.
std::vector<std::uint8_t> encodeBmp(const Bitmap& image);

// Writes the picture to path (see OutputFile: a regular file is replaced only
// by a complete new one; a device or pipe is written straight through, and a
// named pipe without a reader fails at once, since the window cannot wait). "ファイル %s を作成できません" / "ストリームへの書き込みエラー".
void saveBmpFile(const Bitmap& image, const std::string& path);

}  // namespace mira
