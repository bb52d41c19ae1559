// SPDX-License-Identifier: MIT
#include "raster/trace.h"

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

// Whether the pixel edge leaving vertex (x, y) in direction d is a boundary
// with ink on its right.
bool leaves(const InkMask& m, int x, int y, Dir d)
{
    switch (d) {
    case East: return m.ink(x, y) && !m.ink(x, y - 1);
    case West: return m.ink(x - 1, y - 1) && !m.ink(x - 1, y);
    case South: return m.ink(x - 1, y) && !m.ink(x, y);
    case North: return m.ink(x, y - 1) && !m.ink(x - 1, y - 1);
    }
    return false;
}

// Horizontal edges already walked: edge (x, y) runs from (x, y) to (x + 1, y).
class WalkedEdges {
public:
    WalkedEdges(int width, int height) : words_((static_cast<std::size_t>(width) + 63) / 64)
    {
        try {
            bits_.assign(words_ * (static_cast<std::size_t>(height) + 1), 0);
        } catch (const std::bad_alloc&) {
            throw Error(msg::kOutOfResources);
        }
    }
    void mark(int x, int y) { bits_[index(y) + static_cast<unsigned>(x) / 64] |= bit(x); }
    const std::uint64_t* row(int y) const { return bits_.data() + index(y); }

private:
    std::size_t index(int y) const { return static_cast<std::size_t>(y) * words_; }
    static std::uint64_t bit(int x) { return std::uint64_t{1} << (static_cast<unsigned>(x) % 64); }
    std::size_t words_;
    std::vector<std::uint64_t> bits_;
};

}  // namespace

void traceInk(const InkMask& mask, const std::function<void(std::span<const Corner>)>& loop)
{
    const int w = mask.width(), h = mask.height();
    if (w <= 0 || h <= 0)
        return;
    WalkedEdges walked(w, h);
    std::vector<Corner> corners;
    const std::size_t words = mask.wordsPerRow();
    const std::vector<std::uint64_t> none(words, 0);
    // Every outline has a horizontal edge; the first one found row by row, left
    // to right, starts at the outline's top left corner.
    for (int y = 0; y <= h; ++y) {
        const std::uint64_t* above = y > 0 ? mask.row(y - 1) : none.data();
        const std::uint64_t* below = y < h ? mask.row(y) : none.data();
        for (std::size_t word = 0; word < words; ++word) {
            std::uint64_t edges = (above[word] ^ below[word]) & ~walked.row(y)[word];
            while (edges) {
                const int x0 = static_cast<int>(word * 64) + std::countr_zero(edges);
                edges &= edges - 1;
                // An outer outline arrives at its top left corner going north
                // and leaves it east; a hole arrives there along this edge, west.
                int x = x0, vy = y;
                Dir d = mask.ink(x0, y) ? North : West;
                Dir first = d;
                bool started = false;
                corners.clear();
                for (;;) {
                    Dir next = rightOf(d);
                    if (!leaves(mask, x, vy, next)) {
                        next = d;
                        if (!leaves(mask, x, vy, next))
                            next = leftOf(d);
                    }
                    if (started && x == x0 && vy == y && next == first)
                        break;
                    if (!started) {
                        first = next;
                        started = true;
                    }
                    if (next != d)
                        corners.push_back({x, vy});
                    if (next == East)
                        walked.mark(x, vy);
                    else if (next == West)
                        walked.mark(x - 1, vy);
                    x += kDx[next];
                    vy += kDy[next];
                    d = next;
                }
                loop(corners);
                edges &= ~walked.row(y)[word];
            }
        }
    }
}

}  // namespace mira
