// SPDX-License-Identifier: MIT
#pragma once
// Files built into the program from assets/ (the glyph atlases).

#include <span>

namespace mira {

// The bytes of the named file ("word_.bmp", "suuji.bmp", "kigou.bmp"), or an
// empty span when there is no such file.
std::span<const unsigned char> embeddedFile(const char* name);

}  // namespace mira
