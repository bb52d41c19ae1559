// SPDX-License-Identifier: MIT
// The SVG writer: ink traced into paths a band at a time, fills, tiles, text layer.
#include "writers/svg_writer.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <span>
#include <string>

#include "base/output_file.h"
#include "writers/png_writer.h"
#include "raster/ink_mask.h"
#include "raster/trace.h"
#include "render/build.h"
#include "render/picture_text.h"
#include "text/encoding.h"

namespace mira {
namespace {

// Collects the text and hands it to the sink in large pieces.
class SvgText {
public:
    explicit SvgText(ByteSink& sink) : sink_(sink) { text_.reserve(kChunk + 4096); }
    SvgText& operator<<(std::string_view s)
    {
        text_ += s;
        if (text_.size() >= kChunk)
            flush();
        return *this;
    }
    SvgText& operator<<(std::int64_t v) { return *this << std::string_view(std::to_string(v)); }
    SvgText& operator<<(int v) { return *this << std::int64_t{v}; }
    SvgText& operator<<(char) = delete;  // would print as a number
    void flush()
    {
        sink_.write(std::span(reinterpret_cast<const std::uint8_t*>(text_.data()), text_.size()));
        text_.clear();
    }

private:
    static constexpr std::size_t kChunk = 1 << 16;
    ByteSink& sink_;
    std::string text_;
};

std::string hexColour(Pixel p)
{
    char s[8];
    std::snprintf(s, sizeof s, "#%06x", static_cast<unsigned>(p & kWhitePixel));
    return s;
}

void writeBase64(SvgText& svg, const std::vector<std::uint8_t>& bytes)
{
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string piece;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::uint32_t b0 = bytes[i];
        const std::uint32_t b1 = i + 1 < bytes.size() ? bytes[i + 1] : 0;
        const std::uint32_t b2 = i + 2 < bytes.size() ? bytes[i + 2] : 0;
        const std::uint32_t v = (b0 << 16) | (b1 << 8) | b2;
        piece += kDigits[(v >> 18) & 63];
        piece += kDigits[(v >> 12) & 63];
        piece += i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=';
        piece += i + 2 < bytes.size() ? kDigits[v & 63] : '=';
        if (piece.size() >= 4096) {
            svg << piece;
            piece.clear();
        }
    }
    svg << piece;
}

// The paint of a fill: its colour, or the pattern of its tile.
std::string paintOf(const Fill& f, const char* patternId)
{
    if (const auto solid = solidPixelOf(f))
        return hexColour(*solid);
    return std::string("url(#") + patternId + ")";
}

// The embedded pictures of a tile are pieces of at most this many pixels a
// side, each a small PNG made on its own.
constexpr int kTilePiece = 256;

// A tile fill's pattern, of the tile's own size. Only what the picture can
// show is embedded: the tile cropped to the picture's size.
void writePattern(SvgText& svg, const Fill& f, const char* id, int pictureWidth, int pictureHeight)
{
    if (solidPixelOf(f) || !f.tile || f.tile->empty())
        return;
    const Bitmap& tile = *f.tile;
    const int w = std::min(tile.width(), pictureWidth), h = std::min(tile.height(), pictureHeight);
    svg << "<pattern id=\"" << id << "\" patternUnits=\"userSpaceOnUse\" width=\"" << tile.width() << "\" height=\""
        << tile.height() << "\"\n>";
    Bitmap piece;
    for (int y0 = 0; y0 < h; y0 += kTilePiece)
        for (int x0 = 0; x0 < w; x0 += kTilePiece) {
            const int pw = std::min(kTilePiece, w - x0), ph = std::min(kTilePiece, h - y0);
            piece.setSize(pw, ph);
            for (int y = 0; y < ph; ++y) {
                Pixel* to = piece.row(y);
                if (tile.rowIsZero(y0 + y))
                    std::fill_n(to, pw, Pixel{0});
                else
                    std::copy_n(tile.row(y0 + y) + x0, pw, to);
            }
            svg << "<image";
            if (x0)
                svg << " x=\"" << x0 << "\"";
            if (y0)
                svg << " y=\"" << y0 << "\"";
            svg << " width=\"" << pw << "\" height=\"" << ph
                << "\" preserveAspectRatio=\"none\" image-rendering=\"pixelated\" style=\"image-rendering:pixelated\" "
                   "xlink:href=\"data:image/png;base64,";
            writeBase64(svg, encodePng(piece));
            svg << "\"\n/>";
        }
    svg << "</pattern\n>";
}

// No d attribute is longer than this, whatever the ink.
constexpr std::size_t kMaxPathData = 1 << 20;
// The ink goes out a band of rows at a time: the text's rows.
constexpr int kBandRows = 16;

// One outline as a subpath: "M x y", then h and v steps, closed.
void appendLoop(std::string& d, std::span<const Corner> loop, int top)
{
    char buf[16];
    const auto number = [&](char what, int v) {
        d += what;
        d.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
    };
    number('M', loop[0].x);
    number(' ', top + loop[0].y);
    for (std::size_t i = 1; i < loop.size(); ++i) {
        if (loop[i].y == loop[i - 1].y)
            number('h', loop[i].x - loop[i - 1].x);
        else
            number('v', loop[i].y - loop[i - 1].y);
    }
    d += "z\n";
}

// The ink of an area as one path: its outlines, after the area's own
// outline when the ink is cut out of it (even-odd). When that would pass
// the cap, the area goes out in halves instead: rows first, down to one,
// then columns; a single pixel always fits.
// The mask may be a band of the picture, starting at its row `top`.
void writeArea(SvgText& svg, const InkMask& ink, PixelArea a, bool cutOut, std::string& d, int top)
{
    d.clear();
    if (cutOut) {
        d += "M" + std::to_string(a.x0) + " " + std::to_string(top + a.y0) + "h" + std::to_string(a.x1 - a.x0) + "v" +
             std::to_string(a.y1 - a.y0) + "h" + std::to_string(a.x0 - a.x1) + "z\n";
    }
    const bool whole = traceInkIn(
        ink, a,
        [&](std::span<const Corner> loop) {
            appendLoop(d, loop, top);
            return d.size() <= kMaxPathData;
        },
        kMaxPathData / 2);  // every corner takes two bytes at least
    if (whole) {
        if (!d.empty())
            svg << "<path d=\"" << std::string_view(d) << "\"\n/>";
        return;
    }
    PixelArea first = a, second = a;
    if (a.y1 - a.y0 > 1)
        first.y1 = second.y0 = a.y0 + (a.y1 - a.y0) / 2;
    else
        first.x1 = second.x0 = a.x0 + (a.x1 - a.x0) / 2;
    writeArea(svg, ink, first, cutOut, d, top);
    writeArea(svg, ink, second, cutOut, d, top);
}

// The ink (or the paper with the ink cut out) as a group of paths, one a
// band of 16 rows, the ink taken a band at a time.
void writeBands(SvgText& svg, const InkBands& bands, const std::string& paint, bool cutOut)
{
    svg << "<g fill=\"" << paint << "\"" << (cutOut ? " fill-rule=\"evenodd\"" : "") << "\n>";
    std::string d;
    d.reserve(kMaxPathData + 4096);
    bands([&](const InkMask& ink, int top) {
        for (int y = 0; y < ink.height(); y += kBandRows)
            writeArea(svg, ink, {0, y, ink.width(), std::min(y + kBandRows, ink.height())}, cutOut, d, top);
    });
    svg << "</g\n>";
}

// Text for an XML element's content.
std::string escaped(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (char c : utf8) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

void writeTitleAndDescription(SvgText& svg, const std::string& text)
{
    if (const std::string_view title = firstTextRow(text); !title.empty())
        svg << "<title>" << escaped(title) << "</title\n>";
    svg << "<desc>" << escaped(text) << "</desc\n>";
}

// Each row's text, transparent, every character placed over its first cell
// and as high as the row, so that a selection of the picture (a drag or
// select-all) copies the text row by row and a screen reader reads it.
// Spaces are kept as they are (white-space: pre on each text: Chromium would
// otherwise run them together and drop them at a row's ends). Chromium ends
// each text's line itself and ignores the space between them; Firefox ends
// none and copies that space as it is: so a line break stands between two
// texts and no other space anywhere in the file outside the tags (Firefox
// copies it as a space before the first row). An empty row is a text of no
// character, followed by a line break Chromium copies too (an HTML <br>),
// in place of the break between the texts.
void writeTextLayer(SvgText& svg, const std::vector<std::string>& lines, int cellWidth)
{
    svg << "<g fill=\"#000\" fill-opacity=\"0\" font-family=\"monospace\" font-size=\"" << kRowHeight
        << "\" xml:space=\"preserve\"\n>";
    for (std::size_t row = 0; row < lines.size(); ++row) {
        std::string xs, units;
        for (const DrawnCharacter& c : drawnCharacters(lines[row])) {
            if (!xs.empty())
                xs += ' ';
            xs += std::to_string(std::int64_t{c.column} * cellWidth);
            appendUtf8(units, c.unit);
        }
        svg << "<text style=\"white-space:pre\"";
        if (!xs.empty())
            svg << " x=\"" << xs << "\"";
        svg << " y=\"" << static_cast<int>(row) * kRowHeight + kRowHeight - 2 << "\">" << escaped(units) << "</text>";
        if (row + 1 == lines.size())
            break;
        if (units.empty())
            svg << "<foreignObject width=\"0\" height=\"0\"><br "
                   "xmlns=\"http://www.w3.org/1999/xhtml\"/></foreignObject>";
        else
            svg << "\n";
    }
    svg << "</g\n>";
}

}  // namespace

void writeSvg(const SvgPicture& picture, ByteSink& out)
{
    const int w = picture.ink ? picture.ink->width() : picture.width;
    const int h = picture.ink ? picture.ink->height() : picture.height;
    if (w <= 0 || h <= 0)
        return;  // a picture without pixels is a file of 0 bytes, as a BMP
    const InkBands wholeInk = [&](const std::function<void(const InkMask&, int)>& take) { take(*picture.ink, 0); };
    const InkBands& ink = picture.ink ? wholeInk : picture.inkBands;
    std::vector<std::string> shown;
    if (picture.lines)
        shown = shownLines(*picture.lines, w, h, picture.cellWidth);
    SvgText svg(out);
    svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" version=\"1.1\" "
           "width=\""
        << std::int64_t{w} * picture.scale << "\" height=\"" << std::int64_t{h} * picture.scale << "\" viewBox=\"0 0 "
        << w << " " << h << "\" shape-rendering=\"crispEdges\"\n>";
    if (!shown.empty())
        writeTitleAndDescription(svg, pictureText(shown));
    const bool paper = !picture.backNone;
    const bool inkShown = !picture.charNone;
    if (paper || inkShown) {
        svg << "<defs\n>";
        if (paper)
            writePattern(svg, picture.backFill, "back-fill", w, h);
        if (inkShown)
            writePattern(svg, picture.charFill, "char-fill", w, h);
        svg << "</defs\n>";
    }
    if (paper && inkShown)
        svg << "<rect width=\"" << w << "\" height=\"" << h << "\" fill=\"" << paintOf(picture.backFill, "back-fill")
            << "\"\n/>";
    else if (paper)
        writeBands(svg, ink, paintOf(picture.backFill, "back-fill"), true);  // a stencil
    if (inkShown)
        writeBands(svg, ink, paintOf(picture.charFill, "char-fill"), false);
    if (!shown.empty())
        writeTextLayer(svg, shown, picture.cellWidth);
    svg << "</svg>\n";
    svg.flush();
}

}  // namespace mira
