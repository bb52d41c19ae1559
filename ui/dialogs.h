// SPDX-License-Identifier: MIT
#pragma once
// The window's dialogs and message boxes, behind one small interface so that
// tests answer them. The dialog objects hold what each dialog of the design
// remembers from one opening to the next.

#include <QString>
#include <memory>

#include "raster/bitmap.h"

class QWidget;

namespace mira {

struct FileDialog {
    enum class Kind { Open, Save };
    Kind kind = Kind::Open;
    // Entries "description|pattern|description|pattern"; empty: every file.
    QString filter;
    // A preview of the selected picture and its size beside the file list.
    bool preview = false;
    // The entry in force, from 1; the one of the last confirmation.
    int filterIndex = 1;
    // The full path last confirmed; the dialog opens with it.
    QString fileName;
};

struct ColorDialog {
    // The colour last confirmed (0x00BBGGRR); the dialog opens on it.
    mira::Color color = clBlack;
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Shows the dialog modally; true when confirmed, and then the dialog's
    // memory holds the choice. A cancelled dialog changes nothing.
    virtual bool execute(FileDialog& dialog, QWidget* parent) = 0;
    virtual bool execute(ColorDialog& dialog, QWidget* parent) = 0;
    // A box with the text, no icon and one OK button.
    virtual void showMessage(const QString& caption, const QString& text, QWidget* parent) = 0;
    // The error box: error icon, one OK button.
    virtual void showError(const QString& caption, const QString& text, QWidget* parent) = 0;
};

// The platform's standard dialogs (Qt's own, so that they look and behave the
// same everywhere).
std::unique_ptr<Dialogs> makeQtDialogs();

}  // namespace mira
