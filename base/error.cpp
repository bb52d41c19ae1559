// SPDX-License-Identifier: MIT
// The failure type's message box text and the filling of a message's "%s" with a name.
#include "base/error.h"

namespace mira {

std::string errorBoxText(const std::string& message)
{
    // In UTF-8 every byte of a character beyond ASCII is above '.', so the last
    // byte decides as the last character would.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        return message + ".";
    return message;
}

std::string formatMessage(const std::string& templ, const std::string& arg)
{
    const auto at = templ.find("%s");
    if (at == std::string::npos)
        return templ;
    return templ.substr(0, at) + arg + templ.substr(at + 2);
}

}  // namespace mira
