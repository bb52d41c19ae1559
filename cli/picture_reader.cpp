// SPDX-License-Identifier: MIT
#include "cli/picture_reader.h"

#include <png.h>

#include <array>
#include <csetjmp>
#include <cstring>
#include <map>
#include <span>
#include <vector>

#include "base/error.h"
#include "base/file_io.h"
#include "raster/bmp_reader.h"
#include "render/build.h"
#include "render/picture_text.h"

namespace mira {
namespace {

constexpr int kMaxScale = 16;
constexpr std::int64_t kMaxFileBytes = std::int64_t{1} << 30;

// A picture as colour keys, one a pixel: 0xAARRGGBB, every transparent pixel 0.
struct Keys {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int x, int y) const
    {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    }
};

struct PngSource {
    std::span<const std::uint8_t> bytes;
    std::size_t pos = 0;
    std::string error;
    std::jmp_buf jump;
};

void readPngBytes(png_structp png, png_bytep data, png_size_t n)
{
    auto* s = static_cast<PngSource*>(png_get_io_ptr(png));
    if (n > s->bytes.size() - s->pos)
        png_error(png, "the file ends too soon");
    std::memcpy(data, s->bytes.data() + s->pos, n);
    s->pos += n;
}

[[noreturn]] void pngFailed(png_structp png, png_const_charp message)
{
    auto* s = static_cast<PngSource*>(png_get_error_ptr(png));
    s->error = message ? message : "invalid";
    std::longjmp(s->jump, 1);
}

void pngWarning(png_structp, png_const_charp) {}

// Decodes a PNG into keys and, when it keeps one, its "Description" text.
// Everything that must outlive a jump back lives in the caller's frame.
bool decodePng(PngSource& source, std::int64_t maxPixels, Keys& keys, std::vector<png_bytep>& rows,
               std::optional<std::string>& text)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, pngFailed, pngWarning);
    if (!png)
        throw Error(msg::kOutOfResources);
    png_infop info = png_create_info_struct(png);
    if (setjmp(source.jump)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    if (!info)
        png_error(png, "out of memory");
    png_set_read_fn(png, &source, readPngBytes);
    png_set_user_limits(png, 1u << 30, 1u << 30);
    png_read_info(png, info);
    const auto w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    if (std::uint64_t{w} * h > static_cast<std::uint64_t>(maxPixels))
        png_error(png, "too many pixels");
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    keys.width = static_cast<int>(w);
    keys.height = static_cast<int>(h);
    keys.pixels.assign(std::size_t{w} * h, 0);
    rows.resize(h);
    for (std::size_t y = 0; y < h; ++y)
        rows[y] = reinterpret_cast<png_bytep>(keys.pixels.data() + y * w);
    png_read_image(png, rows.data());
    png_read_end(png, info);
    png_textp texts = nullptr;
    int count = 0;
    png_get_text(png, info, &texts, &count);
    for (int i = 0; i < count; ++i)
        if (std::strcmp(texts[i].key, "Description") == 0 && texts[i].compression >= PNG_ITXT_COMPRESSION_NONE)
            text = std::string(texts[i].text, texts[i].itxt_length);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// libpng gives R, G, B, A bytes; as a key, opaque colours keep their alpha
// and every transparent pixel is one colour.
void rgbaBytesToKeys(Keys& keys)
{
    for (auto& p : keys.pixels) {
        std::uint8_t b[4];
        std::memcpy(b, &p, 4);
        p = b[3] == 0 ? 0u
                      : (std::uint32_t{b[3]} << 24) | (std::uint32_t{b[0]} << 16) | (std::uint32_t{b[1]} << 8) | b[2];
    }
}

// A cell's ink, one bit a pixel, row by row (at most 16 × 16).
using CellBits = std::array<std::uint64_t, 4>;

// What the build draws for each byte in a cell of one width, each byte's
// cell laid out on a row of its own. When two bytes draw the same cell the
// first in this order wins: letters before digits (I before 1, O before 0),
// glyphs before text, the space before every other blank box.
std::map<CellBits, std::uint8_t> referenceCells(int cellWidth)
{
    std::vector<std::string> order;
    for (int b = 'A'; b <= 'Z'; ++b)
        order.emplace_back(1, static_cast<char>(b));
    for (int b = '0'; b <= '9'; ++b)
        order.emplace_back(1, static_cast<char>(b));
    for (int b = 0x20; b < 0x100; ++b)
        order.emplace_back(1, static_cast<char>(b));
    for (int b = 0; b < 0x20; ++b)
        order.emplace_back(1, static_cast<char>(b));
    const VectorLines lines(order);
    BuildInput in;
    in.lines = &lines;
    in.clientWidth = cellWidth;
    in.clientHeight = static_cast<int>(order.size()) * kRowHeight;
    in.cellWidth = cellWidth;
    Bitmap layout;
    RenderContext context;
    layOut(layout, in, context);
    std::map<CellBits, std::uint8_t> cells;
    for (std::size_t i = 0; i < order.size(); ++i) {
        CellBits bits{};
        for (int y = 0; y < kRowHeight; ++y)
            for (int x = 0; x < cellWidth; ++x)
                if ((layout.row(static_cast<int>(i) * kRowHeight + y)[x] & kWhitePixel) != kWhitePixel) {
                    const int bit = y * cellWidth + x;
                    bits[static_cast<std::size_t>(bit / 64)] |= std::uint64_t{1} << (bit % 64);
                }
        cells.emplace(bits, static_cast<std::uint8_t>(order[i][0]));
    }
    return cells;
}

const std::map<CellBits, std::uint8_t>& referenceCellsOf(int cellWidth)
{
    static const auto wide = referenceCells(16);
    static const auto narrow = referenceCells(8);
    return cellWidth == 8 ? narrow : wide;
}

// Every scale × scale square of the picture is of one colour.
bool isEnlarged(const Keys& k, int scale)
{
    if (k.width % scale || k.height % scale)
        return false;
    for (int y = 0; y < k.height; ++y) {
        const int y0 = y - y % scale;
        for (int x = 0; x < k.width; ++x)
            if (k.at(x, y) != k.at(x - x % scale, y0))
                return false;
    }
    return true;
}

struct BadCell {
    int row = -1, column = -1;
};

// The cells' bytes, row by row, with paper in the given colour; nullopt and
// the first cell that matches no byte when the reading fails.
std::optional<std::vector<std::string>> readCells(const Keys& k, int scale, int cellWidth, std::uint32_t paper,
                                                  BadCell& bad)
{
    const auto& cells = referenceCellsOf(cellWidth);
    const int rows = k.height / scale / kRowHeight, columns = k.width / scale / cellWidth;
    std::vector<std::string> lines(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            CellBits bits{};
            for (int y = 0; y < kRowHeight; ++y)
                for (int x = 0; x < cellWidth; ++x)
                    if (k.at((c * cellWidth + x) * scale, (r * kRowHeight + y) * scale) != paper) {
                        const int bit = y * cellWidth + x;
                        bits[static_cast<std::size_t>(bit / 64)] |= std::uint64_t{1} << (bit % 64);
                    }
            const auto found = cells.find(bits);
            if (found == cells.end()) {
                bad = {r, c};
                return std::nullopt;
            }
            lines[static_cast<std::size_t>(r)] += static_cast<char>(found->second);
        }
    return lines;
}

std::string textOfCells(std::vector<std::string> lines)
{
    for (auto& l : lines)
        l.erase(l.find_last_not_of(' ') + 1);
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return pictureText(lines);
}

std::string readPixels(const Keys& k, const std::string& name, const ReadOptions& options)
{
    // The fills' colours, the commoner first: it is tried as the paper first.
    std::uint32_t colours[2] = {0, 0};
    std::size_t firstCount = 0;
    int found = 0;
    for (std::uint32_t p : k.pixels) {
        if (found >= 1 && p == colours[0]) {
            ++firstCount;
            continue;
        }
        if (found == 2 && p == colours[1])
            continue;
        if (found == 2)
            throw Error(name + ": more than two colours: a picture with a tiled fill, smoothed or changed "
                               "cannot be read from its pixels");
        colours[found++] = p;
        if (found == 1)
            firstCount = 1;
    }
    if (found < 2)
        return {};  // one colour: blank paper, no text
    if (firstCount * 2 < k.pixels.size())
        std::swap(colours[0], colours[1]);

    const std::vector<int> widths = options.cellWidth ? std::vector<int>{*options.cellWidth} : std::vector<int>{16, 8};
    bool onGrid = false;
    BadCell bad;
    for (int scale = kMaxScale; scale >= 1; --scale) {
        if (k.height % (scale * kRowHeight) || !isEnlarged(k, scale))
            continue;
        for (int cellWidth : widths) {
            if (k.width % (scale * cellWidth))
                continue;
            onGrid = true;
            for (std::uint32_t paper : colours) {
                BadCell here;
                if (auto lines = readCells(k, scale, cellWidth, paper, here))
                    return textOfCells(std::move(*lines));
                if (here.row > bad.row || (here.row == bad.row && here.column > bad.column))
                    bad = here;
            }
        }
    }
    if (!onGrid)
        throw Error(name + ": not on the grid of 16-pixel rows and cells of " +
                    (options.cellWidth ? std::to_string(*options.cellWidth) : std::string("16 or 8")) +
                    " pixels at any scale from 1 to 16");
    throw Error(name + ": the cell at row " + std::to_string(bad.row + 1) + ", column " +
                std::to_string(bad.column + 1) +
                " is neither a glyph nor a character of the text: a picture with a tiled fill, smoothed or "
                "changed cannot be read from its pixels");
}

}  // namespace

std::string readPictureText(const std::string& path, const std::string& shownName, const ReadOptions& options)
{
    return readPictureText(readWholeFile(path, kMaxFileBytes, msg::kOutOfResources, true, shownName),
                           shownName.empty() ? path : shownName, options);
}

std::string readPictureText(std::span<const std::uint8_t> bytes, const std::string& name, const ReadOptions& options)
{
    if (bytes.empty())
        return {};
    static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Keys keys;
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), kSignature, 8) == 0) {
        PngSource source{bytes, 0, {}, {}};
        std::vector<png_bytep> rows;
        std::optional<std::string> text;
        if (!decodePng(source, options.maxPixels, keys, rows, text))
            throw Error(name + ": not a valid PNG (" + source.error + ")");
        if (text && options.useKeptText)
            return *text;
        rgbaBytesToKeys(keys);
    } else if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') {
        const Bitmap picture = decodeBmp(bytes, {options.maxPixels});
        keys.width = picture.width();
        keys.height = picture.height();
        keys.pixels.resize(picture.pixelCount());
        for (int y = 0; y < keys.height; ++y)
            for (int x = 0; x < keys.width; ++x)
                keys.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(keys.width) +
                            static_cast<std::size_t>(x)] = (picture.row(y)[x] & kWhitePixel) | 0xFF000000u;
    } else {
        throw Error(name + ": neither a BMP nor a PNG picture");
    }
    return readPixels(keys, name, options);
}

}  // namespace mira
