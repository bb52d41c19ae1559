// SPDX-License-Identifier: MIT
// Text loading: line breaks, the cut at the zero byte, and the byte-exact
// round trip through the pane's Unicode form, and the command line's first
// lines against the whole text.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "text/cp932.h"
#include "text/encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view raw(reinterpret_cast<const char*>(data), size);
    const std::string normal = mira::normalizeLineBreaks(raw);
    const std::string_view text = mira::cutAtZero(normal);
    if (mira::encodeCp932(mira::decodeCp932(text, mira::Forms::Kept)) != text)
        std::abort();
    // Normalising is idempotent, and every break is then a CR LF pair.
    if (mira::normalizeLineBreaks(normal) != normal)
        std::abort();
    std::string joined;
    for (const auto& line : mira::firstHardLines(text, SIZE_MAX, SIZE_MAX))
        joined += line + "\r\n";
    if (!text.empty() && text.substr(text.size() >= 2 ? text.size() - 2 : 0) != "\r\n")
        joined.resize(joined.size() - 2);
    if (joined != text)
        std::abort();
    mira::utf8ToCp932(raw);
    // The command line's first lines, converted alone, are those of the whole
    // text converted, in every encoding (UTF-16 when the bytes start as it).
    if (size > 0) {
        const std::size_t maxLines = 1 + data[0] % 8, maxBytes = 1 + data[size - 1] % 16;
        for (const auto encoding : {mira::TextEncoding::Automatic, mira::TextEncoding::Utf8, mira::TextEncoding::Cp932})
            if (mira::firstCp932Lines(raw, encoding, maxLines, maxBytes) !=
                mira::firstHardLines(mira::toCp932Text(raw, encoding), maxLines, maxBytes))
                std::abort();
    }
    return 0;
}
