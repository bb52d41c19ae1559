// SPDX-License-Identifier: MIT
#pragma once
// Dialogs answered by the test: each opening takes the next answer and is
// recorded with what the dialog showed; boxes are recorded, not shown.

#include <QFile>
#include <QList>
#include <QTemporaryDir>
#include <QString>
#include <QStringList>
#include <QTest>

#include "ui/application.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"
#include "ui/text_pane.h"

namespace mira::test {

using namespace Qt::StringLiterals;

struct Answer {
    bool confirm = false;
    QString fileName;
    mira::Color color = clBlack;
    int filterIndex = 0;  // 0: keep the one shown
};

// Writes a fixture file into the test's folder and gives its path.
inline QString writeFixture(const QTemporaryDir& dir, const char* name, const QByteArray& content)
{
    QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        qFatal("cannot write the fixture");
    return path;
}

inline Answer confirmFile(const QString& name, int filterIndex = 0) { return {true, name, clBlack, filterIndex}; }
inline Answer confirmColor(Color c) { return {true, QString(), c, 0}; }
inline Answer cancel() { return {}; }

class ScriptedDialogs : public Dialogs {
public:
    QList<Answer> answers;
    QList<FileDialog> fileOpenings;  // the dialog as it opened
    QList<ColorDialog> colorOpenings;
    QStringList boxes;  // "caption|text", errors prefixed "error:"

    bool execute(FileDialog& d, QWidget*) override
    {
        fileOpenings << d;
        const Answer a = next();
        if (a.confirm) {
            d.fileName = a.fileName;
            if (a.filterIndex)
                d.filterIndex = a.filterIndex;
        }
        return a.confirm;
    }
    bool execute(ColorDialog& d, QWidget*) override
    {
        colorOpenings << d;
        const Answer a = next();
        if (a.confirm)
            d.color = a.color;
        return a.confirm;
    }
    void showMessage(const QString& caption, const QString& text, QWidget*) override { boxes << caption + u'|' + text; }
    void showError(const QString& caption, const QString& text, QWidget*) override
    {
        boxes << u"error:"_s + caption + u'|' + text;
    }

    // The error box as the test expects it: the title, the text rule.
    static QString errorBox(const QString& message)
    {
        return u"error:"_s + applicationTitle() + u'|' + errorBoxText(message);
    }

private:
    Answer next()
    {
        if (answers.isEmpty()) {
            qWarning("a dialog opened that the test did not answer");
            return {};
        }
        return answers.takeFirst();
    }
};

// A shown window with its scripted dialogs.
struct Window {
    ScriptedDialogs dialogs;
    MainWindow mainWindow{dialogs};

    Window()
    {
        mainWindow.show();
        if (!QTest::qWaitForWindowExposed(&mainWindow))
            qWarning("the window did not show");
    }

    // Resizes the window so that its client area is w × h.
    void setClientSize(int w, int h)
    {
        const int menu = mainWindow.height() - mainWindow.clientHeight();
        mainWindow.resize(w, h + menu);
        QTRY_COMPARE_WITH_TIMEOUT(mainWindow.clientWidth(), w, 2000);
    }

    QByteArray text() const
    {
        const std::string bytes = mainWindow.textPane()->textBytes();
        return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }
    void setText(const QByteArray& bytes)
    {
        mainWindow.textPane()->setTextBytes(std::string_view(bytes.data(), static_cast<std::size_t>(bytes.size())));
    }
};

inline QByteArray bytes(const std::string& s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace mira::test
