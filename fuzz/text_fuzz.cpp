// SPDX-License-Identifier: MIT
// Text loading: line breaks, the cut at the zero byte, and the byte-exact
// round trip through the pane's Unicode form.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "text/cp932.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view raw(reinterpret_cast<const char*>(data), size);
    const std::string normal = mira::normalizeLineBreaks(raw);
    const std::string_view text = mira::cutAtZero(normal);
    if (mira::encodeCp932(mira::decodeCp932(text)) != text)
        std::abort();
    // Normalising is idempotent, and every break is then a CR LF pair.
    if (mira::normalizeLineBreaks(normal) != normal)
        std::abort();
    std::string joined;
    for (const auto& line : mira::splitHardLines(text))
        joined += line + "\r\n";
    if (!text.empty() && text.substr(text.size() >= 2 ? text.size() - 2 : 0) != "\r\n")
        joined.resize(joined.size() - 2);
    if (joined != text)
        std::abort();
    mira::utf8ToCp932(raw);
    return 0;
}
