// SPDX-License-Identifier: MIT
#pragma once
// The text pane's lines as the build reads them: display lines in code page
// 932, without line breaks, each at most kMaxLineBytes bytes, made only as
// far as they are asked for.

#include <string>
#include <vector>

#include "render/build.h"

namespace mira {

class PaneControl;

class PaneLines {
public:
    explicit PaneLines(const PaneControl& control) : control_(control) {}

    // The first display lines, at most limit of them; costs only those. An
    // empty last line (an empty pane, a text ending in a line break) is no
    // line, and a composition is not yet part of the text.
    std::vector<std::string> first(int limit) const;

private:
    const PaneControl& control_;
};

}  // namespace mira
