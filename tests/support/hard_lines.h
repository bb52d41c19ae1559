// SPDX-License-Identifier: MIT
#pragma once
// The hard lines of a text, the plain way: the reference the command line's
// firstHardLines is checked against.

#include <string>
#include <string_view>
#include <vector>

namespace mira::test {

// Splits a text with CR LF breaks into its hard lines; a last empty line is
// not counted, so "AB\r\n" is one line and "" none.
inline std::vector<std::string> splitHardLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto at = text.find("\r\n", start);
        if (at == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, at - start));
        start = at + 2;
    }
    return lines;
}

}  // namespace mira::test
