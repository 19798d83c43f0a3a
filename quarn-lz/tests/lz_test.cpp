#include <gtest/gtest.h>

#include <algorithm>
#include <stop_token>

#include "outcome.hpp"
#include "quarn-lz/lz.hpp"
#include "quarn-lz/tests/streams/sha256.hpp"
#include "quarn-lz/tests/streams/test_streams.hpp"
#include "stream_builder.hpp"

namespace quarn::lz::testing {
namespace {

// ---- The vendor-made streams ----

class VendorStream : public ::testing::TestWithParam<TestStream> {
protected:
    void SetUp() override {
        file_ = read_test_file(GetParam().file);
        ASSERT_EQ(sha256_hex(file_), GetParam().file_sha256) << "test file missing or altered";
        container_ = open_container(file_);
    }

    // The stream cut after its first `blocks` blocks: a valid stream of its own.
    std::pair<std::span<const std::uint8_t>, std::size_t> first_blocks(std::size_t blocks) const {
        const auto s = container_.stream;
        std::size_t end = 0;
        for (std::size_t i = 0; i < blocks; ++i)
            end += 5 + ((s[end + 2] << 16 | s[end + 3] << 8 | s[end + 4]) & 0x3FFFF) + 1;
        return {s.first(end), blocks * 0x40000};
    }

    std::vector<std::uint8_t> file_;
    Container container_{};
};

TEST_P(VendorStream, DecodesToPublishedDigest) {
    std::vector<std::uint8_t> out(container_.raw_size);
    const auto result = decompress(container_.stream, out);
    ASSERT_TRUE(result.has_value()) << to_string(result.error());
    EXPECT_EQ(*result, out.size());
    EXPECT_EQ(sha256_hex(out), DECODED_SHA256);
}

TEST_P(VendorStream, GrowingOutputDecodesToPublishedDigest) {
    std::vector<std::uint8_t> out;
    const auto result = decompress_growing(container_.stream, container_.raw_size, out);
    ASSERT_TRUE(result.has_value()) << to_string(result.error());
    EXPECT_EQ(out.size(), container_.raw_size);
    EXPECT_EQ(sha256_hex(out), DECODED_SHA256);
}

// One real block claiming 64 MiB: the output grows only to the block after the one that
// decoded, where the stream runs out.
TEST_P(VendorStream, GrowingOutputStopsWhereTheStreamEnds) {
    const auto [prefix, raw] = first_blocks(1);
    std::vector<std::uint8_t> out;
    EXPECT_EQ(outcome(decompress_growing(prefix, std::size_t{64} << 20, out)), outcome(Error::truncated));
    EXPECT_EQ(out.size(), 2 * raw);
}

// A reader of a prefix gets the blocks that cover it, as the whole decode makes them, and the
// blocks behind are never read: here they are missing altogether.
TEST_P(VendorStream, PrefixDecodesOnlyTheBlocksThatCoverIt) {
    std::vector<std::uint8_t> whole(container_.raw_size);
    ASSERT_TRUE(decompress(container_.stream, whole).has_value());
    const auto [two_blocks, raw] = first_blocks(2);
    ASSERT_GT(container_.raw_size, raw);
    const struct {
        std::size_t wanted;
        std::size_t decoded;
    } cases[] = {{0, 0}, {1, raw / 2}, {raw / 2, raw / 2}, {raw / 2 + 1, raw}, {raw, raw}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wanted);
        std::vector<std::uint8_t> out;
        const auto result = decompress_prefix(two_blocks, container_.raw_size, c.wanted, out);
        ASSERT_TRUE(result.has_value()) << to_string(result.error());
        EXPECT_EQ(*result, c.decoded);
        ASSERT_EQ(out.size(), c.decoded);
        EXPECT_TRUE(std::equal(out.begin(), out.end(), whole.begin()));
    }
    std::vector<std::uint8_t> out;
    EXPECT_EQ(outcome(decompress_prefix(two_blocks, container_.raw_size, raw + 1, out)), outcome(Error::truncated));
}

// A decode asked to stop gives up before its next block; one that is never asked decodes whole.
TEST_P(VendorStream, PrefixStopsBeforeTheNextBlockOnceAskedTo) {
    std::stop_source source;
    std::vector<std::uint8_t> out;
    const auto whole =
        decompress_prefix(container_.stream, container_.raw_size, container_.raw_size, out, source.get_token());
    ASSERT_TRUE(whole.has_value()) << to_string(whole.error());
    EXPECT_EQ(sha256_hex(out), DECODED_SHA256);

    source.request_stop();
    EXPECT_EQ(outcome(decompress_prefix(container_.stream, container_.raw_size, container_.raw_size, out,
                                        source.get_token())),
              outcome(Error::stopped));
    EXPECT_TRUE(out.empty());
}

// A stream that yields fewer bytes than the caller's raw size is a failure, never padded output.
// The larger size stretches the last chunk, whose commands then end before it does.
TEST_P(VendorStream, LargerRawSizeFails) {
    for (const std::size_t raw : {container_.raw_size + 1, container_.raw_size + 0x40000}) {
        std::vector<std::uint8_t> out(raw);
        EXPECT_EQ(outcome(decompress(container_.stream, out)), outcome(Error::bad_command)) << "raw size " << raw;
    }
}

TEST_P(VendorStream, TruncatedStreamsFail) {
    const auto stream = container_.stream;
    std::vector<std::size_t> cuts = {0, 1, 2, 4, 5, 6, 9, 13, 40, 100, 1000, stream.size() - 1};
    for (std::size_t k = 1; k < 10; ++k) cuts.push_back(stream.size() * k / 10);
    std::vector<std::uint8_t> out(container_.raw_size);
    for (const std::size_t cut : cuts)
        EXPECT_EQ(outcome(decompress(stream.first(cut), out)), outcome(Error::truncated)) << "cut at " << cut;
}

// Corrupted streams may decode to wrong bytes (nothing in the format can tell), but must never
// crash, overrun, or report success with a short result. Mutations hit the headers and tables
// at the front as well as random places.
TEST_P(VendorStream, FlippedBytesNeverBreakTheDecoder) {
    const auto [prefix, raw] = first_blocks(2);
    std::vector<std::uint8_t> damaged(prefix.begin(), prefix.end());
    std::vector<std::uint8_t> out(raw);
    std::uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int i = 0; i < 120; ++i) {
        const std::size_t limit = i % 2 ? damaged.size() : std::min<std::size_t>(damaged.size(), 2048);
        const std::size_t at = next() % limit;
        const std::uint8_t flip = static_cast<std::uint8_t>(next() % 255 + 1);
        damaged[at] ^= flip;
        const auto result = decompress(damaged, out);
        if (result) {
            EXPECT_EQ(*result, raw);
        }
        damaged[at] ^= flip;
    }
}

INSTANTIATE_TEST_SUITE_P(All, VendorStream, ::testing::ValuesIn(TEST_STREAMS),
                         [](const auto& info) { return info.param.file.substr(4); });

// ---- Hand-made streams for what the vendor streams never use ----

struct Decodes {
    const char* name;
    ByteString stream;
    ByteString expected;
};

void PrintTo(const Decodes& c, std::ostream* os) { *os << c.name; }

// A Kraken LZ chunk at position 0: "abcdefgh", one command (no literals, match of 117 bytes with
// a new distance), then the six final literals "123456".
ByteString kraken_chunk(unsigned mode, const ByteString& offsets, const ByteString& bit_region) {
    const ByteString command = {0xFC};     // 0 literals, length from LEN, new distance
    const ByteString length_code = {100};  // LEN = 103, match = 14 + 103
    return block(KRAKEN, lz_chunk(mode, cat({text("abcdefgh"), stored(text("123456")), stored(command), offsets,
                                             stored(length_code), bit_region})));
}

// Scale byte 0x80 (scale 1) with code 3: distance 3, no bits. Bit region: only the count of
// long lengths (zero), one bit from the back.
const ByteString DISTANCE_3 = cat({{0x80}, stored({3})});
const ByteString COUNT_ONLY = {0x80};
// Scale byte 0x81 (scale 2), code 1 (raw 9, no bits) and low byte 1: distance 2 * (9 - 8) + 1 = 3.
const ByteString SCALED_3 = cat({{0x81}, stored({1}), stored({1})});
// Plain code 0 reads four bits q: distance 16 * (16 + q) - 248, so q = 0 gives 8 and q = 1 gives 24.
const ByteString PLAIN_CODE = stored({0});
const ByteString Q0 = {0x00, 0x80};
const ByteString Q1 = {0x10, 0x80};

// What the Kraken chunk must decode to, byte by byte.
ByteString kraken_expected(std::size_t distance, bool subtract) {
    ByteString out = text("abcdefgh");
    for (int i = 0; i < 117; ++i) out.push_back(out[out.size() - distance]);
    for (const char c : std::string_view("123456"))
        out.push_back(static_cast<std::uint8_t>(subtract ? c + out[out.size() - distance] : c));
    return out;
}

ByteString repeated(std::size_t n, std::uint8_t v) { return ByteString(n, v); }

ByteString counting(std::size_t n) {
    ByteString out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(i * 7);
    return out;
}

const std::vector<Decodes> DECODES = {
    {"uncompressed_block", cat({{0x4C, KRAKEN}, text("hello")}), text("hello")},
    {"memset_quantum", {BLOCK_FIRST, KRAKEN, 0x07, 0xFF, 0xFF, 0xAB}, repeated(300, 0xAB)},
    {"stored_quantum_with_checksum",
     cat({{BLOCK_FIRST, 0x80 | KRAKEN, 0x00, 0x00, 0x09, 0xDE, 0xAD, 0x00}, counting(10)}), counting(10)},
    // A raw chunk, then an entropy-only chunk holding an RLE array of one repeated byte.
    {"raw_then_entropy_only_chunk",
     block(KRAKEN, cat({be24(0x800000 | 0x20000), counting(0x20000), {0x30, 0x00, 0x3C, 0x00, 0x01, 0x5A}})),
     cat({counting(0x20000), repeated(16, 0x5A)})},
    {"overlapping_match_raw_literals", kraken_chunk(1, DISTANCE_3, COUNT_ONLY), kraken_expected(3, false)},
    {"overlapping_match_subtract_literals", kraken_chunk(0, DISTANCE_3, COUNT_ONLY), kraken_expected(3, true)},
    {"scaled_distance_with_low_byte", kraken_chunk(1, SCALED_3, COUNT_ONLY), kraken_expected(3, false)},
    {"match_reaching_position_zero", kraken_chunk(1, PLAIN_CODE, Q0), kraken_expected(8, false)},
};

class HandMadeStream : public ::testing::TestWithParam<Decodes> {};

TEST_P(HandMadeStream, Decodes) {
    std::vector<std::uint8_t> out(GetParam().expected.size());
    const auto result = decompress(GetParam().stream, out);
    ASSERT_TRUE(result.has_value()) << to_string(result.error());
    EXPECT_EQ(out, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(All, HandMadeStream, ::testing::ValuesIn(DECODES),
                         [](const auto& info) { return info.param.name; });

struct Rejects {
    const char* name;
    std::size_t raw_size;
    ByteString stream;
    Error error;
};

void PrintTo(const Rejects& c, std::ostream* os) { *os << c.name; }

const std::vector<Rejects> REJECTS = {
    {"empty_input", 1, {}, Error::truncated},
    {"wrong_block_magic", 300, {0x8D, KRAKEN, 0x07, 0xFF, 0xFF, 0xAB}, Error::bad_header},
    {"reserved_block_bits", 300, {0x9C, KRAKEN, 0x07, 0xFF, 0xFF, 0xAB}, Error::bad_header},
    {"other_kit_format", 300, {BLOCK_FIRST, 5, 0x07, 0xFF, 0xFF, 0xAB}, Error::bad_header},
    {"unknown_decoder_type", 300, {BLOCK_FIRST, 7, 0x07, 0xFF, 0xFF, 0xAB}, Error::bad_header},
    {"unknown_special_quantum", 300, {BLOCK_FIRST, KRAKEN, 0x0B, 0xFF, 0xFF, 0xAB}, Error::bad_header},
    {"quantum_larger_than_block", 5, cat({{BLOCK_FIRST, KRAKEN, 0x00, 0x00, 0x09}, counting(10)}), Error::bad_header},
    {"input_ends_inside_block", 6, cat({{0x4C, KRAKEN}, text("hello")}), Error::truncated},
    {"bytes_after_the_end", 5, cat({{0x4C, KRAKEN}, text("hello!")}), Error::output_mismatch},
    {"distance_beyond_output_start", 131, kraken_chunk(1, PLAIN_CODE, Q1), Error::bad_command},
    {"more_low_bytes_than_codes", 131, kraken_chunk(1, cat({{0x81}, stored({1}), stored({1, 1})}), COUNT_ONLY),
     Error::bad_entropy},
    {"zero_distance", 131, kraken_chunk(1, cat({{0x80}, stored({0})}), COUNT_ONLY), Error::bad_command},
    {"match_past_chunk_end", 100, kraken_chunk(1, DISTANCE_3, COUNT_ONLY), Error::bad_command},
    {"bit_region_not_used_exactly", 131, kraken_chunk(1, DISTANCE_3, {0x00, 0x80}), Error::bad_command},
    {"lz_mode_unknown_to_kraken", 131, kraken_chunk(2, DISTANCE_3, COUNT_ONLY), Error::bad_header},
};

class MalformedStream : public ::testing::TestWithParam<Rejects> {};

TEST_P(MalformedStream, IsRejected) {
    std::vector<std::uint8_t> out(GetParam().raw_size);
    EXPECT_EQ(outcome(decompress(GetParam().stream, out)), outcome(GetParam().error));
}

INSTANTIATE_TEST_SUITE_P(All, MalformedStream, ::testing::ValuesIn(REJECTS),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quarn::lz::testing
