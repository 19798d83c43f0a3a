// Huffman arrays: a table description (old gamma or sparse form, or the new form), a canonical
// prefix code of lengths 1..11, then one or two groups of three interleaved symbol streams.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "quarn-lz/bit_reader.hpp"
#include "quarn-lz/byte_array.hpp"
#include "quarn-lz/table_codes.hpp"

namespace quarn::lz {

namespace {

constexpr unsigned MAX_CODE_LENGTH = 11;
constexpr unsigned TABLE_SIZE = 1u << MAX_CODE_LENGTH;

struct CodeEntry {
    std::uint8_t symbol;
    std::uint8_t length;
};

// Entries in the order the description gives them; that order breaks ties between equal lengths.
struct CodeList {
    std::array<CodeEntry, 256> entries;
    unsigned count = 0;
};

// Decoding table indexed by the next 11 bits, first bit lowest: length | symbol << 8. The length
// sits in the low byte so it serves as the shift count as it stands.
using DecodeTable = std::array<std::uint16_t, TABLE_SIZE>;

Result<void> fail() { return std::unexpected(Error::bad_entropy); }

Result<void> read_sparse_form(MsbForward& r, CodeList& code) {
    const unsigned n = r.read(8);
    // A single-symbol table is refused: the vendor's decoder never accepts one.
    if (n < 2) return fail();
    const unsigned length_bits = r.read(3);
    if (length_bits > 4) return fail();
    for (unsigned i = 0; i < n; ++i) {
        const unsigned symbol = r.read(8);
        const unsigned length = r.read(length_bits) + 1;
        if (length > MAX_CODE_LENGTH) return fail();
        code.entries[code.count++] = {static_cast<std::uint8_t>(symbol), static_cast<std::uint8_t>(length)};
    }
    return {};
}

// Run lengths of absent and present symbols, with code lengths predicted from a running average.
Result<void> read_gamma_form(MsbForward& r, CodeList& code) {
    const unsigned forced = r.read(2);
    const unsigned max_zeros = 20 >> forced;
    unsigned avg = 32;  // stays positive: each length is at least 1
    unsigned symbol = 0;
    auto run_code = [&r]() -> Result<unsigned> {
        const unsigned z = r.leading_zeros(7);
        if (z > 7) return std::unexpected(Error::bad_entropy);
        return r.read(2 * z + 2) - 1;
    };
    bool present = r.read(1) == 1;
    for (;;) {
        auto run = run_code();
        if (!run) return std::unexpected(run.error());
        if (!present) {
            symbol += *run;
            if (symbol >= 256) break;
        } else {
            if (symbol + *run > 256) return fail();
            for (unsigned i = 0; i < *run; ++i) {
                const unsigned z = r.leading_zeros(max_zeros);
                if (z > max_zeros) return fail();
                const std::uint32_t w = r.read(z + 1 + forced);
                const std::uint32_t v = (z << forced) + (w - (1u << forced));
                const int length = unzigzag(v) + static_cast<int>((avg + 2) / 4);
                if (length < 1 || length > static_cast<int>(MAX_CODE_LENGTH)) return fail();
                avg = static_cast<unsigned>(length) + (3 * avg + 2) / 4;
                code.entries[code.count++] = {static_cast<std::uint8_t>(symbol), static_cast<std::uint8_t>(length)};
                ++symbol;
            }
            if (symbol == 256) break;
        }
        present = !present;
    }
    if (symbol != 256 || code.count < 2) return fail();
    return {};
}

Result<void> read_new_form(MsbForward& r, CodeList& code) {
    const unsigned forced = r.read(2);
    const unsigned n = r.read(8) + 1;
    if (n < 2) return fail();
    const unsigned descriptors = read_extra_count(r, n);
    std::array<std::uint32_t, 512> u;
    if (auto ok = read_unary_list(r, n + descriptors, u.data()); !ok) return ok;
    if (forced > 0) {
        for (unsigned i = 0; i < n; ++i) u[i] = (u[i] << forced) + r.read(forced);
        if (r.consumed() > r.size() * 8) return fail();
    }
    std::array<std::uint8_t, 256> lengths;
    int run = 30;
    for (unsigned i = 0; i < n; ++i) {
        const int d = unzigzag(u[i]);
        const int length = d + run / 4 + 1;
        if (length < 1 || length > static_cast<int>(MAX_CODE_LENGTH)) return fail();
        lengths[i] = static_cast<std::uint8_t>(length);
        run += d;
    }
    std::array<std::uint8_t, 256> symbols;
    if (auto ok = read_ranges(r, n, u.data() + n, descriptors, symbols); !ok) return ok;
    for (unsigned i = 0; i < n; ++i) code.entries[code.count++] = {symbols[i], lengths[i]};
    return {};
}

Result<void> read_code(MsbForward& r, CodeList& code) {
    if (r.read(1) == 0) return r.read(1) == 1 ? read_gamma_form(r, code) : read_sparse_form(r, code);
    if (r.read(1) == 1) return fail();
    return read_new_form(r, code);
}

constexpr unsigned reverse_bits(unsigned v, unsigned n) {
    unsigned out = 0;
    for (unsigned i = 0; i < n; ++i) out |= ((v >> i) & 1) << (n - 1 - i);
    return out;
}

constexpr std::array<std::uint16_t, TABLE_SIZE> REVERSED_INDEX = [] {
    std::array<std::uint16_t, TABLE_SIZE> r{};
    for (unsigned i = 0; i < TABLE_SIZE; ++i) r[i] = static_cast<std::uint16_t>(reverse_bits(i, MAX_CODE_LENGTH));
    return r;
}();

// Canonical code: lengths ascending, equal lengths in description order; must be complete.
Result<void> build_table(const CodeList& code, DecodeTable& table) {
    std::array<unsigned, MAX_CODE_LENGTH + 2> first_of_length{};
    for (unsigned i = 0; i < code.count; ++i) ++first_of_length[code.entries[i].length + 1];
    for (unsigned l = 1; l <= MAX_CODE_LENGTH + 1; ++l) first_of_length[l] += first_of_length[l - 1];
    std::array<CodeEntry, 256> sorted;
    for (unsigned i = 0; i < code.count; ++i) sorted[first_of_length[code.entries[i].length]++] = code.entries[i];

    // A code of length l owns 2^(11 - l) consecutive 11-bit prefixes, first bit highest. The
    // streams deliver the first bit lowest, so the table is indexed by reversed prefixes: a code
    // sits at its reversed value below 2^l and repeats every 2^l entries. The table grows by
    // doubling, which repeats the shorter codes, and each code is written once at its length.
    unsigned slot = 0;
    unsigned filled = 1;
    unsigned i = 0;
    table[0] = 0;
    for (unsigned length = 1; length <= MAX_CODE_LENGTH; ++length) {
        std::memcpy(table.data() + filled, table.data(), filled * sizeof(table[0]));
        filled *= 2;
        const unsigned span = 1u << (MAX_CODE_LENGTH - length);
        for (; i < first_of_length[length]; ++i) {
            if (slot >= TABLE_SIZE) return fail();
            table[REVERSED_INDEX[slot]] = static_cast<std::uint16_t>(length | sorted[i].symbol << 8);
            slot += span;
        }
    }
    if (slot != TABLE_SIZE) return fail();
    return {};
}

// A symbol stream read first bit lowest, forwards or backwards over its bytes; bytes outside the
// range read as zero, and consumed_bytes() lets the caller reject a stream that used them. The
// buffer keeps a marker bit just above the bits it holds instead of a separate count: the hot loop
// then carries one register per stream, and the marker's place gives the position to reload from.
template <Direction Dir>
class SymbolStream {
public:
    SymbolStream(const std::uint8_t* begin, std::size_t size) : base_(begin), size_(size) {}

    // Reloads the buffer from the first unused bit: five symbols' worth afterwards.
    void refill() {
        const std::size_t used = used_bits();
        const std::size_t byte = used / 8;
        std::uint64_t v = 0;
        if (byte + 8 <= size_) [[likely]] {
            v = load8_in_order<Dir>(base_, size_, byte);
        } else {
            for (std::size_t k = byte; k < byte + 8 && k < size_; ++k)
                v |= std::uint64_t{byte_in_order<Dir>(base_, size_, k)} << (8 * (k - byte));
        }
        // At most 7 bits of the first byte are used, so at least 57 of the 63 bits under the marker
        // are the stream's; any zeros above them are never reached before the next refill.
        bits_ = v >> (used % 8) | MARKER;
        end_ = used + 63;
    }

    [[gnu::always_inline]] std::uint8_t decode(const DecodeTable& table) {
        const unsigned e = table[bits_ & (TABLE_SIZE - 1)];
        bits_ >>= e & 63;
        return static_cast<std::uint8_t>(e >> 8);
    }

    // Bytes touched so far, counting a partly used byte as whole.
    std::size_t consumed_bytes() const { return (used_bits() + 7) / 8; }

private:
    static constexpr std::uint64_t MARKER = std::uint64_t{1} << 63;

    // The marker keeps the buffer nonzero; the | 1 tells the compiler so.
    unsigned held_bits() const { return static_cast<unsigned>(std::countl_zero(bits_ | 1)) ^ 63; }
    std::size_t used_bits() const { return end_ - held_bits(); }

    const std::uint8_t* base_;
    std::size_t size_;
    std::size_t end_ = 0;     // stream position of the marker
    std::uint64_t bits_ = 1;  // no valid bits, the marker at bit 0
};

// One group of three streams in region [0, size): A forwards over [0, a_size), M forwards and B
// backwards over the rest, meeting in the middle. Output bytes cycle A, B, M.
struct Group {
    const std::uint8_t* region;
    std::size_t size;
    std::size_t a_size;
    std::uint8_t* dst;
    std::size_t count;
};

class GroupDecoder {
public:
    // The caller has checked a_size <= size.
    explicit GroupDecoder(const Group& g)
        : a_(g.region, g.a_size),
          m_(g.region + g.a_size, g.size - g.a_size),
          b_(g.region + g.a_size, g.size - g.a_size),
          g_(g) {}

    std::size_t count() const { return g_.count; }

    void refill() {
        a_.refill();
        b_.refill();
        m_.refill();
    }

    // Output bytes i, i + 1 and i + 2; needs a refill() since the last five steps.
    [[gnu::always_inline]] void step(const DecodeTable& table, std::size_t i) {
        g_.dst[i] = a_.decode(table);
        g_.dst[i + 1] = b_.decode(table);
        g_.dst[i + 2] = m_.decode(table);
    }

    // Output bytes [i, count) one at a time, then whether the streams used their bytes exactly.
    bool finish(const DecodeTable& table, std::size_t i) {
        for (; i < g_.count; ++i) {
            switch (i % 3) {
                case 0:
                    a_.refill();
                    g_.dst[i] = a_.decode(table);
                    break;
                case 1:
                    b_.refill();
                    g_.dst[i] = b_.decode(table);
                    break;
                default:
                    m_.refill();
                    g_.dst[i] = m_.decode(table);
                    break;
            }
        }
        return a_.consumed_bytes() == g_.a_size && m_.consumed_bytes() + b_.consumed_bytes() == g_.size - g_.a_size;
    }

private:
    SymbolStream<Direction::forward> a_;
    SymbolStream<Direction::forward> m_;
    SymbolStream<Direction::backward> b_;
    Group g_;
};

// Five symbols of at most 11 bits fit in one refill: fifteen output bytes per group and round.
constexpr std::size_t ROUND_BYTES = 15;

// Decodes the groups side by side: each stream waits on its own table lookups, so the streams of
// two groups in one loop keep twice as many lookups in flight as those of one.
template <typename... Decoders>
Result<void> decode_groups(const DecodeTable& table, Decoders&... d) {
    const std::size_t common = std::min({d.count()...});
    std::size_t i = 0;
    for (; common - i >= ROUND_BYTES; i += ROUND_BYTES) {
        (d.refill(), ...);
        for (std::size_t k = 0; k < ROUND_BYTES; k += 3) (d.step(table, i + k), ...);
    }
    if (!(d.finish(table, i) && ...)) return fail();
    return {};
}

}  // namespace

Result<void> decode_huffman(Bytes payload, bool two_groups, std::uint8_t* dst, std::size_t size) {
    MsbForward r(payload.data(), payload.size());
    CodeList code;
    if (auto ok = read_code(r, code); !ok) return ok;
    if (r.consumed() > payload.size() * 8) return fail();
    DecodeTable table;
    if (auto ok = build_table(code, table); !ok) return ok;

    const std::uint8_t* d = payload.data() + r.consumed_bytes();
    const std::size_t rest = payload.size() - r.consumed_bytes();
    if (!two_groups) {
        if (rest < 3) return fail();
        const Group g{d + 2, rest - 2, u16le(d), dst, size};
        if (g.a_size > g.size) return fail();
        GroupDecoder only(g);
        return decode_groups(table, only);
    }
    if (rest < 6) return fail();
    const std::size_t split = u24le(d);
    if (split > rest - 3) return fail();
    // Group 1 runs from after its 2-byte A size to the split point.
    const std::size_t a1 = u16le(d + 3);
    if (split < a1 + 4) return fail();
    const std::size_t first_size = split - 2;
    const std::uint8_t* x = d + 3 + split;
    const std::size_t second = rest - 3 - split;
    if (second < 3) return fail();
    const std::size_t a2 = u16le(x);
    if (second - 2 < a2 + 2) return fail();
    const std::size_t half = (size + 1) / 2;
    GroupDecoder first({d + 5, first_size, a1, dst, half});
    GroupDecoder last({x + 2, second - 2, a2, dst + half, size - half});
    return decode_groups(table, first, last);
}

}  // namespace quarn::lz
