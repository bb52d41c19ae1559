// SPDX-License-Identifier: MIT
// The text pane on a screen of another device pixel ratio (QT_SCALE_FACTOR):
// its text is drawn crisp and whole in device pixels, and its display lines,
// the rows the build reads, are those of a screen of ratio 1.

#include <QPainter>
#include <QTextLayout>
#include <QtTest>

#include "scripted_dialogs.h"

using namespace mira;
using namespace mira::test;
using namespace Qt::StringLiterals;

namespace {

// The bounds of the pixels in rows [top, bottom) of image that are not the
// colour of its top left pixel.
QRect inkBounds(const QImage& image, int top, int bottom)
{
    const QRgb paper = image.pixel(0, 0);
    QRect ink;
    for (int y = std::max(0, top); y < std::min(bottom, image.height()); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != paper)
                ink |= QRect(x, y, 1, 1);
    return ink;
}

// The colours of the pixels in rect of image.
QSet<QRgb> coloursIn(const QImage& image, const QRect& rect)
{
    QSet<QRgb> colours;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            colours << image.pixel(x, y);
    return colours;
}

}  // namespace

class PaneHighDpiTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        initializeApplication();
        QVERIFY2(qApp->devicePixelRatio() != 1, "run with QT_SCALE_FACTOR");
    }

    // The first line, "Useable words lists", takes ratio times the pixels it
    // takes at ratio 1 each way, in two colours: glyphs of the size, none
    // drawn at 1 × between wider advances, none smoothed.
    void crispAndWhole()
    {
        Window w;
        TextPane& memo = *w.mainWindow.textPane();
        const qreal ratio = memo.viewport()->devicePixelRatioF();
        memo.clearFocus();  // no caret
        const QImage shown = memo.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const int lineHeight = QFontMetrics(memo.font()).height();
        const QRect ink = inkBounds(shown, 0, qRound((lineHeight + memo.document()->documentMargin()) * ratio));

        QTextLayout alone(u"Useable words lists"_s, memo.font());
        alone.beginLayout();
        alone.createLine();
        alone.endLayout();
        QImage plain(200, 40, QImage::Format_RGB32);
        plain.fill(Qt::white);
        {
            QPainter painter(&plain);
            painter.setPen(Qt::black);
            alone.draw(&painter, QPointF(2, 2));
        }
        const QRect one = inkBounds(plain, 0, plain.height());
        QVERIFY(!one.isEmpty());
        const auto near = [ratio](int scaled, int single) { return std::abs(scaled - single * ratio) <= 2 * ratio; };
        QVERIFY2(near(ink.width(), one.width()) && near(ink.height(), one.height()),
                 qPrintable(u"%1 × %2 at %3, %4 × %5 at 1"_s.arg(ink.width())
                                .arg(ink.height())
                                .arg(ratio)
                                .arg(one.width())
                                .arg(one.height())));
        QCOMPARE(coloursIn(shown, ink).size(), 2);
    }

    // The rows the build reads are the display lines of a screen of ratio 1,
    // as the pane shows them: the caret at a line's end stands where the
    // next line begins.
    void sameDisplayLines()
    {
        Window w;
        w.setText("The quick brown fox jumps over the lazy dog and runs far away again, twice over.\r\n");
        QList<QByteArray> lines;
        for (const std::string& s : w.mainWindow.textPane()->displayLines.first(kMaxBuildLines))
            lines << bytes(s);
        QCOMPARE(lines, (QList<QByteArray>{"The quick brown fox jumps ", "over the lazy dog and runs ",
                                           "far away again, twice over."}));
    }
};

QTEST_MAIN(PaneHighDpiTest)
#include "pane_high_dpi_test.moc"
