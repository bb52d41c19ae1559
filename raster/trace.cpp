// SPDX-License-Identifier: MIT
// The outlines of the ink, traced along the pixel edges inside an area.
#include "raster/trace.h"

#include <algorithm>
#include <bit>
#include <new>
#include <vector>

#include "base/error.h"

namespace mira {
namespace {

enum Dir { East, South, West, North };

constexpr int kDx[] = {1, 0, -1, 0};
constexpr int kDy[] = {0, 1, 0, -1};

Dir rightOf(Dir d) { return static_cast<Dir>((d + 1) % 4); }
Dir leftOf(Dir d) { return static_cast<Dir>((d + 3) % 4); }

// The mask seen through an area: paper outside it.
class AreaInk {
public:
    AreaInk(const InkMask& mask, PixelArea a) : mask_(mask), a_(a) {}
    bool ink(int x, int y) const { return x >= a_.x0 && x < a_.x1 && y >= a_.y0 && y < a_.y1 && mask_.ink(x, y); }

private:
    const InkMask& mask_;
    PixelArea a_;
};

// Whether the pixel edge leaving vertex (x, y) in direction d is a boundary
// with ink on its right.
bool leaves(const AreaInk& m, int x, int y, Dir d)
{
    switch (d) {
    case East: return m.ink(x, y) && !m.ink(x, y - 1);
    case West: return m.ink(x - 1, y - 1) && !m.ink(x - 1, y);
    case South: return m.ink(x - 1, y) && !m.ink(x, y);
    case North: return m.ink(x, y - 1) && !m.ink(x - 1, y - 1);
    }
    return false;
}

// Horizontal edges already walked in an area: edge (x, y) runs from (x, y)
// to (x + 1, y); the words are the mask's own, from the area's first one.
class WalkedEdges {
public:
    WalkedEdges(PixelArea a, std::size_t firstWord, std::size_t words) : y0_(a.y0), first_(firstWord), words_(words)
    {
        try {
            bits_.assign(words_ * (static_cast<std::size_t>(a.y1 - a.y0) + 1), 0);
        } catch (const std::bad_alloc&) {
            throw Error(msg::kOutOfResources);
        }
    }
    void mark(int x, int y) { bits_[index(y) + static_cast<unsigned>(x) / 64 - first_] |= bit(x); }
    // Row y's words, the first being the mask's word firstWord.
    const std::uint64_t* row(int y) const { return bits_.data() + index(y); }

private:
    std::size_t index(int y) const { return static_cast<std::size_t>(y - y0_) * words_; }
    static std::uint64_t bit(int x) { return std::uint64_t{1} << (static_cast<unsigned>(x) % 64); }
    int y0_;
    std::size_t first_, words_;
    std::vector<std::uint64_t> bits_;
};

}  // namespace

bool traceInkIn(const InkMask& mask, PixelArea area, const std::function<bool(std::span<const Corner>)>& loop,
                std::size_t maxCorners)
{
    area.x0 = std::max(area.x0, 0);
    area.y0 = std::max(area.y0, 0);
    area.x1 = std::min(area.x1, mask.width());
    area.y1 = std::min(area.y1, mask.height());
    if (area.x0 >= area.x1 || area.y0 >= area.y1)
        return true;
    const AreaInk ink(mask, area);
    const std::size_t firstWord = static_cast<unsigned>(area.x0) / 64;
    const std::size_t words = (static_cast<unsigned>(area.x1) + 63) / 64 - firstWord;
    WalkedEdges walked(area, firstWord, words);
    // The area's columns in each word.
    const auto columns = [&](std::size_t word) {
        std::uint64_t m = ~std::uint64_t{0};
        const std::size_t x = (firstWord + word) * 64;
        if (static_cast<std::size_t>(area.x0) > x)
            m &= ~std::uint64_t{0} << (static_cast<std::size_t>(area.x0) - x);
        if (static_cast<std::size_t>(area.x1) < x + 64)
            m &= ~std::uint64_t{0} >> (x + 64 - static_cast<std::size_t>(area.x1));
        return m;
    };
    std::vector<Corner> corners;
    const std::vector<std::uint64_t> none(words, 0);
    // Every outline has a horizontal edge; the first one found row by row, left
    // to right, starts at the outline's top left corner.
    for (int y = area.y0; y <= area.y1; ++y) {
        const std::uint64_t* above = y > area.y0 ? mask.row(y - 1) + firstWord : none.data();
        const std::uint64_t* below = y < area.y1 ? mask.row(y) + firstWord : none.data();
        for (std::size_t word = 0; word < words; ++word) {
            std::uint64_t edges = (above[word] ^ below[word]) & columns(word) & ~walked.row(y)[word];
            while (edges) {
                const int x0 = static_cast<int>((firstWord + word) * 64) + std::countr_zero(edges);
                edges &= edges - 1;
                // An outer outline arrives at its top left corner going north
                // and leaves it east; a hole arrives there along this edge, west.
                int x = x0, vy = y;
                Dir d = ink.ink(x0, y) ? North : West;
                Dir first = d;
                bool started = false;
                corners.clear();
                for (;;) {
                    Dir next = rightOf(d);
                    if (!leaves(ink, x, vy, next)) {
                        next = d;
                        if (!leaves(ink, x, vy, next))
                            next = leftOf(d);
                    }
                    if (started && x == x0 && vy == y && next == first)
                        break;
                    if (!started) {
                        first = next;
                        started = true;
                    }
                    if (next != d) {
                        if (corners.size() == maxCorners)
                            return false;
                        corners.push_back({x, vy});
                    }
                    if (next == East)
                        walked.mark(x, vy);
                    else if (next == West)
                        walked.mark(x - 1, vy);
                    x += kDx[next];
                    vy += kDy[next];
                    d = next;
                }
                if (!loop(corners))
                    return false;
                edges &= ~walked.row(y)[word];
            }
        }
    }
    return true;
}

}  // namespace mira
