#include <gtest/gtest.h>

#include <expected>

#include "outcome.hpp"
#include "quarn-lz/byte_array.hpp"
#include "stream_builder.hpp"

namespace quarn::lz::testing {
namespace {

// Header of a coded array in its short 3-byte form (decoded size > payload size).
ByteString short_header(unsigned type, std::uint32_t payload, std::uint32_t decoded) {
    return be24(0x800000 | type << 20 | (decoded - payload - 1) << 10 | payload);
}

// Header of a coded array in its long 5-byte form.
ByteString long_header(unsigned type, std::uint64_t payload, std::uint64_t decoded) {
    const std::uint64_t h = payload | (decoded - 1) << 18 | std::uint64_t{type} << 36;
    return {static_cast<std::uint8_t>(h >> 32), static_cast<std::uint8_t>(h >> 24), static_cast<std::uint8_t>(h >> 16),
            static_cast<std::uint8_t>(h >> 8), static_cast<std::uint8_t>(h)};
}

// An RLE array whose single payload byte fills all of its output.
ByteString rle_fill(std::uint32_t size, std::uint8_t value) { return cat({short_header(3, 1, size), {value}}); }

// `depth` levels of concatenating arrays around a stored "A"; each level appends 100 "B".
ByteString nested(int depth) {
    if (depth == 0) return stored(text("A"));
    const ByteString payload = cat({{0x02}, nested(depth - 1), rle_fill(100, 'B')});
    return cat({long_header(5, payload.size(), 1 + 100u * depth), payload});
}

// An RLE array of 60 zero bytes whose command buffer starts with 2^18 bytes expanded from one
// byte: pairs of "set run byte" commands that produce nothing.
ByteString expanding_rle() {
    const ByteString prefix = cat({long_header(3, 1, 0x40000), {0x01}});
    const ByteString payload = cat({prefix, {0x00, 0x1F}});  // last command: a run of 60
    return cat({short_header(3, static_cast<std::uint32_t>(payload.size()), 60), payload});
}

ByteString concatenated(int count, const ByteString& part, std::uint64_t part_size) {
    ByteString payload = {static_cast<std::uint8_t>(count)};
    for (int i = 0; i < count; ++i) payload = cat({payload, part});
    return cat({long_header(5, payload.size(), part_size * count), payload});
}

// Huffman table, old sparse form: two symbols 'a' and 'b' of length 1 (codes 0 and 1).
const ByteString TWO_SYMBOL_TABLE = {0x00, 0x83, 0x0B, 0x10};
// "aabbabbbaabaabb" in three streams: A (bytes 0, 3, ...) = 0 1 1 0 0, B (1, 4, ...) = 0 0 1 1 1,
// M (2, 5, ...) = 1 1 0 0 1; A's size, then A, M, and B (read from the end).
const ByteString THREE_STREAMS = {0x01, 0x00, 0x06, 0x13, 0x1C};

struct ArrayCase {
    const char* name;
    ByteString array;
    std::expected<ByteString, Error> decoded;
};

void PrintTo(const ArrayCase& c, std::ostream* os) { *os << c.name; }

std::string nested_text(int depth) { return "A" + std::string(100u * depth, 'B'); }

const std::vector<ArrayCase> ARRAY_CASES = {
    {"sparse_huffman_three_streams", cat({short_header(2, 9, 15), TWO_SYMBOL_TABLE, THREE_STREAMS}),
     text("aabbabbbaabaabb")},
    // The vendor's decoder never accepts a one-symbol table.
    {"single_symbol_huffman_table", cat({short_header(2, 3, 5), {0x00, 0x58, 0x40}}),
     std::unexpected(Error::bad_entropy)},
    // New form, two symbols, no range descriptors: the payload ends before the lengths' unary list.
    {"huffman_table_cut_short", cat({short_header(2, 2, 15), {0x80, 0x10}}), std::unexpected(Error::bad_entropy)},
    {"huffman_streams_not_meeting", cat({short_header(2, 10, 15), TWO_SYMBOL_TABLE, THREE_STREAMS, {0}}),
     std::unexpected(Error::bad_entropy)},
    {"nesting_at_the_limit", nested(MAX_NESTING), text(nested_text(MAX_NESTING))},
    {"nesting_beyond_the_limit", nested(MAX_NESTING + 1), std::unexpected(Error::bad_entropy)},
    {"nesting_far_beyond_the_limit", nested(2000), std::unexpected(Error::bad_entropy)},
    {"expanding_rle", expanding_rle(), ByteString(60, 0)},
    {"few_expanding_rle_arrays", concatenated(4, expanding_rle(), 60), ByteString(240, 0)},
    // Work far beyond the output: stopped by the chunk's array budget.
    {"many_expanding_rle_arrays", concatenated(127, expanding_rle(), 60), std::unexpected(Error::bad_entropy)},
    {"payload_past_the_input", cat({short_header(3, 5, 20), {1, 2}}), std::unexpected(Error::truncated)},
    {"invalid_type", cat({short_header(6, 1, 4), {1}}), std::unexpected(Error::bad_entropy)},
};

class ByteArray : public ::testing::TestWithParam<ArrayCase> {};

TEST_P(ByteArray, DecodesOrRejects) {
    std::vector<std::uint8_t> storage;
    ArrayBudget budget;
    const auto result = decode_array(GetParam().array, 0x40000, storage, budget);
    if (!GetParam().decoded) {
        EXPECT_EQ(outcome(result), outcome(GetParam().decoded.error()));
        return;
    }
    ASSERT_TRUE(result) << to_string(result.error());
    EXPECT_EQ(result->consumed, GetParam().array.size());
    EXPECT_EQ(ByteString(storage.begin(), storage.begin() + static_cast<std::ptrdiff_t>(result->size)),
              *GetParam().decoded);
}

INSTANTIATE_TEST_SUITE_P(All, ByteArray, ::testing::ValuesIn(ARRAY_CASES),
                         [](const auto& info) { return info.param.name; });

// Multi-array with one output assembled from sources "hello" and "world": pieces (1, 2 bytes),
// (2, 5 bytes), (1, 3 bytes) give "heworldllo". Lengths are 2^n + n bits, n from the length
// exponents; values alternate between the bit region's front and back: 2 = 2^1 + '0',
// 5 = 2^2 + '01' (from the back), 3 = 2^1 + '1'.
struct MultiCase {
    const char* name;
    ByteString index_part;  // index format, bit region size, index (and exponent) arrays
    std::expected<void, Error> valid;
};

void PrintTo(const MultiCase& c, std::ostream* os) { *os << c.name; }

const ByteString TWO_SOURCES = cat({{0x82}, stored(text("hello")), stored(text("world"))});
const ByteString LENGTH_BITS = {0x40, 0x40};

const std::vector<MultiCase> MULTI_CASES = {
    {"separate_index_and_exponents", cat({{0x02, 0x00}, stored({1, 2, 1, 0}), stored({1, 2, 1}), LENGTH_BITS}), {}},
    // Every entry, the terminator too, has a length; the terminator's exponent is 0 (no bits).
    {"packed_index", cat({{0x02, 0x80}, stored({0x11, 0x22, 0x11, 0x00}), LENGTH_BITS}), {}},
    {"index_names_a_missing_source", cat({{0x02, 0x00}, stored({1, 3, 1, 0}), stored({1, 2, 1}), LENGTH_BITS}),
     std::unexpected(Error::bad_entropy)},
    {"last_index_not_terminator", cat({{0x02, 0x00}, stored({1, 2, 0, 1}), stored({1, 2, 1}), LENGTH_BITS}),
     std::unexpected(Error::bad_entropy)},
    {"source_left_unused", cat({{0x02, 0x00}, stored({1, 2, 0}), stored({1, 2}), LENGTH_BITS}),
     std::unexpected(Error::bad_entropy)},
    {"exponent_above_16", cat({{0x02, 0x00}, stored({1, 2, 1, 0}), stored({1, 17, 1}), LENGTH_BITS}),
     std::unexpected(Error::bad_entropy)},
    {"bit_region_overrun", cat({{0x01, 0x00}, stored({1, 2, 1, 0}), stored({1, 2, 1}), {0x40}}),
     std::unexpected(Error::bad_entropy)},
};

class MultiArrayForm : public ::testing::TestWithParam<MultiCase> {};

TEST_P(MultiArrayForm, AssemblesOrRejects) {
    const ByteString in = cat({TWO_SOURCES, GetParam().index_part});
    MultiArray out;
    ArrayBudget budget;
    const auto used = decode_multi_array(in, 1, 100, out, budget);
    if (!GetParam().valid) {
        EXPECT_EQ(outcome(used), outcome(GetParam().valid.error()));
        return;
    }
    ASSERT_TRUE(used) << to_string(used.error());
    EXPECT_EQ(*used, in.size());
    const Bytes output = out.output(0);
    EXPECT_EQ(ByteString(output.begin(), output.end()), text("heworldllo"));
}

INSTANTIATE_TEST_SUITE_P(All, MultiArrayForm, ::testing::ValuesIn(MULTI_CASES),
                         [](const auto& info) { return info.param.name; });

TEST(ByteArray, DecodedSizeAboveCapacityIsRejected) {
    std::vector<std::uint8_t> storage;
    ArrayBudget budget;
    const ByteString array = rle_fill(100, 7);
    EXPECT_TRUE(decode_array(array, 100, storage, budget));
    EXPECT_EQ(outcome(decode_array(array, 99, storage, budget)), outcome(Error::bad_entropy));
}

}  // namespace
}  // namespace quarn::lz::testing
