#pragma once
// Writes pictures as Windows BMP: 14-byte file header, 40-byte information
// header, 32 bits per pixel, rows bottom-up. An image without pixels gives a
// 0-byte file.

#include <cstdint>
#include <string>
#include <vector>

#include "raster/bitmap.h"

namespace mira {

std::vector<std::uint8_t> encodeBmp(const Bitmap& image);

// Writes the picture to path, replacing an existing file only with a complete
// new one. "ファイル %s を作成できません" / "ストリームへの書き込みエラー".
void SaveToFile(const Bitmap& image, const std::string& path);

}  // namespace mira
