// Huffman arrays: a table description (old gamma or sparse form, or the new form), a canonical
// prefix code of lengths 1..11, then one or two groups of three interleaved symbol streams.
#include <algorithm>
#include <array>
#include <cstring>

#include "quarn-lz/bit_reader.hpp"
#include "quarn-lz/byte_array.hpp"
#include "quarn-lz/table_codes.hpp"

namespace quarn::lz {

namespace {

constexpr unsigned max_code_length = 11;
constexpr unsigned table_size = 1u << max_code_length;

struct CodeEntry {
    std::uint8_t symbol;
    std::uint8_t length;
};

// Entries in the order the description gives them; that order breaks ties between equal lengths.
struct CodeList {
    std::array<CodeEntry, 256> entries;
    unsigned count = 0;
};

// Decoding table indexed by the next 11 bits, first bit lowest: symbol | length << 8.
using DecodeTable = std::array<std::uint16_t, table_size>;

Result<void> fail() { return std::unexpected(Error::bad_entropy); }

Result<void> read_sparse_form(MsbForward& r, CodeList& code)
{
    const unsigned n = r.read(8);
    // A single-symbol table is refused: the vendor's decoder never accepts one.
    if (n < 2)
        return fail();
    const unsigned length_bits = r.read(3);
    if (length_bits > 4)
        return fail();
    for (unsigned i = 0; i < n; ++i) {
        const unsigned symbol = r.read(8);
        const unsigned length = r.read(length_bits) + 1;
        if (length > max_code_length)
            return fail();
        code.entries[code.count++] = {static_cast<std::uint8_t>(symbol), static_cast<std::uint8_t>(length)};
    }
    return {};
}

// Run lengths of absent and present symbols, with code lengths predicted from a running average.
Result<void> read_gamma_form(MsbForward& r, CodeList& code)
{
    const unsigned forced = r.read(2);
    const unsigned max_zeros = 20 >> forced;
    int avg = 32;
    unsigned symbol = 0;
    auto run_code = [&r]() -> Result<unsigned> {
        const unsigned z = r.leading_zeros(7);
        if (z > 7)
            return std::unexpected(Error::bad_entropy);
        return r.read(2 * z + 2) - 1;
    };
    bool present = r.read(1) == 1;
    for (;;) {
        auto run = run_code();
        if (!run)
            return std::unexpected(run.error());
        if (!present) {
            symbol += *run;
            if (symbol >= 256)
                break;
        } else {
            if (symbol + *run > 256)
                return fail();
            for (unsigned i = 0; i < *run; ++i) {
                const unsigned z = r.leading_zeros(max_zeros);
                if (z > max_zeros)
                    return fail();
                const std::uint32_t w = r.read(z + 1 + forced);
                const std::uint32_t v = (z << forced) + (w - (1u << forced));
                const int length = unzigzag(v) + (avg + 2) / 4;
                if (length < 1 || length > static_cast<int>(max_code_length))
                    return fail();
                avg = length + (3 * avg + 2) / 4;
                code.entries[code.count++] = {static_cast<std::uint8_t>(symbol), static_cast<std::uint8_t>(length)};
                ++symbol;
            }
            if (symbol == 256)
                break;
        }
        present = !present;
    }
    if (symbol != 256 || code.count < 2)
        return fail();
    return {};
}

Result<void> read_new_form(MsbForward& r, CodeList& code)
{
    const unsigned forced = r.read(2);
    const unsigned n = r.read(8) + 1;
    if (n < 2)
        return fail();
    const unsigned descriptors = read_extra_count(r, n);
    std::array<std::uint32_t, 512> u;
    if (auto ok = read_unary_list(r, n + descriptors, u.data()); !ok)
        return ok;
    if (forced > 0) {
        for (unsigned i = 0; i < n; ++i)
            u[i] = (u[i] << forced) + r.read(forced);
        if (r.consumed() > r.size() * 8)
            return fail();
    }
    std::array<std::uint8_t, 256> lengths;
    int run = 30;
    for (unsigned i = 0; i < n; ++i) {
        const int d = unzigzag(u[i]);
        const int length = d + run / 4 + 1;
        if (length < 1 || length > static_cast<int>(max_code_length))
            return fail();
        lengths[i] = static_cast<std::uint8_t>(length);
        run += d;
    }
    std::array<std::uint8_t, 256> symbols;
    if (auto ok = read_ranges(r, n, u.data() + n, descriptors, symbols); !ok)
        return ok;
    for (unsigned i = 0; i < n; ++i)
        code.entries[code.count++] = {symbols[i], lengths[i]};
    return {};
}

Result<void> read_code(MsbForward& r, CodeList& code)
{
    if (r.read(1) == 0)
        return r.read(1) == 1 ? read_gamma_form(r, code) : read_sparse_form(r, code);
    if (r.read(1) == 1)
        return fail();
    return read_new_form(r, code);
}

constexpr unsigned reverse_bits(unsigned v, unsigned n)
{
    unsigned out = 0;
    for (unsigned i = 0; i < n; ++i)
        out |= ((v >> i) & 1) << (n - 1 - i);
    return out;
}

constexpr std::array<std::uint16_t, table_size> reversed_index = [] {
    std::array<std::uint16_t, table_size> r{};
    for (unsigned i = 0; i < table_size; ++i)
        r[i] = static_cast<std::uint16_t>(reverse_bits(i, max_code_length));
    return r;
}();

// Canonical code: lengths ascending, equal lengths in description order; must be complete.
Result<void> build_table(const CodeList& code, DecodeTable& table)
{
    std::array<unsigned, max_code_length + 2> first_of_length{};
    for (unsigned i = 0; i < code.count; ++i)
        ++first_of_length[code.entries[i].length + 1];
    for (unsigned l = 1; l <= max_code_length + 1; ++l)
        first_of_length[l] += first_of_length[l - 1];
    std::array<CodeEntry, 256> sorted;
    for (unsigned i = 0; i < code.count; ++i)
        sorted[first_of_length[code.entries[i].length]++] = code.entries[i];

    // A code of length l owns 2^(11 - l) consecutive 11-bit prefixes, first bit highest. The
    // streams deliver the first bit lowest, so the table is indexed by reversed prefixes: a code
    // sits at its reversed value below 2^l and repeats every 2^l entries. The table grows by
    // doubling, which repeats the shorter codes, and each code is written once at its length.
    unsigned slot = 0;
    unsigned filled = 1;
    unsigned i = 0;
    table[0] = 0;
    for (unsigned length = 1; length <= max_code_length; ++length) {
        std::memcpy(table.data() + filled, table.data(), filled * sizeof(table[0]));
        filled *= 2;
        const unsigned span = 1u << (max_code_length - length);
        for (; i < first_of_length[length]; ++i) {
            if (slot >= table_size)
                return fail();
            table[reversed_index[slot]] = static_cast<std::uint16_t>(sorted[i].symbol | length << 8);
            slot += span;
        }
    }
    if (slot != table_size)
        return fail();
    return {};
}

template <typename Reader>
inline std::uint8_t decode_symbol(Reader& r, const DecodeTable& table)
{
    const std::uint16_t e = table[r.peek(max_code_length)];
    r.consume(e >> 8);
    return static_cast<std::uint8_t>(e);
}

// Three streams in region [0, size): A forwards over [0, a_size), M forwards and B backwards
// over the rest, meeting in the middle. Output bytes cycle A, B, M.
Result<void> decode_group(const DecodeTable& table, const std::uint8_t* region, std::size_t size,
                          std::size_t a_size, std::uint8_t* dst, std::size_t count)
{
    if (a_size > size)
        return fail();
    LsbForward a(region, a_size);
    LsbForward m(region + a_size, size - a_size);
    LsbBackward b(region + a_size, size - a_size);
    std::size_t i = 0;
    // Five symbols of at most 11 bits fit in one refill.
    while (count - i >= 15) {
        a.refill();
        b.refill();
        m.refill();
        for (int k = 0; k < 5; ++k) {
            dst[i] = decode_symbol(a, table);
            dst[i + 1] = decode_symbol(b, table);
            dst[i + 2] = decode_symbol(m, table);
            i += 3;
        }
    }
    for (; i < count; ++i) {
        switch (i % 3) {
        case 0: a.refill(); dst[i] = decode_symbol(a, table); break;
        case 1: b.refill(); dst[i] = decode_symbol(b, table); break;
        default: m.refill(); dst[i] = decode_symbol(m, table); break;
        }
    }
    if (a.consumed_bytes() != a_size || m.consumed_bytes() + b.consumed_bytes() != size - a_size)
        return fail();
    return {};
}

}  // namespace

Result<void> decode_huffman(Bytes payload, bool two_groups, std::uint8_t* dst, std::size_t size)
{
    MsbForward r(payload.data(), payload.size());
    CodeList code;
    if (auto ok = read_code(r, code); !ok)
        return ok;
    if (r.consumed() > payload.size() * 8)
        return fail();
    DecodeTable table;
    if (auto ok = build_table(code, table); !ok)
        return ok;

    const std::uint8_t* d = payload.data() + r.consumed_bytes();
    const std::size_t rest = payload.size() - r.consumed_bytes();
    if (!two_groups) {
        if (rest < 3)
            return fail();
        return decode_group(table, d + 2, rest - 2, u16le(d), dst, size);
    }
    if (rest < 6)
        return fail();
    const std::size_t split = u24le(d);
    if (split > rest - 3)
        return fail();
    // Group 1 runs from after its 2-byte A size to the split point.
    const std::size_t a1 = u16le(d + 3);
    if (split < a1 + 4)
        return fail();
    const std::size_t first_size = split - 2;
    const std::uint8_t* x = d + 3 + split;
    const std::size_t second = rest - 3 - split;
    if (second < 3)
        return fail();
    const std::size_t a2 = u16le(x);
    if (second - 2 < a2 + 2)
        return fail();
    const std::size_t half = (size + 1) / 2;
    if (auto ok = decode_group(table, d + 5, first_size, a1, dst, half); !ok)
        return ok;
    return decode_group(table, x + 2, second - 2, a2, dst + half, size - half);
}

}  // namespace quarn::lz
