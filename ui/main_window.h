// SPDX-License-Identifier: MIT
#pragma once
// The main window MainWindow: the menu, the drawing area, the text pane and the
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
class TextPane;

class MainWindow : public QWidget {
    Q_OBJECT
public:
    // Loads the design, then runs initialize (which builds once).
    explicit MainWindow(Dialogs& dialogs, QWidget* parent = nullptr);
    ~MainWindow() override;

    int clientWidth() const;
    int clientHeight() const;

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

    void initialize();
    void fitToClientArea();
    void rebuildIfLive();
    void buildNow();
    void quit();
    void loadText();
    // The load command once its dialog has given fileName (a full path): the
    // dialog keeps the name, the pane loads the file, then the build runs; a
    // failed load throws before the build.
    void loadTextFile(const QString& fileName);
    // The start of `miranekuto [FILE]`: with FILE (any path), the load
    // command as if the dialog had given it, done before the window first
    // shows so that the first picture on the screen is the file's; a file that
    // cannot be loaded is reported once the window is up, over its initial text.
    void showWithFile(const QString& file);
    void savePicture();
    void useNarrowCells();
    void useWideCells();
    void chooseCharColor();
    void chooseCharPicture();
    void chooseBackColor();
    void chooseBackPicture();
    void toggleLiveRebuild();
    void appendSymbolList();
    void appendAmpersand();
    void appendInfinity();
    void appendEquals();
    void appendDegree();
    void appendTheSymbol();
    void appendEndStar();
    void appendMiranektoSymbol();
    void showAbout();

    // What tests look at and set up. The actions are found by the
    // component names they keep as their objectName.
    TextPane* textPane() const { return textPane_; }
    DrawingArea* drawingArea() const { return drawingArea_; }
    QMenuBar* menuBar() const { return menuBar_; }
    QAction* action(const char* objectName) const;
    const Bitmap& picture() const { return workBitmap_; }
    std::int32_t cellWidth() const { return cellWidth_; }
    void setCellWidth(std::int32_t cells) { cellWidth_ = cells; }
    Color charColor() const { return charColor_; }
    Color backColor() const { return backColor_; }
    const Bitmap& charTile() const { return charTile_; }
    const Bitmap& backTile() const { return backTile_; }
    const FileDialog& openTextDialog() const { return openTextDialog_; }

private:
    friend void buildMainMenu(MainWindow& window);

    // Render settings and images.
    std::int32_t cellWidth_ = 0;
    Color charColor_ = clBlack;
    Color backColor_ = clWhite;
    Bitmap workBitmap_;
    Bitmap charTile_;
    Bitmap backTile_;

    // Components of the design.
    TextPane* textPane_ = nullptr;
    DrawingArea* drawingArea_ = nullptr;
    QMenuBar* menuBar_ = nullptr;
    QAction *fileMenuAction_ = nullptr, *loadTextAction_ = nullptr, *savePictureAction_ = nullptr,
            *fileSeparator_ = nullptr, *quitAction_ = nullptr;
    QAction* buildAction_ = nullptr;
    QAction *cellSizeMenuAction_ = nullptr, *narrowCellsAction_ = nullptr, *wideCellsAction_ = nullptr;
    QAction *charFillMenuAction_ = nullptr, *charColorAction_ = nullptr, *charPictureAction_ = nullptr;
    QAction *backFillMenuAction_ = nullptr, *backColorAction_ = nullptr, *backPictureAction_ = nullptr;
    QAction *symbolsMenuAction_ = nullptr, *symbolListAction_ = nullptr, *symbolsSeparator_ = nullptr,
            *ampersandAction_ = nullptr, *infinityAction_ = nullptr, *equalsAction_ = nullptr, *degreeAction_ = nullptr,
            *theAction_ = nullptr, *endStarAction_ = nullptr, *miranektoSymbolAction_ = nullptr;
    QAction *buildTimingMenuAction_ = nullptr, *liveRebuildAction_ = nullptr;
    QAction* aboutAction_ = nullptr;
    FileDialog openTextDialog_;
    FileDialog savePictureDialog_;
    ColorDialog colorDialog_;
    FileDialog openPictureDialog_;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showException(const std::exception& e);
    // Places the menu bar and the client area from the window's size.
    void placeClientArea();
    // textPane_ at the right edge, full height, paneWidth wide; the drawing
    // area to its left.
    void alignPane(int paneWidth);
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

}  // namespace mira
