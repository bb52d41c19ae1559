// SPDX-License-Identifier: MIT
// The page's zlib stream of stored blocks (see zlib.h).
#include "zlib.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <new>
#include <vector>

// State behind one z_stream from deflateInit2 to deflateEnd: input gathers in block until it is
// full, becomes a stored block in pending, and deflate copies pending out as avail_out allows.
struct PageDeflateState {
    std::vector<Bytef> block;    // input not yet in a stored block
    std::vector<Bytef> pending;  // output not yet handed out
    std::size_t sent = 0;        // of pending
    std::uint32_t adlerA = 1, adlerB = 0;
    bool headerMade = false;
    bool finished = false;
};

namespace {

// The most one stored block holds, its length being 16 bits.
constexpr std::size_t kStoredBlock = 65535;

void storeBlock(PageDeflateState& s, bool last)
{
    const auto n = static_cast<std::uint16_t>(s.block.size());
    // Stored block header: BFINAL, then LEN and NLEN little-endian; 300 bytes give 00 2C 01 D3 FE.
    const Bytef head[5] = {static_cast<Bytef>(last ? 1 : 0), static_cast<Bytef>(n & 0xFF), static_cast<Bytef>(n >> 8),
                           static_cast<Bytef>(~n & 0xFF), static_cast<Bytef>((~n >> 8) & 0xFF)};
    s.pending.insert(s.pending.end(), head, head + 5);
    s.pending.insert(s.pending.end(), s.block.begin(), s.block.end());
    s.block.clear();
}

}  // namespace

// Every parameter is ignored; nothrow new turns a failed allocation into Z_MEM_ERROR instead of an
// exception.
int deflateInit2(z_stream* strm, int, int, int, int, int)
{
    strm->state = new (std::nothrow) PageDeflateState;
    return strm->state ? Z_OK : Z_MEM_ERROR;
}

int deflate(z_stream* strm, int flush)
{
    PageDeflateState* s = strm->state;
    if (!s)
        return Z_STREAM_ERROR;
    // Each turn first drains pending, so bytes leave in the order made; new bytes are made only
    // once pending is empty.
    bool progress = false;
    for (;;) {
        // Hand out what is made.
        if (s->sent < s->pending.size() && strm->avail_out > 0) {
            const std::size_t n = std::min<std::size_t>(s->pending.size() - s->sent, strm->avail_out);
            std::copy_n(s->pending.data() + s->sent, n, strm->next_out);
            strm->next_out += n;
            strm->avail_out -= static_cast<uInt>(n);
            s->sent += n;
            progress = true;
        }
        if (s->sent == s->pending.size()) {
            s->pending.clear();
            s->sent = 0;
        }
        if (!s->pending.empty())
            return progress ? Z_OK : Z_BUF_ERROR;  // the caller makes room first
        if (s->finished)
            return Z_STREAM_END;
        if (!s->headerMade) {
            // The zlib header, made once before any block.
            s->pending = {0x78, 0x01};
            s->headerMade = true;
            continue;
        }
        if (strm->avail_in > 0) {
            // Only as much as fits in the open block is taken, so a block never passes 65535
            // bytes.
            const std::size_t n = std::min<std::size_t>(strm->avail_in, kStoredBlock - s->block.size());
            for (std::size_t i = 0; i < n; ++i) {
                s->adlerA = (s->adlerA + strm->next_in[i]) % 65521;
                s->adlerB = (s->adlerB + s->adlerA) % 65521;
            }
            s->block.insert(s->block.end(), strm->next_in, strm->next_in + n);
            strm->next_in += n;
            strm->avail_in -= static_cast<uInt>(n);
            progress = true;
            if (s->block.size() == kStoredBlock)
                storeBlock(*s, false);
            continue;
        }
        // Without Z_FINISH a partly filled block stays in block for the next call.
        if (flush != Z_FINISH)
            return progress ? Z_OK : Z_BUF_ERROR;
        // The last block may be empty, as when the input was a multiple of 65535 bytes; the
        // Adler-32 follows it big-endian, and the next turn returns Z_STREAM_END once all is
        // handed out.
        storeBlock(*s, true);
        const std::uint32_t adler = (s->adlerB << 16) | s->adlerA;
        for (int shift = 24; shift >= 0; shift -= 8)
            s->pending.push_back(static_cast<Bytef>(adler >> shift));
        s->finished = true;
    }
}

int deflateEnd(z_stream* strm)
{
    delete strm->state;
    strm->state = nullptr;
    return Z_OK;
}

uLong crc32(uLong crc, const Bytef* buf, uInt len)
{
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    // zlib's convention: pass 0 to start or the previous result to go on, since the value is
    // inverted on the way in and out.
    auto c = static_cast<std::uint32_t>(crc) ^ 0xFFFFFFFFu;
    for (uInt i = 0; i < len; ++i)
        c = table[(c ^ buf[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}
