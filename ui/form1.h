#pragma once
// The main window TForm1: the menu, the drawing area, the text pane and the
// handlers of every event and command.

#include <QWidget>
#include <cstdint>

#include "raster/bitmap.h"
#include "render/render_context.h"
#include "ui/dialogs.h"

class QAction;
class QMenuBar;

namespace mira {

class DrawingArea;
class TMemo;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    // Loads the design, then runs FormCreate (which builds once).
    explicit TForm1(Dialogs& dialogs, QWidget* parent = nullptr);
    ~TForm1() override;

    int ClientWidth() const;
    int ClientHeight() const;

    // Runs a handler as the application's default handler would: an
    // exception that leaves it is shown in the error box, and the program
    // goes on.
    template <class F>
    void guard(F&& handler) noexcept
    {
        try {
            handler();
        } catch (const std::exception& e) {
            showException(e);
        }
    }

    // Builds started, failed ones included.
    int buildCount() const { return buildCount_; }

    void FormCreate();
    void FormResize();
    void FormDestroy();
    void Memo1Change();
    void N5Click();
    void N4Click();
    void N1Click();
    // The load command once its dialog has given fileName (a full path): the
    // dialog keeps the name, the pane loads the file, then the build runs; a
    // failed load throws before the build. `miranekuto FILE` starts with it.
    void loadTextFile(const QString& fileName);
    void N2Click();
    void w_8Click();
    void w_16Click();
    void c_colorClick();
    void c_bmpClick();
    void b_colorClick();
    void b_bmpClick();
    void N8Click();
    void List1Click();
    void N11Click();
    void N12Click();
    void N13Click();
    void N14Click();
    void THE1Click();
    void N15Click();
    void N16Click();
    void About1Click();

    // Render settings and images.
    std::int32_t CellWidth = 0;
    Color CharColor = clBlack;
    Color BackColor = clWhite;
    Bitmap WorkBitmap;
    Bitmap CharBitmap;
    Bitmap BackBitmap;

    // Components of the design.
    TMemo* Memo1 = nullptr;
    DrawingArea* drawingArea = nullptr;
    QMenuBar* MainMenu1 = nullptr;
    QAction *File1 = nullptr, *N1 = nullptr, *N2 = nullptr, *N3 = nullptr, *N4 = nullptr;
    QAction* N5 = nullptr;
    QAction *WordSize1 = nullptr, *w_8 = nullptr, *w_16 = nullptr;
    QAction *N9 = nullptr, *c_color = nullptr, *c_bmp = nullptr;
    QAction *N6 = nullptr, *b_color = nullptr, *b_bmp = nullptr;
    QAction *N10 = nullptr, *List1 = nullptr, *N17 = nullptr, *N11 = nullptr, *N12 = nullptr, *N13 = nullptr,
            *N14 = nullptr, *THE1 = nullptr, *N15 = nullptr, *N16 = nullptr;
    QAction *N7 = nullptr, *N8 = nullptr;
    QAction* About1 = nullptr;
    FileDialog OpenDialog1;
    FileDialog SavePictureDialog1;
    ColorDialog ColorDialog1;
    FileDialog OpenPictureDialog1;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showException(const std::exception& e);
    // Places the menu bar and the client area from the window's size.
    void placeClientArea();
    // Memo1 at the right edge, full height; the drawing area to its left.
    void alignPane(int memoWidth);
    void appendLine(const char* bytes);
    void chooseColor(QAction* colorItem, QAction* pictureItem, Color& color);
    void choosePicture(QAction* colorItem, QAction* pictureItem, Bitmap& tile);

    Dialogs& dialogs_;
    RenderContext renderContext_;  // the font, the atlases and their painted forms for every build
    QWidget* client_ = nullptr;
    bool created_ = false;
    QSize resizedTo_;
    int buildCount_ = 0;
};

// The program's one window.
inline TForm1* Form1 = nullptr;

}  // namespace mira
