// SPDX-License-Identifier: MIT
// The build's view of the text pane: its first display lines as bytes.
#include "ui/pane_lines.h"

#include "ui/pane_control.h"
#include "ui/pane_text.h"

namespace mira {

std::vector<std::string> PaneLines::first(int limit) const
{
    std::vector<std::string> lines;
    if (limit <= 0)
        return lines;
    const PaneText text = control_.text();
    for (PaneBlock block = text.document.begin(); block.isValid(); block = block.next()) {
        if (block == text.document.lastBlock() && block.length() <= 1)
            break;
        // A block holding a composition is read as it will stand without it
        // (as after a cancel); its own text, second forms kept.
        PaneLayout::Line range;
        for (int i = 0; text.layout.line(block, i, LineView::Text, &range); ++i) {
            std::string bytes =
                paneBytes(text.document.text(block.position() + range.start, block.position() + range.end));
            if (bytes.size() > static_cast<std::size_t>(kMaxLineBytes))
                bytes.resize(static_cast<std::size_t>(kMaxLineBytes));
            lines.push_back(std::move(bytes));
            if (static_cast<int>(lines.size()) >= limit)
                return lines;
        }
    }
    return lines;
}

}  // namespace mira
