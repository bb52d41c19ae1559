#pragma once
// Whole-file reading and safe replacement of files.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace mira {

// Reads the whole file. Throws Error "ファイル %s は開けません" (with the path)
// when it cannot be opened or read, or is no regular file (a pipe or a device
// is read too when streams is set). When maxBytes is not negative and the
// file is longer, throws Error(tooLargeMessage) before reading it (or, for a
// stream, as soon as it has read more).
std::vector<std::uint8_t> readWholeFile(const std::string& path, std::int64_t maxBytes = -1,
                                        const char* tooLargeMessage = nullptr, bool streams = false);

// Reads standard input to its end, with the same limit.
std::vector<std::uint8_t> readStandardInput(std::int64_t maxBytes, const char* tooLargeMessage);

// Writes bytes to a new file beside path, then renames it over path, so a
// failure leaves any old file as it was and no temporary file behind. A new
// file gets the umask's mode, a replaced one keeps its mode. Throws Error "ファイル %s を作成できません"
// when the file cannot be created and "ストリームへの書き込みエラー" when writing fails.
void writeFileReplacing(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace mira
