// SPDX-License-Identifier: MIT
#pragma once
// The text pane textPane: a word-wrapping plain-text pane whose display lines,
// as it shows them, are the rows the build draws.

#include <QPlainTextEdit>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "render/build.h"

namespace mira {

class TextPane;

// The largest text the pane takes, in bytes. At this size a load of any
// shape of text lays out in well under a second; a keystroke in a single
// hard line of this length still lays that whole line out again.
inline constexpr std::int64_t kPaneCapacityBytes = std::int64_t{1} << 20;

// The pane's lines as the build reads them: display lines in code page 932,
// without line breaks, each at most kMaxLineBytes bytes.
class PaneLines : public DisplayLines {
public:
    explicit PaneLines(TextPane& memo) : memo_(memo) {}

    // The number of display lines, the last one not counted when empty.
    // Lays out the whole text.
    int count() const override;
    std::string line(int i) const override;

    // The first display lines, at most limit of them; costs only those.
    std::vector<std::string> first(int limit) const;

    // Appends s (bytes) as a new last line, at the end of the text whatever
    // the caret; one change event.
    void append(std::string_view s);

    // Replaces the whole text with the file's, cut at its first zero byte,
    // unless the file brings the present text. capacityBytes bounds the file.
    void loadFile(const std::string& path, std::int64_t capacityBytes);

private:
    TextPane& memo_;
};

class TextPane : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TextPane(QWidget* parent = nullptr);

    PaneLines displayLines{*this};

    // The whole text in code page 932 with CR LF line breaks.
    std::string textBytes() const;
    void setTextBytes(std::string_view bytes);

signals:
    // Raised once after every change of the text: typed, pasted, cut,
    // undone, appended or loaded. Input-method composition is not yet text.
    void contentChanged();

public:
    // Places the pane; a hidden pane is laid out at once, so a build made
    // before the window shows reads the lines at the new width.
    void place(const QRect& r);

protected:
    void inputMethodEvent(QInputMethodEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // Calls f with the display lines from the first on while it returns
    // true, the empty last line left out; true when every line was visited.
    bool visitLines(const std::function<bool(const QString&)>& f) const;
    friend class PaneLines;

    // Runs handle with the document's changes gathered: the outermost call
    // raises the change event once at its end if the text changed. Qt's
    // reports of a change count when countsChanges is set; otherwise handle
    // sets changed_ itself.
    template <class F>
    void quietly(bool countsChanges, F&& handle);
    bool quiet_ = false;          // while set, a change of the document raises no change event
    bool countsChanges_ = false;  // while quiet, Qt's report of a change sets changed_
    bool changed_ = false;        // the text changed while quiet
};

}  // namespace mira
