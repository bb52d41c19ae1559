// SPDX-License-Identifier: MIT
// --read: a picture's text, from its kept text chunk or from its cells. The
// file is read once, from start to end, a piece at a time (a pipe works as
// well as a file); no buffer grows with the picture but an interlaced PNG's
// bit a pixel.
#include "cli/picture_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <numeric>
#include <vector>

#include "base/error.h"
#include "cli/terminal_text.h"
#include "raster/bmp_reader.h"
#include "render/build.h"
#include "render/picture_text.h"

namespace mira {
namespace {

constexpr int kMaxScale = 16;
// The tool draws at most this many bytes of a line: cells past them must be blank.
constexpr int kMaxColumns = 4096;
// A PNG's rows are read whole (their filters need the row above): no longer
// than this. The tool's own widest, 268,435,456 pixels at one bit, fits.
constexpr std::uint64_t kMaxRowBytes = std::uint64_t{1} << 25;
// An interlaced PNG is kept as one bit a pixel until its last pass, with its
// row: no more than this in all.
constexpr std::uint64_t kMaxInterlacedBytes = std::uint64_t{48} << 20;
// The largest kept text the tool writes: 401 lines of 4,096 bytes, each byte
// at most three bytes of UTF-8, and the line breaks.
constexpr std::uint64_t kMaxKeptTextBytes = 401 * 4096 * 3 + 400;
// zlib's deflate makes at most 1,032 bytes of one byte of its stream.
constexpr std::uint64_t kMaxInflation = 1032;

// A colour as the reader compares them: 0xAARRGGBB, every transparent pixel 0.
using Key = std::uint32_t;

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

// The reading of the cells at one scale and cell width, with either colour as
// the paper: each band of 16 cell rows gathers the bits of colour 1 at the
// cell pixels (the first picture pixel of each scale × scale block), then
// looks each cell up, as it is with colour 0 as paper and inverted with
// colour 1 as paper.
class CellGrid {
public:
    CellGrid(int scale, int cellWidth, int width, int height)
        : scale_(scale), cellWidth_(cellWidth), columns_(width / (scale * cellWidth)),
          rows_(height / (scale * kRowHeight)), kept_(std::min(columns_, kMaxColumns)),
          bits_(static_cast<std::size_t>(kept_)), wholeWidth_(columns_ * scale * cellWidth),
          wholeHeight_(rows_ * scale * kRowHeight)
    {
        for (auto& p : papers_)
            p.lines.resize(static_cast<std::size_t>(rows_));
    }

    int scale() const { return scale_; }
    int cellWidth() const { return cellWidth_; }
    bool hasCells() const { return columns_ > 0 && rows_ > 0; }
    bool failed(int paper) const { return papers_[static_cast<std::size_t>(paper)].failed; }
    bool clean(int paper) const { return !papers_[static_cast<std::size_t>(paper)].inkOutside; }
    std::pair<int, int> badCell(int paper) const
    {
        const Paper& p = papers_[static_cast<std::size_t>(paper)];
        return {p.badRow, p.badColumn};
    }
    int partialColumns() const { return wholeWidth_; }
    int partialRows() const { return wholeHeight_; }
    const std::vector<std::string>& lines(int paper) const { return papers_[static_cast<std::size_t>(paper)].lines; }

    // A run of colour `slot` (0 or 1) in picture row y.
    void run(int y, int x0, int x1, int slot)
    {
        if (y >= wholeHeight_ || x1 > wholeWidth_) {
            // The part past the whole cells: ink there is only noted.
            const int from = y >= wholeHeight_ ? x0 : std::max(x0, wholeWidth_);
            if (from < x1)
                papers_[static_cast<std::size_t>(1 - slot)].inkOutside = true;
            if (y >= wholeHeight_)
                return;
            x1 = std::min(x1, wholeWidth_);
            if (x0 >= x1)
                return;
        }
        const int keptWidth = kept_ * scale_ * cellWidth_;
        if (x1 > keptWidth) {
            // Cells past the last column the tool draws must be blank.
            const int from = std::max(x0, keptWidth);
            Paper& p = papers_[static_cast<std::size_t>(1 - slot)];
            const int column = from / (scale_ * cellWidth_);
            if (!p.failed || p.farColumn < 0)
                p.farColumn = p.farColumn < 0 ? column : std::min(p.farColumn, column);
            x1 = keptWidth;
            if (x0 >= x1)
                return;
        }
        if (slot == 0 || y % scale_ != 0)
            return;
        const int cy = (y / scale_) % kRowHeight;
        // The cell pixels the run covers: the first pixel of each block.
        int from = (x0 + scale_ - 1) / scale_, to = (x1 + scale_ - 1) / scale_;
        while (from < to) {
            const int column = from / cellWidth_;
            const int end = std::min(to, (column + 1) * cellWidth_);
            const int bit = cy * cellWidth_ + from % cellWidth_, count = end - from;
            CellBits& cell = bits_[static_cast<std::size_t>(column)];
            const std::uint64_t mask = (count == 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << count) - 1))
                                       << (bit % 64);
            cell[static_cast<std::size_t>(bit / 64)] |= mask;
            from = end;
        }
    }

    // Picture row y is complete; a band is looked up once its last cell row
    // (in the order the rows come) has been given.
    void rowDone(int y, bool topDown)
    {
        if (y >= wholeHeight_ || y % scale_ != 0)
            return;
        const int cy = (y / scale_) % kRowHeight;
        if (cy != (topDown ? kRowHeight - 1 : 0))
            return;
        const int band = y / scale_ / kRowHeight;
        const auto& cells = referenceCellsOf(cellWidth_);
        CellBits all{};
        for (int bit = 0; bit < kRowHeight * cellWidth_; ++bit)
            all[static_cast<std::size_t>(bit / 64)] |= std::uint64_t{1} << (bit % 64);
        for (int paper = 0; paper < 2; ++paper) {
            Paper& p = papers_[static_cast<std::size_t>(paper)];
            if (p.failed)
                continue;
            std::string& line = p.lines[static_cast<std::size_t>(band)];
            line.clear();
            for (int c = 0; c < kept_ && !p.failed; ++c) {
                CellBits ink = bits_[static_cast<std::size_t>(c)];
                if (paper == 1)
                    for (std::size_t i = 0; i < ink.size(); ++i)
                        ink[i] = ~ink[i] & all[i];
                const auto found = cells.find(ink);
                if (found == cells.end())
                    fail(p, band, c);
                else
                    line += static_cast<char>(found->second);
            }
            if (!p.failed && p.farColumn >= 0)
                fail(p, band, p.farColumn);
            if (!p.failed)
                line.erase(line.find_last_not_of(' ') + 1);
        }
        std::fill(bits_.begin(), bits_.end(), CellBits{});
        for (auto& p : papers_)
            p.farColumn = -1;
    }

private:
    struct Paper {
        std::vector<std::string> lines;
        bool failed = false;
        bool inkOutside = false;
        int badRow = -1, badColumn = -1;
        int farColumn = -1;  // the first non-blank cell of this band past kMaxColumns
    };

    static void fail(Paper& p, int row, int column)
    {
        p.failed = true;
        p.badRow = row;
        p.badColumn = column;
        p.lines.clear();
        p.lines.shrink_to_fit();
    }

    int scale_, cellWidth_;
    int columns_, rows_, kept_;
    std::vector<CellBits> bits_;
    int wholeWidth_, wholeHeight_;
    std::array<Paper, 2> papers_;
};

[[noreturn]] void throwTooManyColours(const std::string& name)
{
    throw Error(name + ": more than two colours: a picture with a tiled fill, smoothed or changed cannot be read "
                       "from its pixels");
}

// The pixels of a picture as they come, row by row in runs of one colour,
// read at once by every grid of cells that may fit them. It finds the
// largest scale the picture can be an enlargement of (every change of colour
// along a row and every change of row at a multiple of it) and the colours,
// and stops wanting more as soon as no reading can succeed.
class CellReader {
public:
    CellReader(int width, int height, bool topDown, const std::string& name, const ReadOptions& options)
        : width_(width), height_(height), topDown_(topDown), name_(name), options_(options)
    {
        const std::vector<int> widths =
            options.cellWidth ? std::vector<int>{*options.cellWidth} : std::vector<int>{16, 8};
        for (int scale = kMaxScale; scale >= 1; --scale)
            for (int cellWidth : widths)
                if (scale * cellWidth <= width && scale * kRowHeight <= height)
                    grids_.emplace_back(scale, cellWidth, width, height);
        // Rows are compared only where a scale above 1 can fit a row of cells.
        if (height >= 2 * kRowHeight && width > 0) {
            const std::size_t words = (static_cast<std::size_t>(width) + 63) / 64;
            row_.assign(words, 0);
            above_.assign(words, 0);
        }
    }

    void beginRow(int y)
    {
        y_ = y;
        runStart_ = 0;
        runSlot_ = -1;
        std::fill(row_.begin(), row_.end(), 0);
    }

    // n pixels of the row from x (the pieces of a row come in order).
    void run(int x, int n, Key key)
    {
        if (n <= 0 || tooManyColours_)
            return;
        const int slot = slotOf(key);
        if (slot < 0)
            return;
        counts_[static_cast<std::size_t>(slot)] += static_cast<std::uint64_t>(n);
        if (slot != runSlot_) {
            if (runSlot_ >= 0) {
                flushRun(x);
                grid_ = std::gcd(grid_, x);
            }
            runStart_ = x;
            runSlot_ = slot;
        }
    }
    void pixels(int x, const Key* keys, int n)
    {
        int start = 0;
        for (int i = 1; i <= n; ++i)
            if (i == n || keys[i] != keys[start]) {
                run(x + start, i - start, keys[start]);
                start = i;
            }
    }

    void endRow()
    {
        if (tooManyColours_)
            return;
        flushRun(width_);
        if (!row_.empty()) {
            if (rowsSeen_ > 0 && row_ != above_)
                grid_ = std::gcd(grid_, topDown_ ? y_ : y_ + 1);
            std::swap(row_, above_);
        }
        ++rowsSeen_;
        for (CellGrid& g : grids_)
            if (grid_ % g.scale() == 0)
                g.rowDone(y_, topDown_);
    }

    // True once no grid can read the picture: the rest need not be read.
    bool hopeless() const
    {
        if (tooManyColours_)
            return true;
        if (found_ < 2)
            return false;
        for (const CellGrid& g : grids_)
            if (grid_ % g.scale() == 0 && (!g.failed(0) || !g.failed(1)))
                return false;
        return !grids_.empty();
    }

    PictureReading finish() const
    {
        if (tooManyColours_)
            throwTooManyColours(name_);
        if (found_ < 2)
            return {};  // one colour: blank paper, no text
        const int commoner = counts_[1] > counts_[0] ? 1 : 0;
        const CellGrid* chosen = nullptr;
        int chosenPaper = 0;
        bool chosenClean = false;
        // The first grid that reads, larger scales first, 16-pixel cells
        // before 8-pixel ones, the commoner colour as paper first; one whose
        // part past the whole cells is blank before one whose part is not.
        for (const bool clean : {true, false}) {
            for (const CellGrid& g : grids_) {
                if (grid_ % g.scale() != 0 || !g.hasCells())
                    continue;
                for (const int paper : {commoner, 1 - commoner})
                    if (!chosen && !g.failed(paper) && g.clean(paper) == clean) {
                        chosen = &g;
                        chosenPaper = paper;
                        chosenClean = clean;
                    }
            }
        }
        if (!chosen) {
            if (grids_.empty())
                return {{},
                        {name_ + ": no whole cell of the grid (16-pixel rows, cells of " + cellWidths() +
                         " pixels): nothing is read"}};
            std::pair<int, int> bad{-1, -1};
            for (const CellGrid& g : grids_)
                if (grid_ % g.scale() == 0)
                    for (const int paper : {0, 1})
                        bad = std::max(bad, g.badCell(paper));
            throw Error(name_ + ": the cell at row " + std::to_string(bad.first + 1) + ", column " +
                        std::to_string(bad.second + 1) +
                        " is neither a glyph nor a character of the text: a picture with a tiled fill, smoothed "
                        "or changed cannot be read from its pixels");
        }
        std::vector<std::string> lines = chosen->lines(chosenPaper);
        while (!lines.empty() && lines.back().empty())
            lines.pop_back();
        PictureReading reading;
        for (const auto& l : lines)
            reading.text += pictureText({l}) + "\n";
        if (!chosenClean) {
            const int columns = width_ - chosen->partialColumns(), rows = height_ - chosen->partialRows();
            reading.notes.push_back(name_ + ": the " + std::to_string(columns) + " pixel columns right of the whole " +
                                    "cells and the " + std::to_string(rows) +
                                    " pixel rows below them are not blank; they are not read");
        }
        // A picture that reads in both cell widths at the same scale.
        if (!options_.cellWidth)
            for (const CellGrid& g : grids_)
                if (&g != chosen && g.scale() == chosen->scale() && !g.failed(chosenPaper) &&
                    g.clean(chosenPaper) == chosenClean && g.lines(chosenPaper) != chosen->lines(chosenPaper)) {
                    reading.notes.push_back(name_ + ": read as cells of " + std::to_string(chosen->cellWidth()) +
                                            " pixels; it reads as cells of " + std::to_string(g.cellWidth()) +
                                            " pixels too (--cell " + std::to_string(g.cellWidth()) + ")");
                    break;
                }
        return reading;
    }

private:
    int slotOf(Key key)
    {
        for (int i = 0; i < found_; ++i)
            if (colours_[static_cast<std::size_t>(i)] == key)
                return i;
        if (found_ == 2) {
            tooManyColours_ = true;
            return -1;
        }
        colours_[static_cast<std::size_t>(found_)] = key;
        return found_++;
    }

    void flushRun(int end)
    {
        if (runSlot_ < 0 || end <= runStart_)
            return;
        if (runSlot_ == 1 && !row_.empty())
            for (int x = runStart_; x < end;) {
                const int bit = x % 64, count = std::min(64 - bit, end - x);
                row_[static_cast<std::size_t>(x / 64)] |=
                    (count == 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << count) - 1)) << bit;
                x += count;
            }
        for (CellGrid& g : grids_)
            if (grid_ % g.scale() == 0)
                g.run(y_, runStart_, end, runSlot_);
        runStart_ = end;
    }

    std::string cellWidths() const
    {
        return options_.cellWidth ? std::to_string(*options_.cellWidth) : std::string("16 or 8");
    }

    int width_, height_;
    bool topDown_;
    std::string name_;
    ReadOptions options_;
    std::vector<CellGrid> grids_;
    int grid_ = 0;  // the gcd of every change's place; 0 before the first
    int y_ = 0, rowsSeen_ = 0;
    int runStart_ = 0, runSlot_ = -1;
    std::vector<std::uint64_t> row_, above_;  // this row and the one before, a bit a pixel (colour 1)
    std::array<Key, 2> colours_{};
    std::array<std::uint64_t, 2> counts_{};
    int found_ = 0;
    bool tooManyColours_ = false;
};

// The file's bytes in order, a piece at a time, from a descriptor or memory;
// its length when it is known (a regular file, memory).
class Source {
public:
    Source(int fd, std::optional<std::uint64_t> length, std::string name)
        : fd_(fd), length_(length), name_(std::move(name))
    {
    }
    Source(std::span<const std::uint8_t> bytes, std::string name)
        : memory_(bytes), length_(bytes.size()), name_(std::move(name))
    {
    }

    std::optional<std::uint64_t> length() const { return length_; }
    std::uint64_t position() const { return position_; }

    std::size_t read(std::uint8_t* p, std::size_t n)
    {
        if (fd_ < 0) {
            const std::size_t k = std::min(n, memory_.size() - static_cast<std::size_t>(position_));
            std::memcpy(p, memory_.data() + position_, k);
            position_ += k;
            return k;
        }
        for (;;) {
            const ssize_t k = ::read(fd_, p, n);
            if (k < 0 && errno == EINTR)
                continue;
            if (k < 0)
                throw Error(formatMessage(msg::kCannotOpenFile, name_));
            position_ += static_cast<std::uint64_t>(k);
            return static_cast<std::size_t>(k);
        }
    }
    // Exactly n bytes, or false at the end of the file.
    bool exact(std::uint8_t* p, std::size_t n)
    {
        for (std::size_t got = 0; got < n;) {
            const std::size_t k = read(p + got, n - got);
            if (k == 0)
                return false;
            got += k;
        }
        return true;
    }

private:
    int fd_ = -1;
    std::span<const std::uint8_t> memory_;
    std::optional<std::uint64_t> length_;
    std::uint64_t position_ = 0;
    std::string name_;
};

// A refusal of a PNG, as the reader names it.
struct PngFailure {
    std::string reason;
};
[[noreturn]] void bad(const std::string& reason) { throw PngFailure{reason}; }

std::uint32_t big32(const std::uint8_t* p)
{
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// The chunks of a PNG read in order, each checked against its CRC.
class Chunks {
public:
    explicit Chunks(Source& in) : in_(in) {}

    // The next chunk's type and length; false at the end of the file.
    bool next(std::string& type, std::uint32_t& length)
    {
        if (left_ > 0 || !crcChecked_)
            finish();
        std::uint8_t head[8];
        if (!in_.exact(head, 8))
            return false;
        length = big32(head);
        if (length > 0x7FFFFFFFu)
            bad("a chunk's length is too large");
        type.assign(reinterpret_cast<const char*>(head + 4), 4);
        for (const char c : type)
            if (!std::isalpha(static_cast<unsigned char>(c)))
                bad("a chunk's type is not letters");
        if (std::uint64_t{length} + 4 > bytesLeftInFile())
            bad("a " + cli::terminalSafe(type) + " chunk of " + std::to_string(length) +
                " bytes, more than the file holds");
        left_ = length;
        crc_ = crc32(0, head + 4, 4);
        crcChecked_ = false;
        return true;
    }
    std::uint32_t left() const { return left_; }
    // Up to n bytes of the chunk's data.
    std::size_t read(std::uint8_t* p, std::size_t n)
    {
        n = std::min<std::size_t>(n, left_);
        if (n == 0)
            return 0;
        const std::size_t k = in_.read(p, n);
        if (k == 0)
            bad("the file ends too soon");
        crc_ = crc32(crc_, p, static_cast<uInt>(k));
        left_ -= static_cast<std::uint32_t>(k);
        return k;
    }
    void exact(std::uint8_t* p, std::size_t n)
    {
        for (std::size_t got = 0; got < n;)
            got += read(p + got, n - got);
    }
    // Reads what is left of the chunk (unlooked at) and checks its CRC.
    void finish()
    {
        std::uint8_t scratch[8192];
        while (left_ > 0)
            read(scratch, std::min<std::size_t>(left_, sizeof scratch));
        std::uint8_t crc[4];
        if (!in_.exact(crc, 4))
            bad("the file ends too soon");
        if (big32(crc) != static_cast<std::uint32_t>(crc_))
            bad("a chunk's CRC is wrong");
        crcChecked_ = true;
    }
    std::uint64_t bytesLeftInFile() const
    {
        const auto length = in_.length();
        return length ? *length - std::min(*length, in_.position()) : ~std::uint64_t{0};
    }

private:
    Source& in_;
    std::uint32_t left_ = 0;
    uLong crc_ = 0;
    bool crcChecked_ = true;
};

// A zlib stream inflated a piece at a time, with nothing held but its window.
class Inflater {
public:
    Inflater()
    {
        if (inflateInit(&z_) != Z_OK)
            throw Error(msg::kOutOfResources);
    }
    ~Inflater() { inflateEnd(&z_); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Up to n bytes into out, taking input from more(buffer, size) as
    // needed: fewer only where the stream (or its input) ends.
    template <typename More>
    std::size_t get(std::uint8_t* out, std::size_t n, More more)
    {
        z_.next_out = out;
        z_.avail_out = static_cast<uInt>(n);
        while (z_.avail_out > 0 && !ended_) {
            if (z_.avail_in == 0) {
                const std::size_t k = more(input_.data(), input_.size());
                if (k == 0)
                    break;
                z_.next_in = input_.data();
                z_.avail_in = static_cast<uInt>(k);
            }
            const int rc = inflate(&z_, Z_NO_FLUSH);
            if (rc == Z_STREAM_END)
                ended_ = true;
            else if (rc != Z_OK)
                bad(std::string("not a valid zlib stream (") + (z_.msg ? z_.msg : "error") + ")");
        }
        return n - z_.avail_out;
    }
    bool ended() const { return ended_; }

private:
    z_stream z_{};
    std::array<std::uint8_t, 1 << 16> input_{};
    bool ended_ = false;
};

struct PngHeader {
    std::uint32_t width = 0, height = 0;
    int depth = 0, colourType = 0;
    bool interlaced = false;
    int channels() const
    {
        switch (colourType) {
        case 0:
        case 3: return 1;
        case 4: return 2;
        case 2: return 3;
        default: return 4;
        }
    }
    int bitsPerPixel() const { return depth * channels(); }
    std::uint64_t rowBytes(std::uint64_t pixels) const
    {
        return (pixels * static_cast<std::uint64_t>(bitsPerPixel()) + 7) / 8;
    }
};

// The colours of a PNG's pixels: a palette, and the one transparent grey or
// colour of a picture without one.
struct PngColours {
    std::array<Key, 256> palette;
    std::optional<std::array<std::uint16_t, 3>> transparent;
    PngColours() { palette.fill(0xFF000000u); }
};

// Writes the keys of n pixels of an unfiltered row (from its pixel x0) into keys.
void rowKeys(const PngHeader& h, const PngColours& c, const std::uint8_t* row, std::size_t x0, std::size_t n, Key* keys)
{
    const int d = h.depth;
    const auto sample = [&](std::size_t index) -> std::uint16_t {  // the index-th sample of the row
        if (d == 16)
            return static_cast<std::uint16_t>((row[2 * index] << 8) | row[2 * index + 1]);
        if (d == 8)
            return row[index];
        const std::size_t bit = index * static_cast<std::size_t>(d);
        return static_cast<std::uint16_t>((row[bit / 8] >> (8 - d - static_cast<int>(bit % 8))) & ((1 << d) - 1));
    };
    // A sample scaled to 8 bits, as libpng expands and strips it.
    const auto eight = [&](std::uint16_t v) -> Key {
        return d == 16 ? Key{static_cast<std::uint32_t>(v >> 8)} : d == 8 ? v : Key{v * 255u / ((1u << d) - 1)};
    };
    const auto channels = static_cast<std::size_t>(h.channels());
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t s = (x0 + i) * channels;
        Key k = 0;
        switch (h.colourType) {
        case 3: k = c.palette[sample(s)]; break;
        case 0: {
            const std::uint16_t g = sample(s);
            const Key v = eight(g);
            k = c.transparent && (*c.transparent)[0] == g ? 0 : 0xFF000000u | (v << 16) | (v << 8) | v;
            break;
        }
        case 2: {
            const std::uint16_t r = sample(s), g = sample(s + 1), b = sample(s + 2);
            k = c.transparent && *c.transparent == std::array<std::uint16_t, 3>{r, g, b}
                    ? 0
                    : 0xFF000000u | (eight(r) << 16) | (eight(g) << 8) | eight(b);
            break;
        }
        case 4: {
            const Key v = eight(sample(s)), a = eight(sample(s + 1));
            k = a == 0 ? 0 : (a << 24) | (v << 16) | (v << 8) | v;
            break;
        }
        default: {
            const Key a = eight(sample(s + 3));
            k = a == 0 ? 0 : (a << 24) | (eight(sample(s)) << 16) | (eight(sample(s + 1)) << 8) | eight(sample(s + 2));
        }
        }
        keys[i] = k;
    }
}

// The seven passes of Adam7: where each starts and how far its pixels lie apart.
struct Pass {
    std::uint32_t x0, y0, dx, dy;
};
constexpr Pass kAdam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                           {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

std::uint64_t passSize(std::uint64_t size, std::uint32_t start, std::uint32_t step)
{
    return size > static_cast<std::uint64_t>(start) ? (size - static_cast<std::uint64_t>(start) + step - 1) / step : 0;
}

// Unfilters a row in place: row holds the row above (zeros for a pass's
// first), and becomes this row as the filtered bytes of `filtered` come.
class Unfilter {
public:
    Unfilter(std::uint8_t* row, int filter, std::size_t bpp) : row_(row), filter_(filter), bpp_(bpp)
    {
        if (filter > 4)
            bad("a row's filter type is " + std::to_string(filter));
    }
    void take(const std::uint8_t* filtered, std::size_t n)
    {
        for (std::size_t j = 0; j < n; ++j, ++i_) {
            const unsigned above = row_[i_];
            const unsigned left = i_ >= bpp_ ? row_[i_ - bpp_] : 0;
            const unsigned corner = i_ >= bpp_ ? corner_[i_ % bpp_] : 0;
            corner_[i_ % bpp_] = static_cast<std::uint8_t>(above);
            unsigned predicted = 0;
            switch (filter_) {
            case 1: predicted = left; break;
            case 2: predicted = above; break;
            case 3: predicted = (left + above) / 2; break;
            case 4: {
                const int p = static_cast<int>(left + above) - static_cast<int>(corner);
                const int pa = std::abs(p - static_cast<int>(left)), pb = std::abs(p - static_cast<int>(above)),
                          pc = std::abs(p - static_cast<int>(corner));
                predicted = pa <= pb && pa <= pc ? left : pb <= pc ? above : corner;
                break;
            }
            default: break;
            }
            row_[i_] = static_cast<std::uint8_t>(filtered[j] + predicted);
        }
    }

private:
    std::uint8_t* row_;
    int filter_;
    std::size_t bpp_;
    std::size_t i_ = 0;
    std::array<std::uint8_t, 8> corner_{};
};

// The kept text of an iTXt chunk "Description", or nullopt for any other
// chunk; the rest of the chunk is left for the caller to skip.
std::optional<std::string> descriptionOf(Chunks& chunks)
{
    constexpr std::string_view kKeyword("Description\0", 12);
    if (chunks.left() < kKeyword.size() + 2)
        return std::nullopt;
    std::array<std::uint8_t, 14> head{};
    chunks.exact(head.data(), head.size());
    if (std::string_view(reinterpret_cast<const char*>(head.data()), kKeyword.size()) != kKeyword)
        return std::nullopt;
    const bool compressed = head[12] != 0;
    if (compressed && head[13] != 0)
        bad("iTXt: unknown compression method");
    if (!compressed && chunks.left() > kMaxKeptTextBytes + 1024)
        bad("iTXt: a Description longer than any text the tool keeps");
    // The language tag and the translated keyword, each up to its zero byte.
    for (int zeros = 0; zeros < 2;) {
        std::uint8_t b = 0;
        if (chunks.left() == 0)
            bad("iTXt: the chunk ends inside its header");
        chunks.exact(&b, 1);
        zeros += b == 0;
    }
    std::string text;
    if (!compressed) {
        text.resize(chunks.left());
        chunks.exact(reinterpret_cast<std::uint8_t*>(text.data()), text.size());
        return text;
    }
    Inflater inflater;
    std::array<std::uint8_t, 1 << 16> piece{};
    for (;;) {
        const std::size_t got =
            inflater.get(piece.data(), piece.size(), [&](std::uint8_t* p, std::size_t n) { return chunks.read(p, n); });
        text.append(reinterpret_cast<const char*>(piece.data()), got);
        if (text.size() > kMaxKeptTextBytes)
            bad("iTXt: a Description that inflates past any text the tool keeps");
        if (got < piece.size())
            break;
    }
    if (!inflater.ended())
        bad("iTXt: the compressed text ends too soon");
    return text;
}

PictureReading keptReading(const std::string& text) { return {cli::printableText(text) + "\n", {}}; }

// A PNG after its signature: its kept text when it has one and that is
// wanted (only what comes before the image data is read then), otherwise its
// cells, read as its rows come.
PictureReading readPng(Source& in, const std::string& name, const ReadOptions& options)
{
    Chunks chunks(in);
    std::string type;
    std::uint32_t length = 0;
    if (!chunks.next(type, length) || type != "IHDR" || length != 13)
        bad("no IHDR chunk first");
    std::uint8_t ih[13];
    chunks.exact(ih, sizeof ih);
    PngHeader h;
    h.width = big32(ih);
    h.height = big32(ih + 4);
    h.depth = ih[8];
    h.colourType = ih[9];
    h.interlaced = ih[12] == 1;
    if (h.width == 0 || h.height == 0 || h.width > 0x7FFFFFFFu || h.height > 0x7FFFFFFFu)
        bad("an image size of 0 or past 2^31");
    const int d = h.depth;
    const bool depthFits = (h.colourType == 0 && (d == 1 || d == 2 || d == 4 || d == 8 || d == 16)) ||
                           (h.colourType == 3 && (d == 1 || d == 2 || d == 4 || d == 8)) ||
                           ((h.colourType == 2 || h.colourType == 4 || h.colourType == 6) && (d == 8 || d == 16));
    if (!depthFits)
        bad("colour type " + std::to_string(h.colourType) + " with bit depth " + std::to_string(d));
    if (ih[10] != 0 || ih[11] != 0 || ih[12] > 1)
        bad("an unknown compression, filter or interlace method");
    const std::uint64_t pixels = std::uint64_t{h.width} * h.height;
    if (pixels > static_cast<std::uint64_t>(std::min(options.maxPixels, Bitmap::kMaxPixels)))
        bad(std::to_string(h.width) + " x " + std::to_string(h.height) + " pixels, more than the " +
            std::to_string(Bitmap::kMaxPixels) + " a picture may hold");

    PngColours colours;
    std::optional<std::string> text;
    bool palette = false;
    std::vector<std::uint8_t> alphas;
    for (;;) {
        if (!chunks.next(type, length))
            bad("the file ends before the image data");
        if (type == "IDAT")
            break;
        if (type == "IEND")
            bad("no image data");
        if (type == "PLTE") {
            if (length % 3 != 0 || length > 768)
                bad("a palette of " + std::to_string(length) + " bytes");
            std::uint8_t rgb[768];
            chunks.exact(rgb, length);
            for (std::size_t i = 0; i < length / 3; ++i) {
                const std::uint8_t* c = rgb + 3 * i;
                colours.palette[i] = 0xFF000000u | (Key{c[0]} << 16) | (Key{c[1]} << 8) | c[2];
            }
            palette = true;
        } else if (type == "tRNS") {
            if (length > 256)
                bad("a transparency chunk of " + std::to_string(length) + " bytes");
            alphas.resize(length);
            chunks.exact(alphas.data(), length);
            const auto at = [&](std::size_t i) {
                return static_cast<std::uint16_t>(i + 1 < alphas.size() ? (alphas[i] << 8) | alphas[i + 1] : 0);
            };
            if (h.colourType == 0 && length >= 2)
                colours.transparent = std::array<std::uint16_t, 3>{at(0), 0, 0};
            else if (h.colourType == 2 && length >= 6)
                colours.transparent = std::array<std::uint16_t, 3>{at(0), at(2), at(4)};
        } else if (type == "iTXt") {
            if (!text)
                text = descriptionOf(chunks);
        } else if (std::isupper(static_cast<unsigned char>(type[0])) && type != "IHDR") {
            bad("an unknown critical chunk " + type);
        }
        // Whatever is left of a chunk (every other text, uninflated) is skipped.
    }
    if (text && options.useKeptText)
        return keptReading(*text);
    if (h.colourType == 3) {
        if (!palette)
            bad("no palette");
        for (std::size_t i = 0; i < alphas.size(); ++i) {
            const Key alpha = alphas[i];
            colours.palette[i] = alpha == 0 ? 0u : (alpha << 24) | (colours.palette[i] & 0xFFFFFFu);
        }
    }

    // What the image data must inflate to, checked against what is left of
    // the file before anything is read or allocated for it.
    const int passes = h.interlaced ? 7 : 1;
    std::uint64_t raw = 0;
    for (int p = 0; p < passes; ++p) {
        const Pass pass = h.interlaced ? kAdam7[p] : Pass{0, 0, 1, 1};
        const std::uint64_t pw = passSize(h.width, pass.x0, pass.dx), ph = passSize(h.height, pass.y0, pass.dy);
        if (pw > 0)
            raw += (h.rowBytes(pw) + 1) * ph;
    }
    const std::uint64_t rowBytes = h.rowBytes(h.width);
    if (rowBytes > kMaxRowBytes)
        bad("rows of " + std::to_string(h.width) + " pixels of " + std::to_string(h.bitsPerPixel()) +
            " bits, longer than the 32 MiB a row --read reads");
    const std::uint64_t planeBytes = h.interlaced ? (pixels + 7) / 8 : 0;
    if (planeBytes + rowBytes > kMaxInterlacedBytes)
        bad("an interlaced picture of " + std::to_string(h.width) + " x " + std::to_string(h.height) +
            " pixels, which --read holds whole, more than 48 MiB; saved without interlacing it reads");

    const std::uint64_t left = chunks.bytesLeftInFile();
    if (left < raw / kMaxInflation && raw - left * kMaxInflation > 4096)
        bad(std::to_string(h.width) + " x " + std::to_string(h.height) + " pixels need " + std::to_string(raw) +
            " bytes of image data, more than the " + std::to_string(left) + " bytes left of the file can hold");
    // The image data: the IDAT chunks one after another.
    bool inImage = true;
    const auto more = [&](std::uint8_t* p, std::size_t n) -> std::size_t {
        while (inImage) {
            if (const std::size_t k = chunks.read(p, n))
                return k;
            if (!chunks.next(type, length))
                bad("the file ends inside the image data");
            inImage = type == "IDAT";
        }
        return 0;
    };
    Inflater inflater;
    const auto inflated = [&](std::uint8_t* p, std::size_t n) {
        if (inflater.get(p, n, more) != n)
            bad("the image data ends too soon");
    };
    CellReader reader(static_cast<int>(h.width), static_cast<int>(h.height), true, name, options);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(rowBytes));
    std::vector<std::uint8_t> piece(std::size_t{1} << 16);
    constexpr std::size_t kKeys = 4096;
    std::vector<Key> keys(kKeys);
    // An interlaced picture's pixels, a bit each (which of its two colours).
    std::vector<std::uint64_t> plane(static_cast<std::size_t>((planeBytes + 7) / 8));
    std::array<Key, 2> planeColours{};
    int planeFound = 0;
    bool tooManyColours = false;
    const std::size_t bpp = static_cast<std::size_t>(std::max(1, h.bitsPerPixel() / 8));
    for (int p = 0; p < passes && !tooManyColours && !reader.hopeless(); ++p) {
        const Pass pass = h.interlaced ? kAdam7[p] : Pass{0, 0, 1, 1};
        const std::uint64_t pw = passSize(h.width, pass.x0, pass.dx), ph = passSize(h.height, pass.y0, pass.dy);
        if (pw == 0 || ph == 0)
            continue;
        const auto passRowBytes = static_cast<std::size_t>(h.rowBytes(pw));
        std::fill_n(row.begin(), passRowBytes, 0);
        for (std::uint64_t r = 0; r < ph && !tooManyColours && !reader.hopeless(); ++r) {
            std::uint8_t filter = 0;
            inflated(&filter, 1);
            Unfilter unfilter(row.data(), filter, bpp);
            for (std::size_t at = 0; at < passRowBytes; at += piece.size()) {
                const std::size_t n = std::min(piece.size(), passRowBytes - at);
                inflated(piece.data(), n);
                unfilter.take(piece.data(), n);
            }
            if (!h.interlaced)
                reader.beginRow(static_cast<int>(r));
            for (std::size_t x = 0; x < pw; x += kKeys) {
                const std::size_t n = std::min<std::size_t>(kKeys, pw - x);
                rowKeys(h, colours, row.data(), x, n, keys.data());
                if (!h.interlaced) {
                    reader.pixels(static_cast<int>(x), keys.data(), static_cast<int>(n));
                    continue;
                }
                for (std::size_t i = 0; i < n && !tooManyColours; ++i) {
                    int slot = 0;
                    while (slot < planeFound && planeColours[static_cast<std::size_t>(slot)] != keys[i])
                        ++slot;
                    if (slot == planeFound) {
                        if (planeFound == 2) {
                            tooManyColours = true;
                            break;
                        }
                        planeColours[static_cast<std::size_t>(planeFound++)] = keys[i];
                    }
                    const std::uint64_t px = pass.x0 + (x + i) * static_cast<std::uint64_t>(pass.dx);
                    const std::uint64_t py = pass.y0 + r * static_cast<std::uint64_t>(pass.dy);
                    const std::uint64_t bit = py * h.width + px;
                    if (slot)
                        plane[static_cast<std::size_t>(bit / 64)] |= std::uint64_t{1} << (bit % 64);
                }
            }
            if (!h.interlaced)
                reader.endRow();
        }
    }
    if (h.interlaced && !tooManyColours) {
        // The passes put together: the picture's rows, in runs.
        for (std::uint32_t y = 0; y < h.height && !reader.hopeless(); ++y) {
            reader.beginRow(static_cast<int>(y));
            for (std::uint32_t x = 0; x < h.width;) {
                const std::uint64_t bit = std::uint64_t{y} * h.width + x;
                const int slot = static_cast<int>((plane[static_cast<std::size_t>(bit / 64)] >> (bit % 64)) & 1);
                std::uint32_t end = x + 1;
                while (end < h.width) {
                    const std::uint64_t b = std::uint64_t{y} * h.width + end;
                    if (static_cast<int>((plane[static_cast<std::size_t>(b / 64)] >> (b % 64)) & 1) != slot)
                        break;
                    ++end;
                }
                reader.run(static_cast<int>(x), static_cast<int>(end - x),
                           planeColours[static_cast<std::size_t>(slot)]);
                x = end;
            }
            reader.endRow();
        }
    }
    plane = {};
    // A text after the image data, when one is wanted: the rest of the image
    // data is passed over uninflated.
    if (options.useKeptText && !text) {
        while (more(piece.data(), piece.size()) > 0) {}
        if (type != "IDAT" || chunks.left() > 0 || !inImage) {
            do {
                if (type == "IEND")
                    break;
                if (type == "iTXt" && !text)
                    text = descriptionOf(chunks);
            } while (chunks.next(type, length));
        }
        if (text)
            return keptReading(*text);
    }
    if (tooManyColours)
        throwTooManyColours(name);
    return reader.finish();
}

// A BMP's rows into the cells' reader.
class BmpCells : public BmpRows {
public:
    BmpCells(const std::string& name, const ReadOptions& options) : name_(name), options_(options) {}
    void begin(int width, int height, bool topDown) override
    {
        width_ = width;
        reader_.emplace(width, height, topDown, name_, options_);
    }
    void pixels(int y, int x, const Pixel* p, int n) override
    {
        if (x == 0)
            reader_->beginRow(y);
        for (int at = 0; at < n;) {
            const int k = std::min<int>(n - at, static_cast<int>(keys_.size()));
            for (int i = 0; i < k; ++i)
                keys_[static_cast<std::size_t>(i)] = (p[at + i] & kWhitePixel) | 0xFF000000u;
            reader_->pixels(x + at, keys_.data(), k);
            at += k;
        }
        if (x + n == width_)
            reader_->endRow();
    }
    void fill(int y, int x, int n, Pixel colour) override
    {
        if (x == 0)
            reader_->beginRow(y);
        reader_->run(x, n, (colour & kWhitePixel) | 0xFF000000u);
        if (x + n == width_)
            reader_->endRow();
    }
    bool enough() const override { return reader_ && reader_->hopeless(); }
    PictureReading finish() const { return reader_ ? reader_->finish() : PictureReading{}; }

private:
    std::string name_;
    ReadOptions options_;
    int width_ = 0;
    std::optional<CellReader> reader_;
    std::array<Key, 4096> keys_{};
};

PictureReading readFrom(Source& in, const std::string& name, const ReadOptions& options)
{
    std::array<std::uint8_t, 8> head{};
    std::size_t got = 0;
    while (got < head.size()) {
        const std::size_t k = in.read(head.data() + got, head.size() - got);
        if (k == 0)
            break;
        got += k;
    }
    if (got == 0)
        return {};  // a file of 0 bytes: an empty text
    static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (got == 8 && std::memcmp(head.data(), kSignature, 8) == 0) {
        try {
            return readPng(in, name, options);
        } catch (const PngFailure& f) {
            throw Error(name + ": not a valid PNG (" + f.reason + ")");
        }
    }
    if (got < 2 || head[0] != 'B' || head[1] != 'M')
        throw Error(name + ": neither a BMP nor a PNG picture");
    std::size_t served = 0;
    const ReadBytes read = [&](std::uint8_t* p, std::size_t n) {
        if (served < got) {
            const std::size_t k = std::min(n, got - served);
            std::memcpy(p, head.data() + served, k);
            served += k;
            return k;
        }
        return in.read(p, n);
    };
    BmpCells cells(name, options);
    try {
        const auto length = in.length();
        readBmpRows(read, length, cells, {options.maxPixels}, true);
    } catch (const Error& e) {
        if (e.reason().empty())
            throw;
        throw Error(name + ": not a valid BMP (" + e.reason() + "): " + errorBoxText(e.what()), e.reason());
    }
    return cells.finish();
}

// Closes the descriptor it holds.
struct OpenFile {
    int fd = -1;
    ~OpenFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

}  // namespace

PictureReading readPictureText(const std::string& path, const std::string& shownName, const ReadOptions& options)
{
    const std::string name = shownName.empty() ? path : shownName;
    OpenFile file;
    int fd = STDIN_FILENO;
    if (path != "-") {
        do
            file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        while (file.fd < 0 && errno == EINTR);
        fd = file.fd;
    }
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 ||
        !(S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || S_ISSOCK(st.st_mode)))
        throw Error(formatMessage(msg::kCannotOpenFile, name));
    std::optional<std::uint64_t> length;
    if (S_ISREG(st.st_mode)) {
        const off_t at = ::lseek(fd, 0, SEEK_CUR);
        length = static_cast<std::uint64_t>(st.st_size - std::min<off_t>(st.st_size, at > 0 ? at : 0));
    }
    Source in(fd, length, name);
    return readFrom(in, name, options);
}

PictureReading readPictureText(std::span<const std::uint8_t> file, const std::string& name, const ReadOptions& options)
{
    Source in(file, name);
    return readFrom(in, name, options);
}

}  // namespace mira
