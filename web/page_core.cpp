// SPDX-License-Identifier: MIT
// The core as the page calls it from JavaScript: the window's render settings
// and working image, the build of the pane's display lines, loading text files
// and tile pictures through the same readers (and so with the same messages),
// and the pictures as BMP, PNG and SVG, made as miranekuto-render makes them.
// Every call that can fail returns 0 and leaves its message in mira_error().

#include <emscripten/emscripten.h>

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/output_file.h"
#include "raster/bmp_reader.h"
#include "raster/ink_mask.h"
#include "render/build.h"
#include "render/picture_text.h"
#include "text/cp932.h"
#include "text/encoding.h"
#include "writers/bmp_writer.h"
#include "writers/picture_writer.h"
#include "writers/png_writer.h"
#include "writers/svg_writer.h"

namespace {

using namespace mira;

// The page's pane takes what the window's takes, 16 MiB.
constexpr std::int64_t kPaneCapacityBytes = std::int64_t{16} << 20;

struct Page {
    RenderContext context;
    Bitmap workBitmap;
    int cellWidth = 16;
    Color charColor = clBlack;
    Color backColor = clWhite;
    Bitmap charTile, backTile;
    bool charUsesTile = false, backUsesTile = false;
    std::vector<std::string> lines;  // of the last build, code page 932
    int width = 0, height = 0;
    std::vector<std::uint8_t> out;  // what the last call made
    std::u16string text;            // the last text read, as the pane holds it
    std::size_t textBytes = 0;      // and its size in code page 932, CR LF counted as two
    std::string error;

    BuildInput input() const
    {
        BuildInput in;
        in.lines = lines;
        in.width = width;
        in.height = height;
        in.cellWidth = cellWidth;
        in.charFill = {charColor, charUsesTile, &charTile};
        in.backFill = {backColor, backUsesTile, &backTile};
        return in;
    }
};

Page& page()
{
    static Page p;
    return p;
}

// Runs a call, turning a failure into its message box text.
template <class F>
int guarded(F&& f)
{
    Page& p = page();
    p.error.clear();
    try {
        f(p);
        return 1;
    } catch (const Error& e) {
        p.error = errorBoxText(e.what());
    } catch (const std::bad_alloc&) {
        p.error = errorBoxText(msg::kOutOfResources);
    } catch (const std::exception& e) {
        p.error = errorBoxText(e.what());
    }
    return 0;
}

// The bytes as a file in the page's memory, so that the program's own readers read them.
std::string asFile(const char* name, const std::uint8_t* bytes, int size)
{
    const std::string path = std::string("/tmp/") + name;
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes, 1, static_cast<std::size_t>(size), f);
        std::fclose(f);
    }
    return path;
}

void toRgba(const Bitmap& picture, std::vector<std::uint8_t>& rgba)
{
    rgba.resize(picture.pixelCount() * 4);
    std::uint8_t* o = rgba.data();
    for (int y = 0; y < picture.height(); ++y) {
        const Pixel* row = picture.row(y);
        for (int x = 0; x < picture.width(); ++x) {
            *o++ = static_cast<std::uint8_t>(row[x] >> 16);
            *o++ = static_cast<std::uint8_t>(row[x] >> 8);
            *o++ = static_cast<std::uint8_t>(row[x]);
            *o++ = 0xFF;
        }
    }
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* mira_error() { return page().error.c_str(); }
EMSCRIPTEN_KEEPALIVE const std::uint8_t* mira_out() { return page().out.data(); }
EMSCRIPTEN_KEEPALIVE int mira_out_size() { return static_cast<int>(page().out.size()); }
EMSCRIPTEN_KEEPALIVE const char16_t* mira_text() { return page().text.data(); }
EMSCRIPTEN_KEEPALIVE int mira_text_units() { return static_cast<int>(page().text.size()); }
EMSCRIPTEN_KEEPALIVE double mira_text_bytes() { return static_cast<double>(page().textBytes); }
// The page has taken the text: its copy here is let go.
EMSCRIPTEN_KEEPALIVE void mira_text_taken() { std::u16string().swap(page().text); }
EMSCRIPTEN_KEEPALIVE int mira_width() { return page().workBitmap.width(); }
EMSCRIPTEN_KEEPALIVE int mira_height() { return page().workBitmap.height(); }

// Builds the picture of the display lines (UTF-16, one line after each
// U+000A but the last) for a drawing area of width × height; mira_out() then
// holds its pixels as RGBA.
EMSCRIPTEN_KEEPALIVE int mira_build(const char16_t* text, int units, int width, int height)
{
    return guarded([&](Page& p) {
        std::vector<std::string> lines;
        const std::u16string_view all(text, static_cast<std::size_t>(units));
        std::size_t start = 0;
        while (start <= all.size() && lines.size() < kMaxBuildLines) {
            auto end = all.find(u'\n', start);
            if (end == std::u16string_view::npos)
                end = all.size();
            // A CR or an LF kept as a byte of its line (a lead byte took it) is that byte again.
            std::u16string line(all.substr(start, end - start));
            for (char16_t& c : line)
                if (c == byteStandIn('\r') || c == byteStandIn('\n'))
                    c = static_cast<char16_t>(c - kByteStandInBase);
            lines.push_back(encodeCp932(line));
            start = end + 1;
        }
        p.lines = std::move(lines);
        p.width = width;
        p.height = height;
        build(p.workBitmap, p.input(), p.context);
        toRgba(p.workBitmap, p.out);
    });
}

// The lines of the last build as a text file (code page 932, CR LF after each).
EMSCRIPTEN_KEEPALIVE int mira_lines_file()
{
    return guarded([](Page& p) {
        p.out.clear();
        for (const auto& l : p.lines) {
            p.out.insert(p.out.end(), l.begin(), l.end());
            p.out.insert(p.out.end(), {'\r', '\n'});
        }
    });
}

EMSCRIPTEN_KEEPALIVE void mira_set_cell_width(int width) { page().cellWidth = width == 8 ? 8 : 16; }

// A fill's colour, 0xRRGGBB; which: 0 the characters, 1 the background.
EMSCRIPTEN_KEEPALIVE void mira_set_color(int which, int rgb)
{
    Page& p = page();
    const Color c = toColor(static_cast<Pixel>(rgb) & kWhitePixel);
    (which ? p.backColor : p.charColor) = c;
    (which ? p.backUsesTile : p.charUsesTile) = false;
}

// A BMP file as a fill's tile; on failure the fill is left as it was.
EMSCRIPTEN_KEEPALIVE int mira_load_tile(int which, const std::uint8_t* bytes, int size)
{
    return guarded([&](Page& p) {
        loadBmpInto(which ? p.backTile : p.charTile, asFile("tile.bmp", bytes, size));
        (which ? p.backUsesTile : p.charUsesTile) = true;
    });
}

// A text file's bytes as the pane loads them (code page 932, or UTF-8 by the
// rule); mira_text() then holds the text in UTF-16 with LF breaks,
// mira_text_units() long, of mira_text_bytes() bytes in code page 932. A CR or an
// LF that is no CR LF pair (one a lead byte shielded) stays a byte of its
// line, as its stand-in, as in the window's pane.
EMSCRIPTEN_KEEPALIVE int mira_read_text(const std::uint8_t* bytes, int size)
{
    return guarded([&](Page& p) {
        // The bytes are in memory already: read as readTextFile reads a file, without the copy into one.
        if (size > kPaneCapacityBytes)
            throw Error(msg::kPaneLimit);
        const std::string text = normalizeLineBreaks(
            toCp932Text(std::string_view(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size)),
                        TextEncoding::Automatic));
        const std::string_view kept = cutAtZero(text);
        p.textBytes = kept.size();
        std::u16string& wide = p.text;
        wide = decodeCp932(kept, Forms::Kept);
        std::size_t to = 0;
        for (std::size_t i = 0; i < wide.size(); ++i) {
            const char16_t c = wide[i];
            if (c == u'\r' && i + 1 < wide.size() && wide[i + 1] == u'\n') {
                wide[to++] = u'\n';
                ++i;
            } else {
                wide[to++] = c == u'\r' || c == u'\n' ? byteStandIn(static_cast<std::uint8_t>(c)) : c;
            }
        }
        wide.resize(to);
    });
}

// The code page 932 size of every UTF-16 unit, 0 for one without a form
// (typed, it becomes "?"): 65,536 bytes in mira_out().
EMSCRIPTEN_KEEPALIVE int mira_char_bytes()
{
    return guarded([](Page& p) {
        p.out.assign(65536, 0);
        for (char32_t c = 1; c < 0x10000; ++c) {
            if ((c >= 0xD800 && c < 0xE000) || c == u'\r' || c == u'\n')
                continue;
            const char16_t unit = static_cast<char16_t>(c);
            const std::string bytes = encodeCp932(std::u16string_view(&unit, 1));
            if (bytes != "?" || c == u'?')
                p.out[c] = static_cast<std::uint8_t>(bytes.size());
        }
    });
}

// What the pane draws and copies for each UTF-16 unit it keeps as a stand-in
// of a second form (its character), 0 for every other unit, as 65536 units.
EMSCRIPTEN_KEEPALIVE int mira_shown_units()
{
    return guarded([](Page& p) {
        std::vector<char16_t> shown(65536, 0);
        for (char32_t c = 1; c < 0x10000; ++c) {
            const auto unit = static_cast<char16_t>(c);
            if (isFormStandIn(unit))
                shown[c] = shownCharacter(unit);
        }
        p.out.assign(reinterpret_cast<const std::uint8_t*>(shown.data()),
                     reinterpret_cast<const std::uint8_t*>(shown.data() + shown.size()));
    });
}

// Bytes as the pane's text (UTF-16), for lines typed or appended as bytes.
EMSCRIPTEN_KEEPALIVE int mira_decode(const std::uint8_t* bytes, int size)
{
    return guarded([&](Page& p) {
        const std::u16string wide = decodeCp932({reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size)});
        p.out.assign(reinterpret_cast<const std::uint8_t*>(wide.data()),
                     reinterpret_cast<const std::uint8_t*>(wide.data() + wide.size()));
    });
}

// The picture of the last build as a file: format 0 BMP (the window's save),
// 1 PNG, 2 SVG; backNone and charNone leave that side transparent (PNG, SVG).
EMSCRIPTEN_KEEPALIVE int mira_encode(int format, int backNone, int charNone)
{
    return guarded([&](Page& p) {
        MemorySink sink;
        // Made as the command line makes it, keeping the text shown.
        PictureOptions o;
        o.format = format == 1 ? PictureFormat::Png : format == 2 ? PictureFormat::Svg : PictureFormat::Bmp;
        o.charNone = format != 0 && charNone != 0;
        o.backNone = format != 0 && backNone != 0;
        o.software = "miranekuto " MIRA_VERSION " (web)";
        writePicture(p.input(), p.context, o, sink);
        p.out = sink.bytes();
    });
}

}  // extern "C"
