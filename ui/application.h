// SPDX-License-Identifier: MIT
#pragma once
// What the program's start-up provides before the window is made: the
// application title, the error box text rule, the icon, the fonts and the
// Japanese standard dialogs.

#include <QFont>
#include <QIcon>
#include <QString>
#include <optional>

namespace mira {

// The title derived from the executable's path: the file name cut at its
// first ".", every character after the first in lower case ("TOOL.EXE" gives
// "Tool"). It captions every message box.
QString applicationTitle(const QString& executablePath);
QString applicationTitle();  // of this process

// The text of the error box: the message, with "." appended when its last
// character sorts after ".".
QString errorBoxText(const QString& message);

// The text pane's font: the bitmap face Efont Biwidth at 12 pixels, whose
// strokes are drawn crisp and black as the original platform drew the
// Mincho face's embedded bitmaps at the pane's size; its missing characters
// and a system without it fall back to the Mincho face at 11 pixels.
QFont paneFont();

// The face that draws text in font (the pane's) crisp and whole on a screen
// of the device pixel ratio, at the size of font's in device pixels: none
// where Qt's own scaling does (a ratio of 1, a scalable face). The bitmap
// face at a size it has, otherwise the Mincho face, unsmoothed.
std::optional<QFont> paneFontAt(const QFont& font, qreal ratio);

// The id of the desktop entry, the AppStream file and the icon in the theme.
inline constexpr const char* kDesktopId = "org.miranekuto.miranekuto";

// The window's icon: the 16 × 16 picture its title bar shows, and the larger
// emblem that task switchers and docks pick, so they show it sharp.
QIcon applicationIcon();

// Once, after the application object exists: the pane's accessible interface
// and the heap's margin for large texts, Qt's Japanese translations (or
// those of the system's language, when it has them), the face "ＭＳ 明朝"
// mapped to the Mincho face, the application icon, and Qt's own settings
// kept away from the user's files, since the program keeps nothing between runs.
void initializeApplication();

}  // namespace mira
