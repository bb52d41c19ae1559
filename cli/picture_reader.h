// SPDX-License-Identifier: MIT
#pragma once
// Reads back the text of a picture that miranekuto-render or the window made:
// a PNG's kept text, or else each cell compared with what the build itself
// draws for every byte, at any scale from 1 to 16, with any two colour fills
// (a transparent one counts as a colour).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "raster/bitmap.h"

namespace mira {

struct ReadOptions {
    bool useKeptText = true;                      // a PNG's "Description" text, when it has one
    std::optional<int> cellWidth;                 // 16 or 8; both are tried (16 first) when unset
    std::int64_t maxPixels = Bitmap::kMaxPixels;  // a larger picture is refused before it is decoded
};

// What --read prints: the text, each row followed by "\n", and the notes for
// standard error (what was left unread, a doubt about the cell width).
struct PictureReading {
    std::string text;
    std::vector<std::string> notes;
};

// The text in UTF-8. A kept text is given as kept (at least one row), its
// control characters but the line break and its bytes that are no UTF-8 as
// their stand-ins. Read from the pixels, the whole cells from the top left:
// glyphs give upper-case letters (I and O for the glyphs they share with 1
// and 0), blank boxes spaces; blanks at the end of a line and empty lines at
// the end are left out. A file of 0 bytes is an empty text. The file is read
// once from start to end, a piece at a time; path "-" is standard input.
// Throws Error naming the file and the reason when the picture cannot be
// read, at once when it claims more than its bytes can hold.
PictureReading readPictureText(const std::string& path, const std::string& shownName, const ReadOptions& options);

// The same for a file's bytes; messages name it name.
PictureReading readPictureText(std::span<const std::uint8_t> file, const std::string& name, const ReadOptions& options);

}  // namespace mira
