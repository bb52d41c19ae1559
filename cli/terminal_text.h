// SPDX-License-Identifier: MIT
#pragma once
// What the command line prints stays text for a terminal: no byte that a
// terminal takes as a command (an escape sequence, a status request) and no
// broken UTF-8 reaches it.

#include <string>
#include <string_view>

namespace mira::cli {

// A value quoted in a message, on one line: control characters (C0, DEL and
// C1) and bytes that are no UTF-8 shown as \n, \t, \r or \xHH (C1 as \u0085).
std::string terminalSafe(std::string_view text);

// A picture's kept text as --read prints it: valid UTF-8 in which every
// control character but the line break, and every byte that is no UTF-8,
// becomes its private-use stand-in (U+F780 + byte; a C1 character U+F780 + its
// code), the rule the tool's own pictures follow.
std::string printableText(std::string_view text);

}  // namespace mira::cli
