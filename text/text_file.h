// SPDX-License-Identifier: MIT
#pragma once
// Reading a text file as the pane loads it: a UTF-8 text converted to code
// page 932, any other kept byte for byte, line breaks normalised to CR LF.

#include <cstdint>
#include <string>

#include "text/encoding.h"

namespace mira {

// The largest text the command line reads, in bytes (64 MiB). The window's
// pane takes less (16 MiB, kPaneCapacityBytes), since it
// lays its text out.
inline constexpr std::int64_t kMaxTextBytes = std::int64_t{64} << 20;

// The file's text as code page 932 (see toCp932Text) with line breaks
// normalised, not yet cut at a zero byte. "ファイル %s は開けません" when it
// cannot be opened; "文字列の大きさが メモ の制限を越えました" when it is larger
// than maxBytes (checked before reading).
std::string readTextFile(const std::string& path, std::int64_t maxBytes = kMaxTextBytes,
                         TextEncoding encoding = TextEncoding::Automatic);

}  // namespace mira
