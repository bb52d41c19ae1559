#pragma once
// A bounds-checked little-endian reader over a byte span: every read that
// would pass the end fails, so a parser cannot look outside its input.

#include <cstdint>
#include <span>

namespace mira {

class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    [[nodiscard]] std::size_t size() const { return bytes_.size(); }
    [[nodiscard]] std::size_t position() const { return pos_; }
    [[nodiscard]] std::size_t remaining() const { return bytes_.size() - pos_; }
    [[nodiscard]] bool canRead(std::uint64_t n) const { return n <= remaining(); }

    // Each read returns false, and leaves the position unchanged, when the
    // input has fewer bytes than asked for; a caller must look at the result.
    [[nodiscard]] bool u8(std::uint8_t& out)
    {
        if (!canRead(1))
            return false;
        out = bytes_[pos_++];
        return true;
    }
    [[nodiscard]] bool u16(std::uint16_t& out)
    {
        if (!canRead(2))
            return false;
        out = static_cast<std::uint16_t>(bytes_[pos_] | (bytes_[pos_ + 1] << 8));
        pos_ += 2;
        return true;
    }
    [[nodiscard]] bool u32(std::uint32_t& out)
    {
        if (!canRead(4))
            return false;
        out = load32(bytes_.data() + pos_);
        pos_ += 4;
        return true;
    }
    [[nodiscard]] bool i32(std::int32_t& out)
    {
        std::uint32_t u = 0;
        if (!u32(u))
            return false;
        out = static_cast<std::int32_t>(u);
        return true;
    }
    [[nodiscard]] bool skip(std::uint64_t n)
    {
        if (!canRead(n))
            return false;
        pos_ += static_cast<std::size_t>(n);
        return true;
    }
    // The next n bytes as a span, consumed.
    [[nodiscard]] bool take(std::uint64_t n, std::span<const std::uint8_t>& out)
    {
        if (!canRead(n))
            return false;
        out = bytes_.subspan(pos_, static_cast<std::size_t>(n));
        pos_ += static_cast<std::size_t>(n);
        return true;
    }

    static std::uint32_t load32(const std::uint8_t* p)
    {
        return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
               (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

}  // namespace mira
