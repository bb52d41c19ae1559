/*
 * Builds the main window: a menu bar above a client widget that holds the drawing area on the left
 * and the text pane Memo1 on the right. The window's state is the cell width, the character and
 * background colours and tiles, and the checked menu items. Nearly every handler ends in N5Click,
 * which builds WorkBitmap from the pane's first lines with that state and shows it. The
 * constructor lays out the window before it sets created_, so resize events raised during
 * construction only place the client area. It then runs FormCreate, which resets the fills and
 * sizes the pane through FormResize.
 */
#include "ui/form1.h"

#include <QAction>
#include <QFile>
#include <QIcon>
#include <QMenuBar>
#include <QResizeEvent>

#include "raster/bmp_reader.h"
#include "raster/bmp_writer.h"
#include "render/build.h"
#include "ui/application.h"
#include "ui/drawing_area.h"
#include "ui/file_drop.h"
#include "ui/main_menu.h"
#include "ui/memo.h"

namespace mira {
namespace {

// Encodes the path with the file system's encoding, for the byte-string file functions of the
// readers and writers.
std::string localPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The four lines of the design, each ending in a line break; the last holds
// the seven special-symbol bytes.
constexpr const char* kInitialText =
    "Useable words lists\r\nabcdefghijklmnopqrstuvwxyz\r\n0123456789\r\n&\xD2=\xC4\xBB\xB5\xBC\r\n";

// The About box's text.
constexpr const char* kVersionText = "ミラネクト文字変換ツール　Ver 2.0　ミラネクト文字の仲間たちが作りました";

}  // namespace

TForm1::TForm1(Dialogs& dialogs, QWidget* parent) : QWidget(parent), dialogs_(dialogs)
{
    setWindowTitle(QStringLiteral("ミラネクト文字"));
    setWindowIcon(applicationIcon());

    client_ = new QWidget(this);
    drawingArea = new DrawingArea(client_);
    drawingArea->setObjectName(QStringLiteral("drawingArea"));
    Memo1 = new TMemo(client_);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    // The lines come before the change event is connected, so setting them
    // raises no Memo1Change.
    Memo1->setTextBytes(kInitialText);
    // Edits of the pane reach Memo1Change through guard, like the other handlers.
    connect(Memo1, &TMemo::Change, this, [this] { guard([this] { Memo1Change(); }); });
    // A file dropped on the pane or the drawing area loads as the file chosen
    // in the load command's dialog does.
    installFileDrop({Memo1->viewport(), drawingArea}, [this](const QString& path) {
        guard([this, &path] {
            Memo1->Lines.LoadFromFile(localPath(path), kMemoCapacityBytes);
            N5Click();
        });
    });

    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    buildMainMenu(*this);

    // No filter, so the open dialog lists every file; both picture dialogs show a preview.
    OpenDialog1 = {FileDialog::Kind::Open, QString(), false, 1, QString()};
    SavePictureDialog1 = {FileDialog::Kind::Save, QStringLiteral("ビットマップ (*.bmp)|*.bmp"), true, 1, QString()};
    OpenPictureDialog1 = {FileDialog::Kind::Open,
                          QStringLiteral("すべてのファイル (*.bmp)|*.bmp|ビットマップ (*.bmp)|*.bmp"), true, 1,
                          QString()};

    // The designed client area is 688 × 434, the outer window at (198, 211).
    const int menuHeight = MainMenu1->heightForWidth(688);
    // heightForWidth gives no positive height for a menu bar without height-for-width, so the size
    // hint supplies the menu's height and the client area keeps its 434 rows.
    resize(688, 434 + (menuHeight > 0 ? menuHeight : MainMenu1->sizeHint().height()));
    move(198, 211);
    placeClientArea();
    alignPane(240);
    Memo1->setFocus();

    // Set before FormCreate, so that from here on resizeEvent may run FormResize.
    created_ = true;
    guard([this] { FormCreate(); });
}

TForm1::~TForm1() { FormDestroy(); }

int TForm1::ClientWidth() const { return client_->width(); }
int TForm1::ClientHeight() const { return client_->height(); }

void TForm1::showException(const std::exception& e)
{
    dialogs_.showError(applicationTitle(), errorBoxText(QString::fromUtf8(e.what())), this);
}

void TForm1::placeClientArea()
{
    int menuHeight = MainMenu1->heightForWidth(width());
    if (menuHeight <= 0)
        menuHeight = MainMenu1->sizeHint().height();
    MainMenu1->setGeometry(0, 0, width(), menuHeight);
    // Clamped to zero when the window is shorter than the menu.
    client_->setGeometry(0, menuHeight, width(), std::max(0, height() - menuHeight));
}

void TForm1::alignPane(int memoWidth)
{
    const int w = ClientWidth();
    const int h = ClientHeight();
    // The pane hugs the right edge; the drawing area takes the rest, clamped to zero when the pane
    // is wider than the client area.
    Memo1->place(QRect(w - memoWidth, 0, memoWidth, h));
    drawingArea->setGeometry(0, 0, std::max(0, w - memoWidth), h);
}

void TForm1::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeClientArea();
    if (!created_)
        return;
    // Every change of the client size runs FormResize once; a resize event
    // that changes nothing (the first showing) does not.
    if (client_->size() == resizedTo_) {
        // The size matches the one FormResize last recorded, so only the menu and the pane are
        // placed again, at the pane's current width.
        alignPane(Memo1->width());
        return;
    }
    guard([this] { FormResize(); });
}

void TForm1::FormCreate()
{
    CellWidth = 16;
    WorkBitmap = Bitmap();
    CharColor = clBlack;
    BackColor = clWhite;
    CharBitmap = Bitmap();
    BackBitmap = Bitmap();
    FormResize();
}

void TForm1::FormResize()
{
    // Recorded so that resizeEvent can tell a real change of the client size.
    resizedTo_ = client_->size();
    // The pane's width follows the cell width: with a client width of 688, cell 16 gives 688 / 16
    // * 4 = 172, and cell 8 gives 688 / 8 * 4 = 344. Any other cell width keeps the current width.
    int memoWidth = Memo1->width();
    if (CellWidth == 16)
        memoWidth = (ClientWidth() / 16) * 4;
    else if (CellWidth == 8)
        memoWidth = (ClientWidth() / 8) * 4;
    alignPane(memoWidth);
    N5Click();
}

void TForm1::FormDestroy() {}

void TForm1::Memo1Change()
{
    // N8 is the checkable item that rebuilds the picture on every edit.
    if (N8->isChecked())
        N5Click();
}

void TForm1::N5Click()
{
    ++buildCount_;
    // Only the first kMaxBuildLines lines of the pane are built.
    const VectorLines lines(Memo1->Lines.first(kMaxBuildLines));
    BuildInput in;
    in.lines = &lines;
    in.ClientWidth = ClientWidth();
    in.ClientHeight = ClientHeight();
    in.MemoWidth = Memo1->width();
    in.CellWidth = CellWidth;
    // Each fill takes its colour, whether its picture item is checked, and its tile.
    in.charFill = {CharColor, c_bmp->isChecked(), &CharBitmap};
    in.backFill = {BackColor, b_bmp->isChecked(), &BackBitmap};
    build(WorkBitmap, in, renderContext_);
    drawingArea->showPicture(WorkBitmap);
}

void TForm1::N4Click() { close(); }

void TForm1::N1Click()
{
    // A cancelled dialog still rebuilds, as the other commands do.
    if (dialogs_.execute(OpenDialog1, this))
        loadTextFile(OpenDialog1.FileName);
    else
        N5Click();
}

void TForm1::loadTextFile(const QString& fileName)
{
    // Kept so that the open dialog starts from this file the next time.
    OpenDialog1.FileName = fileName;
    Memo1->Lines.LoadFromFile(localPath(fileName), kMemoCapacityBytes);
    N5Click();
}

void TForm1::N2Click()
{
    if (dialogs_.execute(SavePictureDialog1, this))
        SaveToFile(WorkBitmap, localPath(SavePictureDialog1.FileName));
    N5Click();
}

void TForm1::w_8Click()
{
    // The two width items act as a pair, and only one is checked at a time.
    w_16->setChecked(false);
    w_8->setChecked(true);
    CellWidth = 8;
    FormResize();
    N5Click();
}

void TForm1::w_16Click()
{
    w_8->setChecked(false);
    w_16->setChecked(true);
    CellWidth = 16;
    FormResize();
    N5Click();
}

void TForm1::chooseColor(QAction* colorItem, QAction* pictureItem, Color& color)
{
    // One colour dialog serves both fills, so it opens on the colour last confirmed for either of
    // them.
    if (dialogs_.execute(ColorDialog1, this)) {
        colorItem->setChecked(true);
        pictureItem->setChecked(false);
        color = ColorDialog1.Color;
    }
    N5Click();
}

void TForm1::choosePicture(QAction* colorItem, QAction* pictureItem, Bitmap& tile)
{
    if (dialogs_.execute(OpenPictureDialog1, this)) {
        // The marks change only once the picture has loaded, so a failed load
        // leaves the menu as it was.
        LoadFromFile(tile, localPath(OpenPictureDialog1.FileName));
        colorItem->setChecked(false);
        pictureItem->setChecked(true);
    }
    N5Click();
}

void TForm1::c_colorClick() { chooseColor(c_color, c_bmp, CharColor); }
void TForm1::b_colorClick() { chooseColor(b_color, b_bmp, BackColor); }
void TForm1::c_bmpClick() { choosePicture(c_color, c_bmp, CharBitmap); }
void TForm1::b_bmpClick() { choosePicture(b_color, b_bmp, BackBitmap); }

void TForm1::N8Click()
{
    // The item's mark is flipped here by the handler itself.
    N8->setChecked(!N8->isChecked());
    N5Click();
}

void TForm1::appendLine(const char* bytes)
{
    // Each appended line is rebuilt at once, whether or not N8 is checked.
    Memo1->Lines.Add(bytes);
    N5Click();
}

// These bytes are the same special-symbol bytes as the fourth line of the initial text.
void TForm1::List1Click() { appendLine("Special words list:&,\xD2,=,\xC4,\xBB,\xB5,\xBC"); }
void TForm1::N11Click() { appendLine("&"); }
void TForm1::N12Click() { appendLine("\xD2"); }
void TForm1::N13Click() { appendLine("="); }
void TForm1::N14Click() { appendLine("\xC4"); }
void TForm1::THE1Click() { appendLine("\xBB"); }
void TForm1::N15Click() { appendLine("\xB5"); }
void TForm1::N16Click() { appendLine("\xBC"); }

// A plain message box with one OK button.
void TForm1::About1Click() { dialogs_.showMessage(applicationTitle(), QString::fromUtf8(kVersionText), this); }

}  // namespace mira
