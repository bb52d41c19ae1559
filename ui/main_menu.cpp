// SPDX-License-Identifier: MIT
// The main menu from its one table, and the style that shows its pictures.
#include "ui/main_menu.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

#include "ui/main_window.h"

namespace mira {
namespace {

using namespace Qt::StringLiterals;

// Clear and Set make the item checkable, and give its starting state: unchecked or checked.
enum class Mark { None, Clear, Set };  // None: the item never carries a mark
// A DropDown entry goes into the menu opened by the latest Bar entry without a handler, so the
// table must begin with such a Bar entry.
enum class Where { Bar, DropDown };    // DropDown: in the drop-down of the last item on the bar
enum class Picture { None, Own };      // Own: assets/menu/<name>.bmp

// item is the window member that receives the created action; onClick is null both for Bar entries
// that open a menu and for separators.
struct MenuEntry {
    QAction* MainWindow::*item;
    const char* name;
    const char* caption;
    Where where;
    Mark mark;
    Picture picture;
    void (MainWindow::*onClick)();
};

// A menu picture; the colour of its bottom left pixel is transparent, as
// menu bitmaps are.
QIcon menuPicture(const char* name)
{
    // The picture is read from the resource path :/menu/<name>.bmp; if it is missing or
    // unreadable, the item gets an empty icon.
    QImage image(u":/menu/"_s + QLatin1StringView(name) + u".bmp"_s);
    if (image.isNull())
        return {};
    // ARGB32 guarantees four bytes per pixel, so each scan line can be walked as QRgb values, and
    // a pixel can be given zero alpha.
    image = image.convertToFormat(QImage::Format_ARGB32);
    // Every pixel whose ARGB value exactly equals the bottom-left one becomes fully transparent,
    // wherever it lies in the picture.
    const QRgb key = image.pixel(0, image.height() - 1);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (line[x] == key)
                line[x] = 0;
    }
    return QIcon(QPixmap::fromImage(image));
}

// Qt shows either the picture or the caption of an item on the menu bar, and
// an empty check box on items that can carry a mark; this style shows the
// picture left of the caption, and a mark only when set.
class MenuStyle : public QProxyStyle {
public:
    // kGap is the space between picture and caption; kItemPadding is added once to the content
    // width of a bar item.
    static constexpr int kGap = 3;
    static constexpr int kItemPadding = 10;

    // Items on the bar are set closer than Qt sets them, so that the eight
    // items fit the designed width.
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        if (metric == PM_MenuBarItemSpacing)
            return 0;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override
    {
        // For a bar item with a picture, the width is icon side + kGap + caption width +
        // kItemPadding; with a 16-pixel icon and a 40-pixel caption, 16 + 3 + 40 + 10 = 69. The
        // height is still the base style's.
        if (type == CT_MenuBarItem) {
            if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
                const QSize text = item->fontMetrics.size(Qt::TextShowMnemonic, item->text);
                QSize content = text;
                if (!item->icon.isNull()) {
                    const int side = pixelMetric(PM_SmallIconSize, option, widget);
                    content = QSize(side + kGap + text.width(), std::max(side, text.height()));
                }
                const QSize base = QProxyStyle::sizeFromContents(type, option, content, widget);
                return QSize(content.width() + kItemPadding, base.height());
            }
        }
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        // Only bar items with both a picture and a caption: the background is drawn with both
        // cleared, then picture and caption are drawn together, centred as one block.
        if (element == CE_MenuBarItem && item && !item->icon.isNull() && !item->text.isEmpty()) {
            QStyleOptionMenuItem background = *item;
            background.text.clear();
            background.icon = QIcon();
            QProxyStyle::drawControl(element, &background, painter, widget);
            const int side = pixelMetric(PM_SmallIconSize, option, widget);
            const QSize text = item->fontMetrics.size(Qt::TextShowMnemonic, item->text);
            const int width = side + kGap + text.width();
            const QRect r = item->rect;
            // The block is centred in the item rectangle; with the width from sizeFromContents,
            // this leaves kItemPadding / 2, here 5 pixels, on each side.
            const int x = r.x() + (r.width() - width) / 2;
            const QPixmap pixmap =
                item->icon.pixmap(side, side, (item->state & State_Enabled) ? QIcon::Normal : QIcon::Disabled);
            painter->drawPixmap(x, r.y() + (r.height() - side) / 2, pixmap);
            const QRect textRect(x + side + kGap, r.y(), text.width(), r.height());
            // The caption's ampersands were doubled when the items were built, so each "&&" is
            // drawn as one "&", and no underline is shown.
            drawItemText(painter, textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextHideMnemonic, item->palette,
                         item->state & State_Enabled, item->text, QPalette::ButtonText);
            return;
        }
        // An unchecked checkable item is drawn as if it could not be checked, so no empty box
        // appears; checked items keep the base style's mark.
        if (element == CE_MenuItem && item && item->checkType == QStyleOptionMenuItem::NonExclusive && !item->checked) {
            QStyleOptionMenuItem plain = *item;
            plain.checkType = QStyleOptionMenuItem::NotCheckable;
            QProxyStyle::drawControl(element, &plain, painter, widget);
            return;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

}  // namespace

// Each table entry is processed in order, so the display order is the table order, and each
// drop-down entry sits under the nearest Bar entry above it that opens a menu.
void buildMainMenu(MainWindow& window)
{
    // Inside the window's friend, which may name its private actions.
    static constexpr MenuEntry kMainMenu[] = {
        {&MainWindow::fileMenuAction_, "File1", "ファイル", Where::Bar, Mark::None, Picture::Own, nullptr},
        {&MainWindow::loadTextAction_, "N1", "テキストデータをロードする", Where::DropDown, Mark::None, Picture::Own,
         &MainWindow::loadText},
        {&MainWindow::savePictureAction_, "N2", "ビットマップデータとして出力", Where::DropDown, Mark::None,
         Picture::Own, &MainWindow::savePicture},
        {&MainWindow::fileSeparator_, "N3", "-", Where::DropDown, Mark::None, Picture::None, nullptr},
        {&MainWindow::quitAction_, "N4", "終了", Where::DropDown, Mark::None, Picture::None, &MainWindow::quit},
        {&MainWindow::buildAction_, "N5", "構築", Where::Bar, Mark::None, Picture::Own, &MainWindow::buildNow},
        {&MainWindow::cellSizeMenuAction_, "WordSize1", "文字のサイズ", Where::Bar, Mark::None, Picture::Own, nullptr},
        {&MainWindow::narrowCellsAction_, "w_8", "8", Where::DropDown, Mark::Clear, Picture::None,
         &MainWindow::useNarrowCells},
        {&MainWindow::wideCellsAction_, "w_16", "16", Where::DropDown, Mark::Set, Picture::None,
         &MainWindow::useWideCells},
        {&MainWindow::charFillMenuAction_, "N9", "文字の色", Where::Bar, Mark::None, Picture::Own, nullptr},
        {&MainWindow::charColorAction_, "c_color", "選択した色を使用する", Where::DropDown, Mark::Set, Picture::None,
         &MainWindow::chooseCharColor},
        {&MainWindow::charPictureAction_, "c_bmp", "画像を使用する", Where::DropDown, Mark::Clear, Picture::None,
         &MainWindow::chooseCharPicture},
        {&MainWindow::backFillMenuAction_, "N6", "背景の色", Where::Bar, Mark::None, Picture::Own, nullptr},
        {&MainWindow::backColorAction_, "b_color", "選択した色で塗りつぶす", Where::DropDown, Mark::Set, Picture::None,
         &MainWindow::chooseBackColor},
        {&MainWindow::backPictureAction_, "b_bmp", "画像を使用する", Where::DropDown, Mark::Clear, Picture::None,
         &MainWindow::chooseBackPicture},
        {&MainWindow::symbolsMenuAction_, "N10", "特殊文字", Where::Bar, Mark::None, Picture::Own, nullptr},
        {&MainWindow::symbolListAction_, "List1", "一覧表示", Where::DropDown, Mark::None, Picture::Own,
         &MainWindow::appendSymbolList},
        {&MainWindow::symbolsSeparator_, "N17", "-", Where::DropDown, Mark::None, Picture::None, nullptr},
        {&MainWindow::ampersandAction_, "N11", "＆", Where::DropDown, Mark::None, Picture::Own,
         &MainWindow::appendAmpersand},
        {&MainWindow::infinityAction_, "N12", "∞", Where::DropDown, Mark::None, Picture::Own,
         &MainWindow::appendInfinity},
        {&MainWindow::equalsAction_, "N13", "＝", Where::DropDown, Mark::None, Picture::Own, &MainWindow::appendEquals},
        {&MainWindow::degreeAction_, "N14", "°（角度）", Where::DropDown, Mark::None, Picture::Own,
         &MainWindow::appendDegree},
        {&MainWindow::theAction_, "THE1", "THE", Where::DropDown, Mark::None, Picture::Own,
         &MainWindow::appendTheSymbol},
        {&MainWindow::endStarAction_, "N15", "終焉、星", Where::DropDown, Mark::None, Picture::Own,
         &MainWindow::appendEndStar},
        {&MainWindow::miranektoSymbolAction_, "N16", "ミラネクトシンボル", Where::DropDown, Mark::None, Picture::Own,
         &MainWindow::appendMiranektoSymbol},
        {&MainWindow::buildTimingMenuAction_, "N7", "構築のタイミング", Where::Bar, Mark::None, Picture::None, nullptr},
        {&MainWindow::liveRebuildAction_, "N8", "文字が変更された時にリアルタイムで構築する", Where::DropDown,
         Mark::Set, Picture::None, &MainWindow::toggleLiveRebuild},
        {&MainWindow::aboutAction_, "About1", "バージョン情報", Where::Bar, Mark::None, Picture::None,
         &MainWindow::showAbout},
    };

    QMenuBar* bar = window.menuBar_;
    auto* style = new MenuStyle;
    // The one style is parented to the bar, so it is deleted with it; the bar and every drop-down
    // menu share it.
    style->setParent(bar);
    bar->setStyle(style);

    QMenu* menu = nullptr;
    for (const MenuEntry& e : kMainMenu) {
        const QString caption = QString::fromUtf8(e.caption);
        QAction* action = nullptr;
        // Bar entries with a handler, such as the build and about items, become plain actions on
        // the bar that run when clicked, with no drop-down.
        const bool opensMenu = e.where == Where::Bar && !e.onClick;
        // A "-" caption in a drop-down becomes a separator, which has no handler.
        if (e.where == Where::DropDown && caption == u"-"_s) {
            action = menu->addSeparator();
        } else if (opensMenu) {
            // Doubling '&' keeps Qt from reading it as a mnemonic marker; only the ASCII '&' is
            // affected, not the full-width one.
            menu = bar->addMenu(QString(caption).replace(u'&', u"&&"_s));
            menu->setStyle(style);
            action = menu->menuAction();
        } else {
            // The action is owned by the bar, even when it is shown in a drop-down.
            action = new QAction(QString(caption).replace(u'&', u"&&"_s), bar);
            (e.where == Where::DropDown ? static_cast<QWidget*>(menu) : static_cast<QWidget*>(bar))->addAction(action);
        }
        // The table name becomes the object name that MainWindow::action looks up with findChild.
        action->setObjectName(QLatin1StringView(e.name));
        if (e.picture == Picture::Own)
            action->setIcon(menuPicture(e.name));
        action->setIconVisibleInMenu(true);
        if (e.mark != Mark::None) {
            action->setCheckable(true);
            action->setChecked(e.mark == Mark::Set);
        }
        if (e.onClick) {
            const auto onClick = e.onClick;
            // With the window as context, the connection ends when the window is destroyed; the
            // lambda captures the action pointer and a copy of the member-function pointer.
            QObject::connect(action, &QAction::triggered, &window, [&window, action, onClick](bool checked) {
                // The handlers set the marks themselves; undo Qt's own toggle.
                if (action->isCheckable())
                    action->setChecked(!checked);
                // An exception from the handler is shown in the error box, and the menu stays
                // usable.
                window.guard([&] { (window.*onClick)(); });
            });
        }
        // Every entry fills its member, separators and menu-opening items included, so no pointer
        // the table names is left null after the build.
        window.*e.item = action;
    }
}

}  // namespace mira
