// SPDX-License-Identifier: MIT
#pragma once
// Writes pictures as Windows BMP: 14-byte file header, 40-byte information
// header, 32 bits per pixel, rows bottom-up. An image without pixels gives a
// 0-byte file.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "raster/bitmap.h"

namespace mira {

class ByteSink;

// Streams the picture into out, one row at a time, each pixel enlarged to a
// scale × scale square. "システム リソースが足りません" when the enlarged
// picture would pass the pixel cap.
void writeBmp(const Bitmap& image, int scale, ByteSink& out);

// Writes a BMP a band of picture rows at a time as the bands come, bottom
// band first (a BMP's rows run bottom-up), so the whole picture never needs
// to be in memory.
class BmpBands {
public:
    // Whether a picture of that width, enlarged by scale, can be written this
    // way (a band's file rows are held at most 64 Ki pixels wide).
    static bool canStream(int width, int scale);
    // Writes the header of a width × height picture enlarged by scale (none
    // for a picture without pixels); "システム リソースが足りません" past the
    // pixel cap.
    BmpBands(int width, int height, int scale, ByteSink& out);
    // Writes the band, a picture of the whole width: the one above the band
    // written before, the bottom band first.
    void write(const Bitmap& band);

private:
    ByteSink& out_;
    int scale_;
    std::uint32_t fileWidth_ = 0;
    std::vector<std::uint8_t> made_;  // rows that must be made
    std::vector<std::span<const std::uint8_t>> pieces_;
};

// Writes the picture to path (see OutputFile: a regular file is replaced only
// by a complete new one; a device or pipe is written straight through, and a
// named pipe without a reader fails at once, since the window cannot wait). "ファイル %s を作成できません" / "ストリームへの書き込みエラー".
void saveBmpFile(const Bitmap& image, const std::string& path);

}  // namespace mira
