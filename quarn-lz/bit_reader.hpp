// Bit readers over a byte range, in the four orders the compressed formats use: bits taken from
// the most or least significant end of each byte (Msb / Lsb), bytes visited forwards from the
// start or backwards from the end. Bytes outside the range read as zero; callers compare
// consumed() with the range afterwards to reject streams that depended on those zeros.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quarn::lz {

enum class BitOrder { msb, lsb };
enum class Direction { forward, backward };

// Byte k of [base, base + size) in visiting order.
template <Direction Dir>
std::uint8_t byte_in_order(const std::uint8_t* base, std::size_t size, std::size_t k) {
    if constexpr (Dir == Direction::forward)
        return base[k];
    else
        return base[size - 1 - k];
}

// Bytes k .. k + 7 of [base, base + size) in visiting order, the first one lowest; all eight lie
// inside the range.
template <Direction Dir>
std::uint64_t load8_in_order(const std::uint8_t* base, std::size_t size, std::size_t k) {
    std::uint64_t v;
    if constexpr (Dir == Direction::forward) {
        std::memcpy(&v, base + k, 8);
    } else {
        std::memcpy(&v, base + size - k - 8, 8);
        v = std::byteswap(v);
    }
    return v;
}

template <BitOrder Order, Direction Dir>
class BitReader {
public:
    BitReader() = default;
    BitReader(const std::uint8_t* begin, std::size_t size) : base_(begin), size_(size) {}

    // Buffers at least 57 bits.
    void refill() {
        if (count_ > 56) return;
        if (loaded_ + 8 <= size_) {
            const std::uint64_t v = load8();
            if constexpr (Order == BitOrder::lsb)
                bits_ |= v << count_;
            else
                bits_ |= v >> count_;
            const unsigned take = (64 - count_) >> 3;
            loaded_ += take;
            count_ += take * 8;
            return;
        }
        while (count_ <= 56) {
            const std::uint64_t b = loaded_ < size_ ? byte_at(loaded_) : 0;
            ++loaded_;
            if constexpr (Order == BitOrder::lsb)
                bits_ |= b << count_;
            else
                bits_ |= b << (56 - count_);
            count_ += 8;
        }
    }

    // The next n bits (n <= 32) without consuming them; needs a refill() since the last 57 bits.
    std::uint32_t peek(unsigned n) const {
        if constexpr (Order == BitOrder::lsb)
            return static_cast<std::uint32_t>(bits_ & ((std::uint64_t{1} << n) - 1));
        else
            return n == 0 ? 0 : static_cast<std::uint32_t>(bits_ >> (64 - n));
    }

    void consume(unsigned n) {
        if constexpr (Order == BitOrder::lsb)
            bits_ >>= n;
        else
            bits_ <<= n;
        count_ -= n;
    }

    std::uint32_t read(unsigned n) {
        refill();
        const std::uint32_t v = peek(n);
        consume(n);
        return v;
    }

    // Zero bits before the next one bit, counting at most `limit` (limit < 57); returns limit + 1
    // when none of the next limit + 1 bits is set. Consumes nothing.
    unsigned leading_zeros(unsigned limit) requires(Order == BitOrder::msb) {
        refill();
        const unsigned z = static_cast<unsigned>(std::countl_zero(bits_));
        return z > limit ? limit + 1 : z;
    }

    std::uint64_t consumed() const { return loaded_ * 8 - count_; }
    // Bytes touched so far, counting a partly used byte as whole.
    std::uint64_t consumed_bytes() const { return (consumed() + 7) / 8; }
    std::uint64_t size() const { return size_; }

private:
    std::uint8_t byte_at(std::size_t k) const { return byte_in_order<Dir>(base_, size_, k); }

    // The eight bytes loaded_.. loaded_ + 7 in visiting order, first byte where it is read first.
    std::uint64_t load8() const {
        const std::uint64_t v = load8_in_order<Dir>(base_, size_, loaded_);
        if constexpr (Order == BitOrder::msb)
            return std::byteswap(v);
        else
            return v;
    }

    const std::uint8_t* base_ = nullptr;
    std::size_t size_ = 0;
    std::size_t loaded_ = 0;
    std::uint64_t bits_ = 0;
    unsigned count_ = 0;
};

using MsbForward = BitReader<BitOrder::msb, Direction::forward>;
using MsbBackward = BitReader<BitOrder::msb, Direction::backward>;
using LsbForward = BitReader<BitOrder::lsb, Direction::forward>;
using LsbBackward = BitReader<BitOrder::lsb, Direction::backward>;

}  // namespace quarn::lz
