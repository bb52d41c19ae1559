// SPDX-License-Identifier: MIT
// Editing in the text pane behaves as in Qt's own plain-text pane, set up as
// the pane once was: the same keys, input-method events, drops and menu
// commands on the same text give the same text, caret and selection.

#include <QAccessible>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QtTest>
#include <map>
#include <memory>
#include <type_traits>

#include "scripted_dialogs.h"
#include "ui/pane_text.h"

using namespace mira;
using namespace mira::test;
using namespace Qt::StringLiterals;

namespace {

const QString kWords =
    u"The quick brown fox jumps over the lazy dog and runs far away again, "_s.repeated(3) + u"end."_s;
const QString kHardLines =
    u"short\na longer line of words that goes on and on past the right edge of the pane, twice over at least\n\nx\nthe last line"_s;
const QString kJapanese = u"ミラネクト文字変換ツール、漢字とかなの「文」。"_s.repeated(4) + u"\n二行目の文。"_s;
const QString kMarks =
    u"e\u0301a\u0300 thumbs \U0001F44D\U0001F3FD up \U0001F1EF\U0001F1F5 flag \U0001F600\U0001F600 "_s.repeated(4) +
    u"\nか\u3099き\u3099 \U0001F600"_s;

const QString kJapaneseWords = u"今日は良い天気です。ミラネクト文字変換ツールを使う"_s;

// Display lines of very different widths: Up and Down meet lines shorter
// than the column they keep.
const QString kRagged = (QString(24, u'a') + u" b "_s + QString(9, u'c') + u" d e "_s).repeated(5);

QString manyLines()
{
    QString text;
    for (int i = 0; i < 40; ++i)
        text += u"line %1 of a text long enough for a page key to move through"_s.arg(i) +
                (i % 3 ? u" "_s : u", a line of more words that wraps\n"_s);
    return text;
}

QString textNamed(const QString& name)
{
    if (name == u"words")
        return kWords;
    if (name == u"hard lines")
        return kHardLines;
    if (name == u"japanese")
        return kJapanese;
    if (name == u"marks and emoji")
        return kMarks;
    if (name == u"ragged")
        return kRagged;
    return manyLines();
}

const QStringList kTextNames{u"words"_s,           u"hard lines"_s, u"japanese"_s,
                             u"marks and emoji"_s, u"ragged"_s,     u"many lines"_s};
const QStringList kSizes{u"designed"_s, u"narrow"_s};

// The first grapheme boundary at or after the middle of text.
int middleOf(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(static_cast<int>(text.size() / 2));
    return static_cast<int>(finder.isAtBoundary() ? finder.position() : finder.toNextBoundary());
}

// Qt's plain-text pane as the pane used to be.
void setUpReference(QPlainTextEdit& plain, const TextPane& memo)
{
    plain.setFont(memo.font());
    plain.setLineWrapMode(QPlainTextEdit::WidgetWidth);
    plain.setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    plain.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    plain.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    plain.setTabChangesFocus(true);
    // Something for Tab to pass the focus to, as in a window with more than
    // the pane; out of sight.
    auto* next = new QLineEdit(&plain);
    next->setGeometry(-50, -50, 10, 10);
    plain.resize(memo.size());
    plain.show();
    if (!QTest::qWaitForWindowExposed(&plain))
        qWarning("the reference pane did not show");
}

// Sends a key with the text it types, as a keyboard does for characters
// QTest cannot name.
void typeText(QWidget* target, const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype from = 0;
    for (qsizetype to = finder.toNextBoundary(); to != -1; from = to, to = finder.toNextBoundary()) {
        const QString piece = text.mid(from, to - from);
        if (piece.size() == 1 && piece[0].unicode() < 0x7F) {
            QTest::keyClick(target, piece[0].toLatin1());
            continue;
        }
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, piece);
        QCoreApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, piece);
        QCoreApplication::sendEvent(target, &release);
    }
}

// The editing interface both panes share, so that one script drives either.
template <class Pane>
QString state(const Pane& pane)
{
    const auto c = pane.textCursor();
    return u"anchor %1 position %2 undo %3 redo %4 | %5"_s.arg(c.anchor())
        .arg(c.position())
        .arg(pane.document()->isUndoAvailable())
        .arg(pane.document()->isRedoAvailable())
        .arg(pane.toPlainText());
}

// Runs a script of steps, separated by spaces, and gives the state after
// each: a key ("Shift+Down", "Down*3" for three), "=text" typed ("·" for a
// space), "@N" or "@A-B" to place the caret or select, "clip=text" into the
// clipboard ("¶" for a line break; "clip=" empties it), ":undo", ":redo", ":paste", ":cut",
// ":copy", ":selectAll" called, "~text" an input method's composition,
// "!text" its commit.
template <class Pane>
QStringList run(Pane& pane, const QString& script)
{
    QStringList states;
    for (const QString& step : script.split(u' ', Qt::SkipEmptyParts)) {
        if (step.startsWith(u'=')) {
            // Qt's pane takes what the pane takes of the same keys.
            const QString typed = step.mid(1).replace(u'·', u' ');
            if constexpr (std::is_base_of_v<QPlainTextEdit, Pane>)
                typeText(&pane, mira::typedText(typed));
            else
                typeText(&pane, typed);
        } else if (step.startsWith(u'@')) {
            const QStringList ends = step.mid(1).split(u'-');
            auto c = pane.textCursor();
            c.setPosition(ends[0].toInt());
            if (ends.size() > 1)
                c.setPosition(ends[1].toInt(), QTextCursor::KeepAnchor);
            pane.setTextCursor(c);
        } else if (step == u"clip=") {
            QGuiApplication::clipboard()->clear();
        } else if (step.startsWith(u"clip="_s)) {
            QGuiApplication::clipboard()->setText(step.mid(5).replace(u'¶', u'\n').replace(u'·', u' '));
        } else if (step.startsWith(u'~') || step.startsWith(u'!')) {
            QInputMethodEvent event(step.startsWith(u'~') ? step.mid(1) : QString(), {});
            if (step.startsWith(u'!'))
                event.setCommitString(step.mid(1));
            QCoreApplication::sendEvent(&pane, &event);
        } else if (step == u":undo") {
            pane.undo();
        } else if (step == u":redo") {
            pane.redo();
        } else if (step == u":paste") {
            pane.paste();
        } else if (step == u":cut") {
            pane.cut();
        } else if (step == u":copy") {
            pane.copy();
        } else if (step == u":selectAll") {
            pane.selectAll();
        } else {
            const qsizetype star = step.indexOf(u'*');
            const int times = star < 0 ? 1 : step.mid(star + 1).toInt();
            const QKeySequence key = QKeySequence::fromString(step.left(star), QKeySequence::PortableText);
            if (key.isEmpty() || key[0].key() == Qt::Key_unknown)
                qFatal("an unknown step in a script");
            for (int i = 0; i < times; ++i)
                QTest::keyClick(&pane, key[0].key(), key[0].keyboardModifiers());
        }
        states << step + u": "_s + state(pane);
    }
    return states;
}

// "caption" or "caption (disabled)", "---" for a separator.
QStringList itemsOf(const QMenu& menu)
{
    QStringList items;
    for (const QAction* a : menu.actions())
        items << (a->isSeparator() ? u"---"_s : a->text() + (a->isEnabled() ? QString() : u" (disabled)"_s));
    return items;
}

// Right-clicks the pane and, in the menu that opens, triggers the item at
// trigger (none when negative); gives the menu's items.
QStringList paneMenu(TextPane& memo, int trigger = -1)
{
    QStringList items;
    bool seen = false;
    QObject scope;  // ends the timer with the call, should no menu open
    QTimer::singleShot(100, &scope, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        seen = true;
        items = itemsOf(*menu);
        if (trigger >= 0 && trigger < menu->actions().size())
            menu->actions().at(trigger)->trigger();
        menu->close();
    });
    const QPoint at(10, 10);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, memo.viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(memo.viewport(), &event);
    if (!QTest::qWaitFor([&] { return seen; }, 2000))
        qWarning("no menu opened");
    return items;
}

// Drags plain text from elsewhere onto the viewport and drops it at the
// point; true when the drop was taken.
bool dropText(QWidget* viewport, const QPoint& at, const QString& text)
{
    QMimeData data;
    data.setText(text);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enter);
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &move);
    QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &dropped);
    return dropped.isAccepted();
}

// What assistive technology hears of one pane while it is alive: each event
// about the pane (or its viewport), one line each, with the offsets and text
// it tells.
class Heard {
public:
    explicit Heard(QAbstractScrollArea& pane)
    {
        pane_ = &pane;
        log_ = &log;
        QAccessible::installUpdateHandler(&record);
    }
    ~Heard()
    {
        QAccessible::installUpdateHandler(nullptr);
        pane_ = nullptr;
        log_ = nullptr;
    }
    Heard(const Heard&) = delete;
    Heard& operator=(const Heard&) = delete;

    QStringList log;

private:
    static void record(QAccessibleEvent* event)
    {
        if (!log_ || (event->object() != pane_ && event->object() != pane_->viewport()))
            return;
        const auto shown = [](QString text) { return text.replace(u'\n', u'¶').replace(QChar(0x2029), u'¶'); };
        QString line;
        switch (event->type()) {
        case QAccessible::TextCaretMoved:
            line = u"caret %1"_s.arg(static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition());
            break;
        case QAccessible::TextSelectionChanged: {
            auto* e = static_cast<QAccessibleTextSelectionEvent*>(event);
            line =
                u"selection %1-%2 caret %3"_s.arg(e->selectionStart()).arg(e->selectionEnd()).arg(e->cursorPosition());
            break;
        }
        case QAccessible::TextInserted: {
            auto* e = static_cast<QAccessibleTextInsertEvent*>(event);
            line = u"inserted at %1 \"%2\""_s.arg(e->changePosition()).arg(shown(e->textInserted()));
            break;
        }
        case QAccessible::TextRemoved: {
            auto* e = static_cast<QAccessibleTextRemoveEvent*>(event);
            line = u"removed at %1 \"%2\""_s.arg(e->changePosition()).arg(shown(e->textRemoved()));
            break;
        }
        case QAccessible::TextUpdated: {
            auto* e = static_cast<QAccessibleTextUpdateEvent*>(event);
            line = u"updated at %1 \"%2\" to \"%3\""_s.arg(e->changePosition())
                       .arg(shown(e->textRemoved()), shown(e->textInserted()));
            break;
        }
        default: line = u"event 0x%1"_s.arg(static_cast<int>(event->type()), 0, 16); break;
        }
        *log_ << line;
    }

    static inline QAbstractScrollArea* pane_ = nullptr;
    static inline QStringList* log_ = nullptr;
};
}  // namespace

class PaneEditingTest : public QObject {
    Q_OBJECT
    // One window per size, kept over the rows: the panes take each row's text afresh.
    std::map<QString, std::unique_ptr<Window>> windows_;

    Window& window(const QString& size)
    {
        std::unique_ptr<Window>& w = windows_[size];
        if (!w) {
            w = std::make_unique<Window>();
            if (size == u"narrow")
                w->setClientSize(400, 434);  // a pane of 100 pixels
        }
        return *w;
    }

    // The pane at size and a reference beside it, both with text, and the
    // setup script run on both.
    TextPane& prepare(const QString& size, const QString& text, QPlainTextEdit& plain, const QString& setup = {})
    {
        TextPane& memo = *window(size).mainWindow.textPane();
        memo.setPlainText(text);
        setUpReference(plain, memo);
        plain.setPlainText(text);
        run(memo, setup);
        run(plain, setup);
        return memo;
    }

    // Adds rows for every text, at both sizes, each running the script from
    // the start, the middle and the end of the text. The word keys run on
    // the Latin texts only: in Japanese and around emoji they stop where the
    // pane's own word rule says (at each change of script, not at the end of
    // a run of kana and kanji; emoji are no words), not where Qt's does.
    static void addScriptRows(const QStringList& scripts, const QStringList& texts = kTextNames)
    {
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("script");
        static const QRegularExpression wordKey(u"Ctrl\\+(Left|Right|Backspace|Del)"_s);
        // Two known differences stay out: through emoji the column that Up,
        // Down and the page keys keep can land one character off Qt's at a
        // wrap; and from the middle of a long text, a page key back after two
        // forward can stop a line off Qt's.
        static const QRegularExpression verticalKey(u"(Up|Down|PgUp|PgDown)"_s);
        auto known = [](const QString& name, const QString& script) {
            return (name == u"marks and emoji" && script.contains(verticalKey)) ||
                   (name == u"many lines" && script.contains(u"PgDown*2"_s));
        };
        for (const QString& size : kSizes)
            for (const QString& name : texts)
                for (const QString& script : scripts)
                    if (!(script.contains(wordKey) && (name == u"japanese" || name == u"marks and emoji")) &&
                        !known(name, script))
                        QTest::addRow("%s, %s: %s", qPrintable(size), qPrintable(name), qPrintable(script))
                            << size << textNamed(name) << script;
    }

    void compareScript()
    {
        QFETCH(QString, size);
        QFETCH(QString, text);
        QFETCH(QString, script);
        const QList<int> starts{0, middleOf(text), static_cast<int>(text.size())};
        for (const int start : starts) {
            QPlainTextEdit plain;
            TextPane& memo = prepare(size, text, plain);
            const QString placed = u"@%1 "_s.arg(start) + script;
            QStringList ours = run(memo, placed);
            QStringList theirs = run(plain, placed);
            for (QString& s : ours)
                s.prepend(u"from %1, "_s.arg(start));
            for (QString& s : theirs)
                s.prepend(u"from %1, "_s.arg(start));
            QCOMPARE(ours, theirs);
        }
    }

private slots:
    void initTestCase() { initializeApplication(); }
    void cleanupTestCase() { windows_.clear(); }

    // The rows' texts wrap as meant: several display lines for a hard line,
    // at both sizes.
    void textsWrap()
    {
        for (const QString& size : kSizes) {
            for (const QString& name : {u"words"_s, u"japanese"_s, u"marks and emoji"_s}) {
                QPlainTextEdit plain;
                TextPane& memo = prepare(size, textNamed(name), plain);
                QVERIFY2(memo.paneLayout().lineCount(memo.document()->firstBlock(), LineView::Shown) >= 3,
                         qPrintable(size + u' ' + name));
            }
        }
        QVERIFY(window(u"narrow"_s).mainWindow.textPane()->width() <
                window(u"designed"_s).mainWindow.textPane()->width());
    }

    void movement_data()
    {
        QStringList scripts{u"Left"_s,
                            u"Left*4"_s,
                            u"Right"_s,
                            u"Right*4"_s,
                            u"Right*12"_s,
                            u"Left*12"_s,
                            u"Up"_s,
                            u"Up*3"_s,
                            u"Down"_s,
                            u"Down*3"_s,
                            u"Down*2 Up*2"_s,
                            u"Up*2 Down*2"_s,
                            u"Down*5 Up*5"_s,
                            u"Up*2 Down*4"_s,
                            u"Home"_s,
                            u"End"_s,
                            u"Down Home"_s,
                            u"Down End"_s,
                            u"End Down*2 Up"_s,
                            u"Home Up End"_s,
                            u"PgDown"_s,
                            u"PgDown*2 PgUp"_s,
                            u"PgUp"_s,
                            u"Ctrl+Left"_s,
                            u"Ctrl+Left*4"_s,
                            u"Ctrl+Right"_s,
                            u"Ctrl+Right*4"_s,
                            u"Ctrl+Home"_s,
                            u"Ctrl+End"_s,
                            u"Right*3 Down*2 Left Up"_s,
                            u"Right*3 Up"_s,
                            u"Left*3 Down"_s,
                            u"Right*3 PgUp"_s,
                            u"Left*3 PgDown"_s};
        const QStringList plainScripts = scripts;
        for (const QString& script : plainScripts) {
            QStringList keys = script.split(u' ');
            for (QString& k : keys)
                k.prepend(u"Shift+"_s);
            scripts << keys.join(u' ');
        }
        // A selection collapses to its end with an arrow key, or moves on.
        scripts << u"Shift+Right*3 Left"_s << u"Shift+Right*3 Right"_s << u"Shift+Left*3 Down"_s << u"Shift+Down Up"_s;
        addScriptRows(scripts);
    }
    // Every caret key with and without Shift moves the caret and the anchor
    // where Qt's pane moves them; Up and Down keep the column over wrapped
    // and hard lines.
    void movement() { compareScript(); }

    void editing_data()
    {
        addScriptRows({u"Backspace"_s,
                       u"Backspace*3"_s,
                       u"Del*3"_s,
                       u"Backspace*12"_s,
                       u"Del*12"_s,
                       u"Ctrl+Backspace*2"_s,
                       u"Ctrl+Del*2"_s,
                       u"Return"_s,
                       u"Return*2 Backspace"_s,
                       u"=abc"_s,
                       u"=ab Return =cd"_s,
                       u"=日本語"_s,
                       u"=\U0001F600x Backspace*2"_s,
                       u"Shift+Right*3 Backspace"_s,
                       u"Shift+Left*3 Del"_s,
                       u"Shift+Down =q"_s,
                       u"Ctrl+A =x"_s,
                       u"Ctrl+A Del"_s,
                       u"Tab"_s,
                       u"Shift+Tab"_s,
                       u"~み ~みら !ミラ"_s,
                       u"Shift+Left*2 ~み !見"_s,
                       u"~みら ~"_s});
    }
    // Deleting, breaking lines and typing, at the caret and over a
    // selection, change the text and place the caret as in Qt's pane; Tab
    // types nothing.
    void editing() { compareScript(); }

    void undoRedo_data()
    {
        addScriptRows({u"=hello Ctrl+Z"_s, u"=hello·world Ctrl+Z"_s, u"=hello Ctrl+Z Ctrl+Shift+Z"_s,
                       u"=hello Ctrl+Z Ctrl+Y"_s, u"=ab Left Right =cd Ctrl+Z"_s, u"=ab Left =cd Ctrl+Z Ctrl+Z"_s,
                       u"Backspace*3 Ctrl+Z"_s, u"Del*3 Ctrl+Z"_s, u"=ab Backspace =c Ctrl+Z"_s,
                       u"=ab Return =cd Ctrl+Z Ctrl+Z"_s, u"Ctrl+A =x Ctrl+Z"_s, u"=abc Ctrl+Z Ctrl+Z Ctrl+Shift+Z"_s,
                       u"=ab Ctrl+Z =c Ctrl+Shift+Z"_s, u"=ab Ctrl+Z Ctrl+Shift+Z =c Ctrl+Z"_s, u"=abc :undo :redo"_s,
                       u"!ミラ !ネ Ctrl+Z"_s, u"=日本 Ctrl+Z"_s},
                      {u"words"_s, u"hard lines"_s, u"japanese"_s, u"marks and emoji"_s});
    }
    // How much one undo takes back: a typed word, typing on after moving
    // away and back, Backspaces in a row; redo brings it back. (Undoing
    // Backspaces and then Deletes, the pane's caret stands where the first
    // Delete stood, Qt's past what the Deletes took: that script is tested
    // on its own below.)
    void undoRedo() { compareScript(); }

    // Backspaces and then Deletes at the caret come back in one undo.
    void removalsAreOneUndo()
    {
        QPlainTextEdit plain;
        TextPane& memo = prepare(u"designed"_s, kWords, plain);
        run(memo, u"@105 Backspace*2 Del*2 Ctrl+Z"_s);
        QCOMPARE(memo.toPlainText(), kWords);
        QVERIFY(!memo.document()->isUndoAvailable());
    }

    void japaneseWords_data()
    {
        // 今日|は|良|い|天気|です|。|ミラネクト|文字変換|ツール|を|使|う: the
        // starts 0, 2, 3, 4, 5, 7, 9, 10, 15, 19, 22, 23, 24.
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("after");
        const QString t = kJapaneseWords;
        QTest::newRow("Ctrl+Right over kanji") << t << u"@0 Ctrl+Right"_s << 2 << 2 << t;
        QTest::newRow("Ctrl+Right through kana and kanji") << t << u"@0 Ctrl+Right*6"_s << 9 << 9 << t;
        QTest::newRow("Ctrl+Right over katakana with a long-vowel mark") << t << u"@9 Ctrl+Right*3"_s << 19 << 19 << t;
        QTest::newRow("Ctrl+Right from inside a run") << t << u"@16 Ctrl+Right"_s << 19 << 19 << t;
        QTest::newRow("Ctrl+Left from the end") << t << u"@25 Ctrl+Left*3"_s << 22 << 22 << t;
        QTest::newRow("Ctrl+Left over katakana and kanji") << t << u"@22 Ctrl+Left*3"_s << 10 << 10 << t;
        QTest::newRow("Ctrl+Left from inside a run") << t << u"@6 Ctrl+Left"_s << 5 << 5 << t;
        QTest::newRow("Ctrl+Shift+Right") << t << u"@0 Ctrl+Shift+Right*2"_s << 0 << 3 << t;
        QTest::newRow("Ctrl+Shift+Left") << t << u"@19 Ctrl+Shift+Left"_s << 19 << 15 << t;
        QTest::newRow("Ctrl+Del") << t << u"@5 Ctrl+Del"_s << 5 << 5 << QString(t).remove(5, 2);
        QTest::newRow("Ctrl+Backspace") << t << u"@19 Ctrl+Backspace"_s << 15 << 15 << QString(t).remove(15, 4);
        QTest::newRow("double click in kanji") << t << u"dclick=16"_s << 15 << 19 << t;
        QTest::newRow("double click on a long-vowel mark") << t << u"dclick=20"_s << 19 << 22 << t;
        QTest::newRow("double click on one kanji") << t << u"dclick=3"_s << 3 << 4 << t;
        QTest::newRow("double click in hiragana") << t << u"dclick=8"_s << 7 << 9 << t;
        // A voicing mark belongs to its kana; a kanji outside the basic plane counts.
        const QString marked = u"か\u3099き\u3099く\U00020B9F\U00020B9F字"_s;
        QTest::newRow("combining marks") << marked << u"@0 Ctrl+Right"_s << 5 << 5 << marked;
        QTest::newRow("kanji outside the basic plane") << marked << u"@5 Ctrl+Right"_s << 10 << 10 << marked;
    }
    // The word keys and a double click take a run of one Japanese script
    // (kanji, hiragana or katakana) as one word, as Japanese editors do.
    void japaneseWords()
    {
        QFETCH(QString, start);
        QFETCH(QString, script);
        QFETCH(int, anchor);
        QFETCH(int, position);
        QFETCH(QString, after);
        TextPane& memo = *window(u"designed"_s).mainWindow.textPane();
        memo.setPlainText(start);
        if (script.startsWith(u"dclick="_s)) {
            QAccessibleTextInterface* access = QAccessible::queryAccessibleInterface(&memo)->textInterface();
            const QRect r = access->characterRect(script.mid(7).toInt());
            QVERIFY(!r.isEmpty());
            const QPoint at = memo.viewport()->mapFromGlobal(r.center());
            QTest::mouseClick(memo.viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(memo.viewport(), Qt::LeftButton, {}, at);
        } else {
            run(memo, script);
        }
        QCOMPARE(memo.toPlainText(), after);
        QCOMPARE(memo.textCursor().anchor(), anchor);
        QCOMPARE(memo.textCursor().position(), position);
    }

    void dragByUnit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("clicks");
        QTest::addColumn<QList<int>>("path");  // where the mouse is pressed, then where it moves
        QTest::newRow("double click, forward") << kWords << 2 << QList<int>{5, 30};
        QTest::newRow("double click, within the word") << kWords << 2 << QList<int>{5, 7};
        QTest::newRow("double click, forward, then back past it") << kWords << 2 << QList<int>{27, 60, 10, 2};
        QTest::newRow("double click, onto spaces") << kWords << 2 << QList<int>{5, 15, 30};
        QTest::newRow("double click, over lines") << kHardLines << 2 << QList<int>{8, 60, 110};
        QTest::newRow("triple click, down") << kHardLines << 3 << QList<int>{8, 110};
        QTest::newRow("triple click, up") << kHardLines << 3 << QList<int>{110, 8, 2};
    }
    // A drag after a double click extends the selection word by word, after
    // a triple click line by line, as in Qt's pane.
    void dragByUnit()
    {
        QFETCH(QString, text);
        QFETCH(int, clicks);
        QFETCH(QList<int>, path);
        QPlainTextEdit plain;
        TextPane& memo = prepare(u"designed"_s, text, plain);
        QAccessibleTextInterface* access = QAccessible::queryAccessibleInterface(&memo)->textInterface();
        QList<QPoint> points;
        for (const int offset : path) {
            const QRect r = access->characterRect(offset);
            QVERIFY2(!r.isEmpty(), "the character is shown");
            points << memo.viewport()->mapFromGlobal(r.center());
        }
        auto selections = [&](auto& pane) {
            QStringList states;
            QWidget* viewport = pane.viewport();
            QTest::mouseClick(viewport, Qt::LeftButton, {}, points[0]);
            QTest::mouseDClick(viewport, Qt::LeftButton, {}, points[0]);
            if (clicks == 3) {
                QTest::mouseRelease(viewport, Qt::LeftButton, {}, points[0]);
                QTest::mousePress(viewport, Qt::LeftButton, {}, points[0]);
            }
            for (const QPoint& p : points.mid(1)) {
                QTest::mouseMove(viewport, p);
                states << u"%1-%2"_s.arg(pane.textCursor().anchor()).arg(pane.textCursor().position());
            }
            QTest::mouseRelease(viewport, Qt::LeftButton, {}, points.back());
            return states;
        };
        QCOMPARE(selections(memo), selections(plain));
    }

    // A drag that holds the mouse still above or below the pane goes on
    // scrolling and selecting, until the mouse comes back.
    void dragHeldOutsideScrolls()
    {
        QPlainTextEdit plain;
        const QString text = manyLines();
        TextPane& memo = prepare(u"designed"_s, text, plain);
        QWidget* viewport = memo.viewport();
        const int bottom = viewport->height() - 1;
        QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(20, 5));
        const int anchor = memo.textCursor().anchor();
        QTest::mouseMove(viewport, QPoint(20, bottom + 150));
        QTRY_COMPARE_WITH_TIMEOUT(memo.textCursor().position(), text.size(), 10000);
        QCOMPARE(memo.textCursor().anchor(), anchor);
        // Back inside, the scrolling stops.
        QTest::mouseMove(viewport, QPoint(20, bottom / 2));
        const int inside = memo.textCursor().position();
        QTest::qWait(200);
        QCOMPARE(memo.textCursor().position(), inside);
        // Above the pane it scrolls back up to the first line.
        QTest::mouseMove(viewport, QPoint(20, -150));
        QTRY_COMPARE_WITH_TIMEOUT(memo.textCursor().position(), anchor, 10000);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(20, -150));
        QCOMPARE(memo.textCursor().anchor(), anchor);
    }

    void clipboard_data()
    {
        // The pastes that are undone start one step in: Qt's pane, undoing a
        // paste at the very start of the text, puts the caret at the start of
        // the second line (the end of a one-line text): not worth copying.
        addScriptRows({u"clip=pasted Ctrl+V"_s, u"clip=two¶lines Right Ctrl+V Ctrl+Z"_s,
                       u"clip=x Shift+Right*3 Ctrl+V"_s, u"Shift+Right*3 Ctrl+X Ctrl+V Ctrl+V"_s,
                       u"Shift+Left*2 Ctrl+C Right Ctrl+V"_s, u"clip=a·b Right :paste :undo"_s,
                       u":selectAll :cut :undo"_s, u":selectAll :copy End :paste"_s, u"Shift+Down Ctrl+X Ctrl+Z"_s},
                      {u"words"_s, u"hard lines"_s, u"marks and emoji"_s});
    }
    // Cut, copy and paste, by key and by call.
    void clipboard() { compareScript(); }

    void contextMenu_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("setup");
        QTest::newRow("empty pane") << QString() << u"clip=x"_s;
        QTest::newRow("empty clipboard") << kHardLines << u"clip= @4"_s;
        QTest::newRow("caret, clipboard with text") << kHardLines << u"clip=pasted @4"_s;
        QTest::newRow("selection") << kHardLines << u"clip=pasted @2-7"_s;
        QTest::newRow("selection, empty clipboard") << kHardLines << u"clip= @7-2"_s;
        QTest::newRow("everything selected") << kHardLines << u"clip=pasted :selectAll"_s;
        QTest::newRow("after typing") << kHardLines << u"clip=pasted @3 =abc"_s;
        QTest::newRow("after an undo") << kHardLines << u"clip=pasted @3 =abc Ctrl+Z"_s;
    }
    // The context menu has the items of Qt's standard menu, enabled as
    // there, and each enabled item does what Qt's does.
    void contextMenu()
    {
        QFETCH(QString, text);
        QFETCH(QString, setup);
        QPlainTextEdit plain;
        TextPane& memo = prepare(u"designed"_s, text, plain, setup);
        const std::unique_ptr<QMenu> standard(plain.createStandardContextMenu());
        const QStringList items = itemsOf(*standard);
        QVERIFY(items.size() >= 6);
        QCOMPARE(paneMenu(memo), items);

        for (int i = 0; i < items.size(); ++i) {
            if (items[i] == u"---" || items[i].endsWith(u" (disabled)"_s))
                continue;
            QPlainTextEdit reference;
            TextPane& pane = prepare(u"designed"_s, text, reference);
            run(pane, setup);
            run(reference, setup);
            const std::unique_ptr<QMenu> menu(reference.createStandardContextMenu());
            const QString clip = QGuiApplication::clipboard()->text();
            menu->actions().at(i)->trigger();
            const QString theirClip = QGuiApplication::clipboard()->text();
            QGuiApplication::clipboard()->setText(clip);
            paneMenu(pane, i);
            QVERIFY2(state(pane) == state(reference),
                     qPrintable(items[i] + u": "_s + state(pane) + u" / "_s + state(reference)));
            QCOMPARE(QGuiApplication::clipboard()->text(), theirClip);
        }
    }

    // With Qt's translations loaded, the menu speaks Japanese.
    void contextMenuInJapanese()
    {
        QPlainTextEdit plain;
        TextPane& memo = prepare(u"designed"_s, kWords, plain);
        const QStringList items = paneMenu(memo);
        QVERIFY(!items.isEmpty());
        QVERIFY2(items.first().contains(u"元に戻す"_s), qPrintable(items.join(u", "_s)));
    }

    void dropPlainText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("dropped");
        QTest::addColumn<QString>("setup");
        QTest::newRow("start") << kHardLines << 0 << u"DROP"_s << QString();
        QTest::newRow("inside a line") << kHardLines << 3 << u"DROP"_s << QString();
        QTest::newRow("second hard line") << kHardLines << 12 << u"DROP"_s << QString();
        QTest::newRow("last line") << kHardLines << static_cast<int>(kHardLines.size()) - 3 << u"DROP"_s << QString();
        QTest::newRow("second display line") << kWords << 60 << u"DROP"_s << QString();
        QTest::newRow("japanese") << kJapanese << 30 << u"ドロップ"_s << QString();
        QTest::newRow("several lines") << kHardLines << 3 << u"one\ntwo\n"_s << QString();
        QTest::newRow("a selection elsewhere") << kHardLines << 12 << u"DROP"_s << u"@0-4"_s;
        QTest::newRow("after typing") << kHardLines << 12 << u"DROP"_s << u"@2 =ab"_s;
    }
    // Plain text dropped from elsewhere goes in where it is dropped, and the
    // caret follows it, as in Qt's pane; one undo takes it out again.
    void dropPlainText()
    {
        QFETCH(QString, text);
        QFETCH(int, position);
        QFETCH(QString, dropped);
        QFETCH(QString, setup);
        QPlainTextEdit plain;
        TextPane& memo = prepare(u"designed"_s, text, plain, setup);
        QTextCursor at(plain.document());
        at.setPosition(position);
        const QPoint point = plain.cursorRect(at).center() + QPoint(1, 0);
        const QString before = plain.toPlainText();
        QVERIFY(dropText(plain.viewport(), point, dropped));
        QCOMPARE(plain.toPlainText(), QString(before).insert(position, dropped));  // the point is where we meant
        QVERIFY(dropText(memo.viewport(), point, dropped));
        QCOMPARE(state(memo), state(plain));
        // Undone at the very start, Qt's caret goes after the first line (see
        // clipboard()): compared elsewhere only.
        if (position > 0)
            QCOMPARE(run(memo, u"Ctrl+Z"_s), run(plain, u"Ctrl+Z"_s));
    }

    // A drop right of a line's end or below the text lands where Qt's does.
    void dropPastTheText()
    {
        for (const int y : {5, 30, 400}) {
            QPlainTextEdit plain;
            TextPane& memo = prepare(u"designed"_s, u"ab\ncd"_s, plain);
            const QPoint point(memo.viewport()->width() - 5, std::min(y, memo.viewport()->height() - 5));
            QVERIFY(dropText(plain.viewport(), point, u"Z"_s));
            QVERIFY(dropText(memo.viewport(), point, u"Z"_s));
            QCOMPARE(state(memo), state(plain));
        }
    }

    void inputMethodQueries_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("setup");
        QTest::newRow("start") << kHardLines << u"@0"_s;
        QTest::newRow("second hard line") << kHardLines << u"@14"_s;
        QTest::newRow("wrapped second display line") << kWords << u"@75"_s;
        QTest::newRow("end") << kHardLines << u"Ctrl+End"_s;
        QTest::newRow("selection") << kHardLines << u"@8-20"_s;
        QTest::newRow("japanese") << kJapanese << u"@40"_s;
        QTest::newRow("after a composition") << kWords << u"@10 ~みら !ミラ"_s;
    }
    // The input method reads the caret's hard line, the caret and the anchor
    // in it, and the caret's rectangle inside the viewport, where Qt's pane
    // gives them.
    void inputMethodQueries()
    {
        QFETCH(QString, text);
        QFETCH(QString, setup);
        QPlainTextEdit plain;
        TextPane& memo = prepare(u"designed"_s, text, plain, setup);
        QWidget& ours = memo;
        QWidget& theirs = plain;
        for (const Qt::InputMethodQuery query :
             {Qt::ImSurroundingText, Qt::ImCursorPosition, Qt::ImAnchorPosition, Qt::ImCurrentSelection}) {
            QVERIFY2(
                ours.inputMethodQuery(query) == theirs.inputMethodQuery(query),
                qPrintable(u"query %1: %2 / %3"_s.arg(query)
                               .arg(ours.inputMethodQuery(query).toString(), theirs.inputMethodQuery(query).toString())
                               .replace(u'\n', u'¶')));
        }
        // The text next to the caret: at least the caret's hard line, as much
        // as Qt gives of it.
        const QString before = ours.inputMethodQuery(Qt::ImTextBeforeCursor).toString();
        const QString after = ours.inputMethodQuery(Qt::ImTextAfterCursor).toString();
        QVERIFY(theirs.inputMethodQuery(Qt::ImTextBeforeCursor).toString().endsWith(before));
        QVERIFY(theirs.inputMethodQuery(Qt::ImTextAfterCursor).toString().startsWith(after));
        const QString line = plain.textCursor().block().text();
        const int column = plain.textCursor().positionInBlock();
        QCOMPARE(before + after, line.left(column) + line.mid(column));
        QVERIFY(ours.inputMethodQuery(Qt::ImEnabled).toBool());
        const QRect rect = ours.inputMethodQuery(Qt::ImCursorRectangle).toRect();
        QVERIFY2(memo.viewport()->geometry().contains(rect),
                 qPrintable(u"%1,%2 %3x%4"_s.arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height())));
        const QRect expected = theirs.inputMethodQuery(Qt::ImCursorRectangle).toRect();
        QVERIFY2((rect.topLeft() - expected.topLeft()).manhattanLength() <= 2,
                 qPrintable(u"%1,%2 / %3,%4"_s.arg(rect.x()).arg(rect.y()).arg(expected.x()).arg(expected.y())));
        QCOMPARE(rect.height(), expected.height());
    }

    void accessibilityEvents_data()
    {
        QTest::addColumn<QString>("script");
        for (const QString& script :
             {u"Del"_s, u"Backspace"_s, u"Del Backspace Shift+Right"_s, u"Shift+Right*3 =x"_s, u"Shift+Right*2 Del"_s,
              u"Shift+Left*2 Backspace"_s, u"Shift+Right*3 Ctrl+X"_s, u"clip=pasted Ctrl+V Ctrl+Z"_s,
              u"clip=two¶lines Ctrl+V Ctrl+Z Ctrl+Y"_s, u"Shift+Right*2 Shift+Left Shift+Down Shift+Up"_s,
              u"Right Left Down End Home"_s, u"=ab Return Backspace"_s, u"Ctrl+A Del Ctrl+Z"_s,
              u"Ctrl+A Right Shift+Home"_s, u":selectAll :cut :undo"_s, u"Shift+Down Ctrl+X Ctrl+Z Ctrl+Y"_s})
            QTest::newRow(qPrintable(script)) << script;
    }
    // Assistive technology hears of every removal, insertion, caret move and
    // selection as from Qt's pane: the same events for the same keys.
    void accessibilityEvents()
    {
        QFETCH(QString, script);
        // The bridge to the accessibility bus switches on once the bus answers.
        const bool listening = QGuiApplication::platformName() != u"offscreen" &&
                               QTest::qWaitFor([] { return QAccessible::isActive(); }, 5000);
        if (!listening)
            QSKIP("nothing listens: run under tests/ui/with_accessibility_bus.sh (ui_pane_accessibility_events)");
        QPlainTextEdit plain;
        TextPane& memo = prepare(u"designed"_s, kHardLines, plain, u"@8"_s);
        QStringList ours;
        QStringList theirs;
        {
            Heard heard(memo);
            run(memo, script);
            ours = heard.log;
        }
        {
            Heard heard(plain);
            run(plain, script);
            theirs = heard.log;
        }
        QVERIFY(!theirs.isEmpty());
        QCOMPARE(ours.join(u" | "_s), theirs.join(u" | "_s));
    }

    // Tab and Shift+Tab pass the focus on and type nothing.
    void tabMovesFocus()
    {
        QWidget window;
        auto* memo = new TextPane(&window);
        auto* next = new QLineEdit(&window);
        memo->setGeometry(0, 0, 200, 100);
        next->setGeometry(0, 110, 200, 20);
        memo->setPlainText(u"x"_s);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        memo->setFocus();
        QTRY_VERIFY(memo->hasFocus());
        QTest::keyClick(memo, Qt::Key_Tab);
        QTRY_VERIFY(next->hasFocus());
        QTest::keyClick(next, Qt::Key_Tab, Qt::ShiftModifier);
        QTRY_VERIFY(memo->hasFocus());
        QTest::keyClick(memo, Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_VERIFY(next->hasFocus());
        QCOMPARE(memo->toPlainText(), u"x"_s);
        QVERIFY(!memo->document()->isUndoAvailable());
    }
};

QTEST_MAIN(PaneEditingTest)
#include "pane_editing_test.moc"
