// SPDX-License-Identifier: MIT
// --read: a picture's text, from its kept text chunk or from its cells.
#include "cli/picture_reader.h"

#include <png.h>

#include <array>
#include <csetjmp>
#include <cstring>
#include <map>
#include <numeric>
#include <vector>

#include "base/error.h"
#include "cli/terminal_text.h"
#include "base/file_io.h"
#include "raster/bmp_reader.h"
#include "render/build.h"
#include "render/picture_text.h"

namespace mira {
namespace {

constexpr int kMaxScale = 16;
constexpr std::int64_t kMaxFileBytes = std::int64_t{1} << 30;
constexpr png_alloc_size_t kMaxChunkBytes = png_alloc_size_t{16} << 20;

// A colour as the reader compares them: 0xAARRGGBB, every transparent pixel 0.
using Key = std::uint32_t;

// The picture as it comes, a row at a time, kept as runs of one colour and
// only where a row differs from the one above: an enlarged picture costs
// little more than the picture itself. Along the way it finds the largest
// scale the picture can be an enlargement of (every run and every change of
// row starts at a multiple of it) and the colours, up to a third.
class PictureRows {
public:
    struct Run {
        int x;  // up to the next run's x, or the width
        Key key;
        friend bool operator==(const Run&, const Run&) = default;
    };
    struct Row {
        int y;  // the first picture row that looks like this
        std::vector<Run> runs;
    };

    PictureRows(int width, int height) : width_(width), height_(height), grid_(std::gcd(width, height)) {}

    // The next row is the same as the one before (its bytes were compared).
    void repeat()
    {
        ++rowsAdded_;
        for (std::size_t i = 0; i < lastCounts_.size(); ++i)
            counts_[i] += lastCounts_[i];
    }

    void add(const Key* keys)
    {
        const int y = rowsAdded_++;
        if (tooManyColours_)
            return;
        const auto before = counts_;
        current_.clear();
        for (int x = 0; x < width_; ++x)
            if (x == 0 || keys[x] != keys[x - 1]) {
                current_.push_back({x, keys[x]});
                if (x)
                    grid_ = std::gcd(grid_, x);
            }
        for (std::size_t i = 0; i < current_.size(); ++i) {
            const int end = i + 1 < current_.size() ? current_[i + 1].x : width_;
            count(current_[i].key, static_cast<std::uint64_t>(end - current_[i].x));
        }
        for (std::size_t i = 0; i < lastCounts_.size(); ++i)
            lastCounts_[i] = counts_[i] - before[i];
        if (!rows_.empty() && rows_.back().runs == current_)
            return;
        if (y)
            grid_ = std::gcd(grid_, y);
        rows_.push_back({y, current_});
    }

    int width() const { return width_; }
    int height() const { return height_; }
    int grid() const { return grid_; }
    bool tooManyColours() const { return tooManyColours_; }
    // The colours, the commoner first; one or two.
    std::vector<Key> colours() const
    {
        std::vector<Key> c;
        for (int i = 0; i < found_; ++i)
            c.push_back(colours_[static_cast<std::size_t>(i)]);
        if (found_ == 2 && counts_[1] > counts_[0])
            std::swap(c[0], c[1]);
        return c;
    }
    // The row that picture row y looks like, from a search that starts at
    // hint (rows asked for in increasing order cost nothing to find).
    const Row& rowAt(int y, std::size_t& hint) const
    {
        if (hint >= rows_.size() || rows_[hint].y > y)
            hint = 0;
        while (hint + 1 < rows_.size() && rows_[hint + 1].y <= y)
            ++hint;
        return rows_[hint];
    }

private:
    void count(Key key, std::uint64_t n)
    {
        for (int i = 0; i < found_; ++i)
            if (colours_[static_cast<std::size_t>(i)] == key) {
                counts_[static_cast<std::size_t>(i)] += n;
                return;
            }
        if (found_ == 2) {
            tooManyColours_ = true;
            return;
        }
        colours_[static_cast<std::size_t>(found_)] = key;
        counts_[static_cast<std::size_t>(found_++)] = n;
    }

    int width_, height_;
    int grid_;
    int rowsAdded_ = 0;
    std::vector<Row> rows_;
    std::vector<Run> current_;
    std::array<Key, 2> colours_{};
    std::array<std::uint64_t, 2> counts_{};
    std::array<std::uint64_t, 2> lastCounts_{};  // the last row's share of counts_
    int found_ = 0;
    bool tooManyColours_ = false;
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

// The "Description" text of an iTXt chunk read so far, if any.
std::optional<std::string> keptText(png_structp png, png_infop info)
{
    png_textp texts = nullptr;
    int count = 0;
    png_get_text(png, info, &texts, &count);
    for (int i = 0; i < count; ++i)
        if (std::strcmp(texts[i].key, "Description") == 0 && texts[i].compression >= PNG_ITXT_COMPRESSION_NONE)
            return std::string(texts[i].text, texts[i].itxt_length);
    return std::nullopt;
}

// libpng's R, G, B, A bytes as keys.
void toKeys(const std::uint8_t* rgba, std::size_t n, Key* keys)
{
    for (std::size_t i = 0; i < n; ++i, rgba += 4)
        keys[i] = rgba[3] == 0 ? 0u : (Key{rgba[3]} << 24) | (Key{rgba[0]} << 16) | (Key{rgba[1]} << 8) | rgba[2];
}

// Decodes a PNG a row at a time into rows (made once the size is known)
// and, when it keeps one, its "Description" text; with useKeptText, a text
// before the image data ends the reading there. Everything that must
// outlive a jump back lives in the caller's frame.
bool decodePng(PngSource& source, bool useKeptText, std::int64_t maxPixels, std::optional<PictureRows>& rows,
               std::vector<std::uint8_t>& buffer, std::vector<Key>& keys, std::optional<std::string>& text)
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
    // No chunk may claim more memory than the largest text we keep could
    // need (401 lines of 4,096 bytes, three bytes of UTF-8 each), whatever
    // its length field says; libpng would only warn of one that claims more.
    png_set_chunk_malloc_max(png, kMaxChunkBytes);
    png_set_benign_errors(png, 0);
    png_read_info(png, info);
    text = keptText(png, info);
    if (!text || !useKeptText) {
        const auto w = png_get_image_width(png, info), h = png_get_image_height(png, info);
        if (std::uint64_t{w} * h > static_cast<std::uint64_t>(maxPixels))
            png_error(png, "too many pixels");
        rows.emplace(static_cast<int>(w), static_cast<int>(h));
        keys.resize(w);
        // A palette picture (as ours are) is read as its packed indices,
        // so a row equal to the one before costs only the comparison of
        // its few bytes; any other becomes 8-bit RGBA.
        const bool packed = png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE &&
                            png_get_interlace_type(png, info) == PNG_INTERLACE_NONE;
        std::array<Key, 256> palette;
        palette.fill(0xFF000000u);
        int passes = 1;
        if (packed) {
            png_colorp colours = nullptr;
            int count = 0;
            png_get_PLTE(png, info, &colours, &count);
            png_bytep alphas = nullptr;
            int alphaCount = 0;
            png_get_tRNS(png, info, &alphas, &alphaCount, nullptr);
            for (int i = 0; i < count && i < 256; ++i) {
                const Key alpha = i < alphaCount ? alphas[i] : 0xFFu;
                palette[static_cast<std::size_t>(i)] = alpha == 0 ? 0u
                                                                  : (alpha << 24) | (Key{colours[i].red} << 16) |
                                                                        (Key{colours[i].green} << 8) | colours[i].blue;
            }
        } else {
            png_set_expand(png);
            png_set_strip_16(png);
            png_set_gray_to_rgb(png);
            png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
            passes = png_set_interlace_handling(png);
        }
        png_read_update_info(png, info);
        const int depth = png_get_bit_depth(png, info);
        const std::size_t rowBytes = packed ? png_get_rowbytes(png, info) : std::size_t{w} * 4;
        const auto rowKeys = [&](const std::uint8_t* row) {
            if (!packed) {
                toKeys(row, w, keys.data());
                return;
            }
            const unsigned mask = (1u << depth) - 1;
            for (std::size_t x = 0; x < w; ++x) {
                const std::size_t bit = x * static_cast<std::size_t>(depth);
                const unsigned index = (row[bit / 8] >> (8 - depth - static_cast<int>(bit % 8))) & mask;
                keys[x] = palette[index];
            }
        };
        if (passes > 1) {
            // An interlaced picture needs all its rows at once; ours never are.
            buffer.resize(rowBytes * h);
            std::vector<png_bytep> rowPointers(h);
            for (std::size_t y = 0; y < h; ++y)
                rowPointers[y] = buffer.data() + y * rowBytes;
            png_read_image(png, rowPointers.data());
            for (std::size_t y = 0; y < h; ++y) {
                rowKeys(rowPointers[y]);
                rows->add(keys.data());
            }
        } else {
            // Two row buffers: a row equal to the one before (most rows of an
            // enlarged picture) is known by its bytes alone.
            buffer.resize(2 * rowBytes);
            for (std::size_t y = 0; y < h; ++y) {
                std::uint8_t* row = buffer.data() + (y % 2) * rowBytes;
                png_read_row(png, row, nullptr);
                if (y && std::memcmp(row, buffer.data() + ((y + 1) % 2) * rowBytes, rowBytes) == 0) {
                    rows->repeat();
                    continue;
                }
                rowKeys(row);
                rows->add(keys.data());
            }
        }
        png_read_end(png, info);
        if (!text)
            text = keptText(png, info);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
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
    BuildInput in;
    in.lines = order;
    in.width = cellWidth;
    in.height = static_cast<int>(order.size()) * kRowHeight;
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

struct BadCell {
    int row = -1, column = -1;
};

// The cells' bytes, row by row, with paper in the given colour; nullopt and
// the first cell that matches no byte when the reading fails. A band of 16
// rows is made ink and paper at a time, one entry a cell pixel.
std::optional<std::vector<std::string>> readCells(const PictureRows& picture, int scale, int cellWidth, Key paper,
                                                  BadCell& bad)
{
    const auto& cells = referenceCellsOf(cellWidth);
    const int w = picture.width() / scale;
    const int rows = picture.height() / scale / kRowHeight, columns = w / cellWidth;
    std::vector<std::string> lines(static_cast<std::size_t>(rows));
    std::vector<std::uint8_t> band(static_cast<std::size_t>(w) * kRowHeight);
    std::size_t hint = 0;
    for (int r = 0; r < rows; ++r) {
        for (int y = 0; y < kRowHeight; ++y) {
            const auto& runs = picture.rowAt((r * kRowHeight + y) * scale, hint).runs;
            std::uint8_t* ink = band.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
            std::size_t run = 0;
            for (int x = 0; x < w; ++x) {
                while (run + 1 < runs.size() && runs[run + 1].x <= x * scale)
                    ++run;
                ink[x] = runs[run].key != paper;
            }
        }
        for (int c = 0; c < columns; ++c) {
            CellBits bits{};
            for (int y = 0; y < kRowHeight; ++y)
                for (int x = 0; x < cellWidth; ++x)
                    if (band[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                             static_cast<std::size_t>(c * cellWidth + x)]) {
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

std::string readPixels(const PictureRows& picture, const std::string& name, const ReadOptions& options)
{
    if (picture.tooManyColours())
        throw Error(name + ": more than two colours: a picture with a tiled fill, smoothed or changed "
                           "cannot be read from its pixels");
    const std::vector<Key> colours = picture.colours();
    if (colours.size() < 2)
        return {};  // one colour: blank paper, no text

    const std::vector<int> widths = options.cellWidth ? std::vector<int>{*options.cellWidth} : std::vector<int>{16, 8};
    bool onGrid = false;
    BadCell bad;
    for (int scale = kMaxScale; scale >= 1; --scale) {
        if (picture.grid() % scale || picture.height() % (scale * kRowHeight))
            continue;
        for (int cellWidth : widths) {
            if (picture.width() % (scale * cellWidth))
                continue;
            onGrid = true;
            for (Key paper : colours) {  // the commoner colour is tried as the paper first
                BadCell here;
                if (auto lines = readCells(picture, scale, cellWidth, paper, here))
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

std::string readText(std::span<const std::uint8_t> bytes, const std::string& name, const ReadOptions& options);

}  // namespace

PictureReading readPictureText(const std::string& path, const std::string& shownName, const ReadOptions& options)
{
    return readPictureText(readWholeFile(path, kMaxFileBytes, msg::kOutOfResources, true, shownName),
                           shownName.empty() ? path : shownName, options);
}

PictureReading readPictureText(std::span<const std::uint8_t> bytes, const std::string& name, const ReadOptions& options)
{
    const std::string text = readText(bytes, name, options);
    return {text.empty() ? text : cli::printableText(text) + "\n", {}};
}

namespace {
std::string readText(std::span<const std::uint8_t> bytes, const std::string& name, const ReadOptions& options)
{
    if (bytes.empty())
        return {};
    static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::optional<PictureRows> rows;
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), kSignature, 8) == 0) {
        PngSource source{bytes, 0, {}, {}};
        std::vector<std::uint8_t> buffer;
        std::vector<Key> keys;
        std::optional<std::string> text;
        if (!decodePng(source, options.useKeptText, options.maxPixels, rows, buffer, keys, text))
            throw Error(name + ": not a valid PNG (" + source.error + ")");
        if (text && options.useKeptText)
            return *text;
    } else if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') {
        const Bitmap picture = decodeBmp(bytes, {options.maxPixels});
        rows.emplace(picture.width(), picture.height());
        std::vector<Key> keys(static_cast<std::size_t>(picture.width()));
        for (int y = 0; y < picture.height(); ++y) {
            const Pixel* p = picture.rowIsZero(y) ? nullptr : picture.row(y);
            for (std::size_t x = 0; x < keys.size(); ++x)
                keys[x] = (p ? p[x] & kWhitePixel : 0u) | 0xFF000000u;
            rows->add(keys.data());
        }
    } else {
        throw Error(name + ": neither a BMP nor a PNG picture");
    }
    return readPixels(*rows, name, options);
}
}  // namespace

}  // namespace mira
