// SPDX-License-Identifier: MIT
#include "cli/svg_writer.h"

#include <cstdio>
#include <span>
#include <string>

#include "base/output_file.h"
#include "cli/png_writer.h"
#include "raster/ink_mask.h"
#include "raster/trace.h"

namespace mira {
namespace {

// Collects the text and hands it to the sink in large pieces.
class SvgText {
public:
    // The buffer reserves a 4 KiB margin above the flush threshold, so appending a base64 piece of
    // about 4 KiB to a buffer just under kChunk does not make it grow.
    explicit SvgText(ByteSink& sink) : sink_(sink) { text_.reserve(kChunk + 4096); }
    SvgText& operator<<(std::string_view s)
    {
        text_ += s;
        // Text reaches the sink only after an append crosses 64 KiB, or on flush(). A single write
        // can therefore be larger than kChunk.
        if (text_.size() >= kChunk)
            flush();
        return *this;
    }
    // Scaled sizes take this overload: width times scale can exceed int.
    SvgText& operator<<(std::int64_t v) { return *this << std::string_view(std::to_string(v)); }
    SvgText& operator<<(int v) { return *this << std::int64_t{v}; }
    // Without this, a char would convert to int and print as its digits.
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

// Pixel is 0x00RRGGBB, so its bits already read as CSS #rrggbb. The mask drops any high byte,
// keeping the text at 7 characters plus the terminator, which fits s[8].
std::string hexColour(Pixel p)
{
    char s[8];
    std::snprintf(s, sizeof s, "#%06x", static_cast<unsigned>(p & kWhitePixel));
    return s;
}

// This is standard base64 with '=' padding. A final lone byte 0x4D gives v = 0x4D0000 and then
// "TQ==". Output goes to svg in pieces of about 4 KiB, not as one string for the whole PNG.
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
    // A fill that resolves to one pixel paints with its colour. Any other fill refers to the
    // pattern that writePattern defines under the same id.
    if (const auto solid = solidPixelOf(f))
        return hexColour(*solid);
    return std::string("url(#") + patternId + ")";
}

void writePattern(SvgText& svg, const Fill& f, const char* id)
{
    // This matches paintOf: a pattern is defined only for a fill that is not solid.
    if (solidPixelOf(f) || !f.tile || f.tile->empty())
        return;
    // The pattern uses userSpaceOnUse in a viewBox of one unit per picture pixel, so the tile
    // repeats every w by h picture pixels.
    const int w = f.tile->width(), h = f.tile->height();
    svg << "<pattern id=\"" << id << "\" patternUnits=\"userSpaceOnUse\" width=\"" << w << "\" height=\"" << h
        << "\">\n<image width=\"" << w << "\" height=\"" << h
        << "\" preserveAspectRatio=\"none\" image-rendering=\"pixelated\" style=\"image-rendering:pixelated\" "
           "xlink:href=\"data:image/png;base64,";
    // The tile is embedded as a PNG data URI. The pixelated rendering settings keep its pixels
    // square when the picture is scaled.
    writeBase64(svg, encodePng(*f.tile));
    svg << "\"/>\n</pattern>\n";
}

// Every outline of the ink as subpaths: "M x y", then h and v steps, closed.
void writeOutlines(SvgText& svg, const InkMask& ink)
{
    std::string d;
    // Consecutive corners differ in x or y alone, so an equal y means a horizontal step. For
    // example, corners (2,3),(5,3),(5,7),(2,7) become "M2 3h3v4h-3z", with z closing the last
    // side. loop[0] is read, so each loop must be non-empty.
    traceInk(ink, [&](std::span<const Corner> loop) {
        // One string is reused for every loop, so its capacity carries over.
        d.clear();
        d += 'M';
        d += std::to_string(loop[0].x);
        d += ' ';
        d += std::to_string(loop[0].y);
        for (std::size_t i = 1; i < loop.size(); ++i) {
            if (loop[i].y == loop[i - 1].y) {
                d += 'h';
                d += std::to_string(loop[i].x - loop[i - 1].x);
            } else {
                d += 'v';
                d += std::to_string(loop[i].y - loop[i - 1].y);
            }
        }
        d += "z\n";
        svg << d;
    });
}

}  // namespace

void writeSvg(const SvgPicture& picture, ByteSink& out)
{
    // A missing mask is replaced by an empty one and goes through the same size check.
    static const InkMask noInk;
    const InkMask& ink = picture.ink ? *picture.ink : noInk;
    const int w = ink.width(), h = ink.height();
    if (w <= 0 || h <= 0)
        return;  // a picture without pixels is a file of 0 bytes, as a BMP
    SvgText svg(out);
    // width and height are in output pixels, computed in 64 bits. The viewBox stays in picture
    // pixels, so w = 100 and scale = 3 give width="300" and viewBox "0 0 100 …".
    svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" version=\"1.1\" "
           "width=\""
        << std::int64_t{w} * picture.scale << "\" height=\"" << std::int64_t{h} * picture.scale << "\" viewBox=\"0 0 "
        << w << " " << h << "\" shape-rendering=\"crispEdges\">\n";
    const bool paper = !picture.backNone && w > 0 && h > 0;
    const bool inkShown = !picture.charNone && w > 0 && h > 0;
    // <defs> is written only when something will be painted.
    if (paper || inkShown) {
        svg << "<defs>\n";
        if (paper)
            writePattern(svg, picture.backFill, "back-fill");
        if (inkShown)
            writePattern(svg, picture.charFill, "char-fill");
        svg << "</defs>\n";
    }
    // With both paper and ink, the ink path below is drawn over a full rectangle, so the rectangle
    // must come first.
    if (paper && inkShown) {
        svg << "<rect width=\"" << w << "\" height=\"" << h << "\" fill=\"" << paintOf(picture.backFill, "back-fill")
            << "\"/>\n";
    } else if (paper) {
        // The ink cut out of the paper: the whole picture and the outlines, even-odd.
        svg << "<path fill=\"" << paintOf(picture.backFill, "back-fill") << "\" fill-rule=\"evenodd\" d=\"M0 0h" << w
            << "v" << h << "h" << -w << "z\n";
        // Under evenodd, each ink outline cuts a hole in the full-picture square, so ink pixels
        // stay unpainted.
        writeOutlines(svg, ink);
        svg << "\"/>\n";
    }
    if (inkShown) {
        svg << "<path fill=\"" << paintOf(picture.charFill, "char-fill") << "\" d=\"";
        writeOutlines(svg, ink);
        svg << "\"/>\n";
    }
    svg << "</svg>\n";
    // This final flush is needed: without it, the last text below kChunk would never reach the
    // sink.
    svg.flush();
}

}  // namespace mira
