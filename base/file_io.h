// SPDX-License-Identifier: MIT
#pragma once
// Whole-file reading and safe replacement of files.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace mira {

// Reads the whole file. Throws Error "ファイル %s は開けません" (with the path)
// when it cannot be opened or read, or is no regular file (a pipe or a device
// is read too when streams is set; a named pipe then waits for its writer).
// When maxBytes is not negative and the file is longer, throws
// Error(tooLargeMessage) before reading it (or, for a stream, as soon as it
// has read more). Messages name the file shownName when it is given.
std::vector<std::uint8_t> readWholeFile(const std::string& path, std::int64_t maxBytes = -1,
                                        const char* tooLargeMessage = nullptr, bool streams = false,
                                        const std::string& shownName = {});

// Reads standard input to its end, with the same limit.
std::vector<std::uint8_t> readStandardInput(std::int64_t maxBytes, const char* tooLargeMessage);

// The folder a path names a file in: "." for a bare name, "/" at the root.
std::string folderOf(const std::string& path);

// Writes all bytes, retrying interrupted writes; false on any failure.
bool writeAll(int fd, std::span<const std::uint8_t> bytes);

}  // namespace mira
