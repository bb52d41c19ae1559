// SPDX-License-Identifier: MIT
// A text file read as the pane loads it.
#include "text/text_file.h"

#include "base/error.h"
#include "base/file_io.h"
#include "text/cp932.h"

namespace mira {

std::string readTextFile(const std::string& path, std::int64_t maxBytes, TextEncoding encoding)
{
    const auto bytes = readWholeFile(path, maxBytes, msg::kPaneLimit);
    const std::string cp932 =
        toCp932Text(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), encoding);
    // The bound is the file's own size: a file within it loads even when its
    // LF breaks become CR LF.
    return normalizeLineBreaks(cp932);
}

}  // namespace mira
