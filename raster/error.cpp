/*
 * Fills a message template by putting arg where its first "%s" stands.
 */
#include "raster/error.h"

namespace mira {

std::string formatMessage(const std::string& templ, const std::string& arg)
{
    const auto at = templ.find("%s");
    if (at == std::string::npos)
        return templ;
    // Only the first "%s" is replaced: "a%sb%s" with "x" gives "axb%s".
    return templ.substr(0, at) + arg + templ.substr(at + 2);
}

}  // namespace mira
