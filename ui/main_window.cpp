// SPDX-License-Identifier: MIT
// The main window: its parts, their places, and the handler of every command.
#include "ui/main_window.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QMenuBar>
#include <QResizeEvent>
#include <QTimer>

#include <exception>

#include "raster/bmp_reader.h"
#include "render/build.h"
#include "render/picture_text.h"
#include "text/cp932.h"
#include "text/text_file.h"
#include "ui/application.h"
#include "ui/drawing_area.h"
#include "ui/file_drop.h"
#include "ui/main_menu.h"
#include "ui/pane_text.h"
#include "ui/text_pane.h"
#include "writers/bmp_writer.h"

namespace mira {
namespace {

std::string localPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// Replaces the pane's whole text with the file's, cut at its first zero
// byte, unless the file brings the present text; the caret at the start.
void loadInto(TextPane& pane, const QString& path)
{
    // The pane redraws once, when the load has ended, whether or not it failed.
    pane.setUpdatesEnabled(false);
    struct Redraw {
        TextPane& pane;
        ~Redraw() { pane.setUpdatesEnabled(true); }
    } redraw{pane};

    const std::string text = readTextFile(localPath(path), kPaneCapacityBytes);
    const std::string_view kept = cutAtZero(text);
    // A file with a zero byte never equals the text cut at it, so it always
    // replaces the pane's text; any other file only when it differs.
    if (kept.size() != text.size())
        pane.setTextBytes(kept);
    else if (!pane.loadTextBytes(kept))
        return;
    pane.moveCursor(QTextCursor::Start);
}

// The four lines of the design, each ending in a line break; the last holds
// the seven special-symbol bytes.
constexpr const char* kInitialText =
    "Useable words lists\r\nabcdefghijklmnopqrstuvwxyz\r\n0123456789\r\n&\xD2=\xC4\xBB\xB5\xBC\r\n";

constexpr const char* kVersionText = "ミラネクト文字変換ツール　Ver 2.0　ミラネクト文字の仲間たちが作りました";

}  // namespace

MainWindow::MainWindow(Dialogs& dialogs, QWidget* parent) : QWidget(parent), dialogs_(dialogs)
{
    setWindowTitle(QStringLiteral("ミラネクト文字"));
    setWindowIcon(applicationIcon());

    client_ = new QWidget(this);
    drawingArea_ = new DrawingArea(client_);
    drawingArea_->setObjectName(QStringLiteral("drawingArea"));
    textPane_ = new TextPane(client_);
    textPane_->setObjectName(QStringLiteral("Memo1"));
    textPane_->setAccessibleName(QStringLiteral("テキスト"));
    textPane_->setAccessibleDescription(QStringLiteral("ミラネクト文字で描くテキスト"));
    // The lines come before the change event is connected, so setting them
    // raises no rebuildIfLive.
    textPane_->setTextBytes(kInitialText);
    connect(textPane_, &TextPane::contentChanged, this, [this] { guard([this] { rebuildIfLive(); }); });
    // A file dropped on the pane or the drawing area loads as the file chosen
    // in the load command's dialog does.
    installFileDrop({textPane_->viewport(), drawingArea_}, [this](const QString& path) {
        guard([this, &path] {
            loadInto(*textPane_, path);
            buildNow();
        });
    });

    menuBar_ = new QMenuBar(this);
    menuBar_->setObjectName(QStringLiteral("MainMenu1"));
    buildMainMenu(*this);

    openTextDialog_ = {FileDialog::Kind::Open, QString(), false, 1, QString()};
    savePictureDialog_ = {FileDialog::Kind::Save, QStringLiteral("ビットマップ (*.bmp)|*.bmp"), true, 1, QString()};
    openPictureDialog_ = {FileDialog::Kind::Open,
                          QStringLiteral("すべてのファイル (*.bmp)|*.bmp|ビットマップ (*.bmp)|*.bmp"), true, 1,
                          QString()};

    // The designed client area is 688 × 434, the outer window at (198, 211).
    const int menuHeight = menuBar_->heightForWidth(688);
    resize(688, 434 + (menuHeight > 0 ? menuHeight : menuBar_->sizeHint().height()));
    move(198, 211);
    placeClientArea();
    alignPane(240);
    textPane_->setFocus();

    created_ = true;
    guard([this] { initialize(); });
}

MainWindow::~MainWindow() = default;

int MainWindow::clientWidth() const { return client_->width(); }
int MainWindow::clientHeight() const { return client_->height(); }

void MainWindow::showException(const std::exception& e)
{
    dialogs_.showError(applicationTitle(), errorBoxText(QString::fromUtf8(e.what())), this);
}

void MainWindow::placeClientArea()
{
    int menuHeight = menuBar_->heightForWidth(width());
    if (menuHeight <= 0)
        menuHeight = menuBar_->sizeHint().height();
    menuBar_->setGeometry(0, 0, width(), menuHeight);
    client_->setGeometry(0, menuHeight, width(), std::max(0, height() - menuHeight));
}

void MainWindow::alignPane(int paneWidth)
{
    const int w = clientWidth();
    const int h = clientHeight();
    textPane_->place(QRect(w - paneWidth, 0, paneWidth, h));
    drawingArea_->setGeometry(0, 0, std::max(0, w - paneWidth), h);
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeClientArea();
    if (!created_)
        return;
    // Every change of the client size runs fitToClientArea once; a resize event
    // that changes nothing (the first showing) does not.
    if (client_->size() == resizedTo_) {
        alignPane(textPane_->width());
        return;
    }
    guard([this] { fitToClientArea(); });
}

void MainWindow::initialize()
{
    cellWidth_ = 16;
    workBitmap_ = Bitmap();
    charColor_ = clBlack;
    backColor_ = clWhite;
    charTile_ = Bitmap();
    backTile_ = Bitmap();
    fitToClientArea();
}

void MainWindow::fitToClientArea()
{
    resizedTo_ = client_->size();
    int paneWidth = textPane_->width();
    if (cellWidth_ == 16)
        paneWidth = (clientWidth() / 16) * 4;
    else if (cellWidth_ == 8)
        paneWidth = (clientWidth() / 8) * 4;
    alignPane(paneWidth);
    buildNow();
}

void MainWindow::rebuildIfLive()
{
    if (liveRebuildAction_->isChecked())
        buildNow();
}

void MainWindow::buildNow()
{
    ++buildCount_;
    std::vector<std::string> shown = textPane_->displayLines.first(kMaxBuildLines);
    BuildInput in;
    in.lines = shown;
    in.width = drawingArea_->width();
    in.height = drawingArea_->height();
    in.cellWidth = cellWidth_;
    in.charFill = {charColor_, charPictureAction_->isChecked(), &charTile_};
    in.backFill = {backColor_, backPictureAction_->isChecked(), &backTile_};
    build(workBitmap_, in, renderContext_);
    drawingArea_->showPicture(workBitmap_, shownLines(in));  // a copy keeps only the text shown
}

void MainWindow::quit() { close(); }

void MainWindow::loadText()
{
    if (dialogs_.execute(openTextDialog_, this))
        loadTextFile(openTextDialog_.fileName);
    else
        buildNow();
}

void MainWindow::showWithFile(const QString& file)
{
    std::exception_ptr failed;
    if (!file.isEmpty()) {
        try {
            loadTextFile(QDir::cleanPath(QFileInfo(file).absoluteFilePath()));
        } catch (const std::exception&) {
            failed = std::current_exception();
        }
    }
    show();
    if (failed)
        QTimer::singleShot(0, this, [this, failed] { guard([&] { std::rethrow_exception(failed); }); });
}

void MainWindow::loadTextFile(const QString& fileName)
{
    openTextDialog_.fileName = fileName;
    loadInto(*textPane_, fileName);
    buildNow();
}

void MainWindow::savePicture()
{
    if (dialogs_.execute(savePictureDialog_, this))
        saveBmpFile(workBitmap_, localPath(savePictureDialog_.fileName));
    buildNow();
}

void MainWindow::useNarrowCells()
{
    wideCellsAction_->setChecked(false);
    narrowCellsAction_->setChecked(true);
    cellWidth_ = 8;
    fitToClientArea();
    buildNow();
}

void MainWindow::useWideCells()
{
    narrowCellsAction_->setChecked(false);
    wideCellsAction_->setChecked(true);
    cellWidth_ = 16;
    fitToClientArea();
    buildNow();
}

void MainWindow::chooseColor(QAction* colorItem, QAction* pictureItem, Color& color)
{
    if (dialogs_.execute(colorDialog_, this)) {
        colorItem->setChecked(true);
        pictureItem->setChecked(false);
        color = colorDialog_.color;
    }
    buildNow();
}

void MainWindow::choosePicture(QAction* colorItem, QAction* pictureItem, Bitmap& tile)
{
    if (dialogs_.execute(openPictureDialog_, this)) {
        // The marks change only once the picture has loaded, so a failed load
        // leaves the menu as it was.
        loadBmpInto(tile, localPath(openPictureDialog_.fileName));
        colorItem->setChecked(false);
        pictureItem->setChecked(true);
    }
    buildNow();
}

void MainWindow::chooseCharColor() { chooseColor(charColorAction_, charPictureAction_, charColor_); }
void MainWindow::chooseBackColor() { chooseColor(backColorAction_, backPictureAction_, backColor_); }
void MainWindow::chooseCharPicture() { choosePicture(charColorAction_, charPictureAction_, charTile_); }
void MainWindow::chooseBackPicture() { choosePicture(backColorAction_, backPictureAction_, backTile_); }

void MainWindow::toggleLiveRebuild()
{
    liveRebuildAction_->setChecked(!liveRebuildAction_->isChecked());
    buildNow();
}

void MainWindow::appendLine(const char* bytes)
{
    textPane_->appendLine(paneText(bytes));
    buildNow();
}

void MainWindow::appendSymbolList() { appendLine("Special words list:&,\xD2,=,\xC4,\xBB,\xB5,\xBC"); }
void MainWindow::appendAmpersand() { appendLine("&"); }
void MainWindow::appendInfinity() { appendLine("\xD2"); }
void MainWindow::appendEquals() { appendLine("="); }
void MainWindow::appendDegree() { appendLine("\xC4"); }
void MainWindow::appendTheSymbol() { appendLine("\xBB"); }
void MainWindow::appendEndStar() { appendLine("\xB5"); }
void MainWindow::appendMiranektoSymbol() { appendLine("\xBC"); }

void MainWindow::showAbout() { dialogs_.showMessage(applicationTitle(), QString::fromUtf8(kVersionText), this); }

QAction* MainWindow::action(const char* objectName) const { return findChild<QAction*>(QLatin1StringView(objectName)); }

}  // namespace mira
