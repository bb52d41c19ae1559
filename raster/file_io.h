#pragma once
// Whole-file reading and safe replacement of files.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace mira {

// Reads the whole file. Throws Error "ファイル %s は開けません" (with the path)
// when it cannot be opened or read, or is a folder. When maxBytes is given
// (not negative) and the file is longer, throws Error(tooLargeMessage), or
// the cannot-open message when that is null, before reading it.
std::vector<std::uint8_t> readWholeFile(const std::string& path, std::int64_t maxBytes = -1,
                                        const char* tooLargeMessage = nullptr);

// Writes bytes to a new file beside path, then renames it over path, so a
// failure leaves any old file as it was and no temporary file behind. A new
// file gets the umask's mode, a replaced one keeps its mode. Throws Error "ファイル %s を作成できません"
// when the file cannot be created and "ストリームへの書き込みエラー" when writing fails.
void writeFileReplacing(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace mira
