// Hand-made Mermaid and Leviathan chunks in the forms the vendor streams never use.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "outcome.hpp"
#include "quarn-lz/lz.hpp"
#include "stream_builder.hpp"

namespace quarn::lz::testing {
namespace {

std::optional<ByteString> decode(const ByteString& stream, std::size_t raw) {
    ByteString out(raw);
    if (!decompress(stream, out)) return std::nullopt;
    return out;
}

// ---- Mermaid: near distances as two arrays, escaped far counts ----

// Commands: 2 literals + 15 bytes at a new near distance (8); a long near match of
// 252 + 4 * 1 + 91 bytes at near distance 3; 1 literal + 4 bytes at the same distance; a far
// match of 10 bytes from position 0; then 2 final literals.
const ByteString MERMAID_COMMANDS = {0x7A, 0x01, 0xA1, 0x05};
const ByteString MERMAID_LONG_LENGTHS = {252, 0x01, 0x00};

ByteString mermaid_expected() {
    ByteString out = text("abcdefghVW");
    append_match(out, 15, 8);
    append_match(out, 347, 3);
    out.push_back('X');
    append_match(out, 4, 3);
    append_match(out, 10, out.size());
    out.push_back('Y');
    out.push_back('Z');
    return out;
}

ByteString mermaid_stream(const ByteString& near, const ByteString& far) {
    return block(MERMAID, lz_chunk(1, cat({text("abcdefgh"), stored(text("VWXYZ")), stored(MERMAID_COMMANDS), near, far,
                                           MERMAID_LONG_LENGTHS})));
}

const ByteString NEAR_RAW = {0x02, 0x00, 0x08, 0x00, 0x03, 0x00};
const ByteString NEAR_ARRAYS = cat({{0xFF, 0xFF}, stored({0, 0}), stored({8, 3})});
// One far entry (0) for the first half, none for the second.
const ByteString FAR_PLAIN = {0x00, 0x10, 0x00, 0x00, 0x00, 0x00};
// Both counts given as 4095, so both follow as u16.
const ByteString FAR_ESCAPED = {0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

TEST(MermaidChunk, NearAndFarFormsDecodeAlike) {
    const ByteString expected = mermaid_expected();
    for (const auto& near : {NEAR_RAW, NEAR_ARRAYS}) {
        for (const auto& far : {FAR_PLAIN, FAR_ESCAPED}) {
            EXPECT_EQ(decode(mermaid_stream(near, far), expected.size()), expected)
                << "near arrays " << (near == NEAR_ARRAYS) << ", far escaped " << (far == FAR_ESCAPED);
        }
    }
}

TEST(MermaidChunk, FarMatchWithTheFarListUsedUpIsRejected) {
    const ByteString no_far_sources = {0x00, 0x00, 0x00};
    ByteString out(mermaid_expected().size());
    EXPECT_EQ(outcome(decompress(mermaid_stream(NEAR_RAW, no_far_sources), out)), outcome(Error::bad_command));
}

TEST(MermaidChunk, NearArraysOfUnequalSizeAreRejected) {
    const ByteString uneven = cat({{0xFF, 0xFF}, stored({0}), stored({8, 3})});
    ByteString out(mermaid_expected().size());
    EXPECT_EQ(outcome(decompress(mermaid_stream(uneven, FAR_PLAIN), out)), outcome(Error::bad_header));
}

// ---- Mermaid: short commands far into the output ----

// A block filled with one byte, so the next block starts 256 KiB into the output.
const ByteString FILLED_BLOCK = {BLOCK_FIRST, MERMAID, 0x07, 0xFF, 0xFF, 'q'};
constexpr std::size_t FILLED_SIZE = 0x40000;

// Sixty short commands (7 literals, then 15 bytes at a new near distance, or at the last one when
// bit 7 is set), then 10 final literals. Distances below 8 overlap the bytes they copy.
struct ShortRun {
    ByteString stream;
    ByteString expected;
};

// The stream may keep only the first `kept_literals` literals and `kept_near` near distances.
ShortRun short_run(const std::vector<std::uint16_t>& near, std::size_t kept_literals = SIZE_MAX,
                   std::size_t kept_near = SIZE_MAX) {
    ByteString commands;
    ByteString literals;
    const std::size_t near_count = std::min(near.size(), kept_near);
    ByteString near_bytes = {static_cast<std::uint8_t>(near_count), static_cast<std::uint8_t>(near_count >> 8)};
    ByteString out(FILLED_SIZE, 'q');
    std::size_t next_near = 0;
    std::size_t last = 0;
    for (std::size_t i = 0; i < 60; ++i) {
        const bool keep = i % 5 == 4;
        commands.push_back(keep ? 0xFF : 0x7F);
        for (std::size_t j = 0; j < 7; ++j) {
            literals.push_back(static_cast<std::uint8_t>('A' + (i + j) % 26));
            out.push_back(literals.back());
        }
        if (!keep) last = near[next_near++];
        append_match(out, 15, last);
    }
    for (std::size_t j = 0; j < 10; ++j) {
        literals.push_back(static_cast<std::uint8_t>('a' + j));
        out.push_back(literals.back());
    }
    for (std::size_t i = 0; i < near_count; ++i) {
        near_bytes.push_back(static_cast<std::uint8_t>(near[i]));
        near_bytes.push_back(static_cast<std::uint8_t>(near[i] >> 8));
    }
    literals.resize(std::min(literals.size(), kept_literals));
    const ByteString chunk = lz_chunk(1, cat({stored(literals), stored(commands), near_bytes, {0, 0, 0}}));
    return {cat({FILLED_BLOCK, block(MERMAID, chunk)}), out};
}

TEST(MermaidChunk, ShortCommandsFarIntoTheOutput) {
    std::vector<std::uint16_t> near;
    for (std::size_t i = 0; i < 48; ++i)
        near.push_back(static_cast<std::uint16_t>(i % 6 == 5 ? 1 + i % 7 : 9 + 37 * i % 900));
    const ShortRun valid = short_run(near);
    EXPECT_EQ(decode(valid.stream, valid.expected.size()), valid.expected);

    // A distance of 0 is refused wherever it comes, reaching back into the filled block or not.
    for (const std::size_t bad : {0, 17, 47}) {
        std::vector<std::uint16_t> with_zero = near;
        with_zero[bad] = 0;
        ByteString out(valid.expected.size());
        EXPECT_EQ(outcome(decompress(short_run(with_zero).stream, out)), outcome(Error::bad_command))
            << "entry " << bad;
    }
}

// Streams that run out under a run of short commands: the commands read ahead of their checks, but
// the decode still fails.
TEST(MermaidChunk, ShortCommandsRunningOutOfTheirStreamsAreRejected) {
    std::vector<std::uint16_t> near;
    for (std::size_t i = 0; i < 48; ++i) near.push_back(static_cast<std::uint16_t>(9 + 37 * i % 900));
    const std::size_t raw = short_run(near).expected.size();
    for (const std::size_t kept : {0, 7, 100, 300, 419}) {
        ByteString out(raw);
        EXPECT_EQ(outcome(decompress(short_run(near, kept).stream, out)), outcome(Error::bad_command))
            << kept << " literals";
    }
    for (const std::size_t kept : {0, 1, 10, 47}) {
        ByteString out(raw);
        EXPECT_EQ(outcome(decompress(short_run(near, SIZE_MAX, kept).stream, out)), outcome(Error::bad_command))
            << kept << " near distances";
    }
}

// ---- Mermaid: every kind of command far into the output ----

// An uncompressed first block of varied bytes, so far sources in it are told apart.
ByteString varied_block() {
    ByteString b = {BLOCK_FIRST | 0x40, MERMAID};
    for (std::size_t k = 0; k < FILLED_SIZE; ++k) b.push_back(static_cast<std::uint8_t>(k * 7 + k / 251));
    return b;
}

// The parts of a one-half chunk after the varied block, and the output they give.
struct MixedRun {
    unsigned mode;  // 0 subtract literals, 1 raw
    ByteString literals = {};
    ByteString commands = {};
    std::vector<std::uint16_t> near = {};
    std::vector<std::uint32_t> far = {};  // distances back from the chunk's start
    ByteString lengths = {};
    ByteString expected = {};

    ByteString stream() const {
        ByteString near_bytes = {static_cast<std::uint8_t>(near.size()), static_cast<std::uint8_t>(near.size() >> 8)};
        for (const std::uint16_t d : near)
            near_bytes.insert(near_bytes.end(), {static_cast<std::uint8_t>(d), static_cast<std::uint8_t>(d >> 8)});
        // Far counts: this half's in the top 12 bits of a 24-bit value, none for a second half.
        ByteString far_bytes = {0, static_cast<std::uint8_t>(far.size() << 4),
                                static_cast<std::uint8_t>(far.size() >> 4)};
        for (const std::uint32_t e : far)
            far_bytes.insert(far_bytes.end(), {static_cast<std::uint8_t>(e), static_cast<std::uint8_t>(e >> 8),
                                               static_cast<std::uint8_t>(e >> 16)});
        const ByteString chunk =
            lz_chunk(mode, cat({stored(literals), stored(commands), near_bytes, far_bytes, lengths}));
        // Allocated to its exact size, so a read past its end is caught.
        const ByteString whole = cat({varied_block(), block(MERMAID, chunk)});
        return ByteString(whole.begin(), whole.end());
    }
};

// Short commands taking a new near distance or keeping the last one, short far matches, long near
// and far matches with one-byte lengths and one escaped length, then 10 final literals, raw or
// added to the byte at the last distance. Some near distances are below 16, some below 8 and
// shorter than their match or literal run.
MixedRun mixed_run(unsigned mode = 1) {
    MixedRun r{.mode = mode};
    const ByteString first = varied_block();
    r.expected.assign(first.begin() + 2, first.end());
    std::size_t last = 8;
    auto literals = [&](std::size_t n) {
        for (std::size_t j = 0; j < n; ++j) {
            r.literals.push_back(static_cast<std::uint8_t>('A' + (r.literals.size() * 5) % 26));
            const std::uint8_t added = mode == 0 ? r.expected[r.expected.size() - last] : 0;
            r.expected.push_back(static_cast<std::uint8_t>(r.literals.back() + added));
        }
    };
    auto new_near = [&](std::size_t i) {
        last = i % 7 == 3 ? 1 + i % 15 : i % 12 == 5 ? 1 + i % 7 : 9 + 37 * i % 900;
        r.near.push_back(static_cast<std::uint16_t>(last));
    };
    auto new_far = [&](std::size_t i) {
        const std::uint32_t e = i % 9 == 0 ? 0 : static_cast<std::uint32_t>(1 + i * 7919 % (FILLED_SIZE - 1));
        r.far.push_back(e);
        last = r.expected.size() - (FILLED_SIZE - e);
    };
    for (std::size_t i = 0; i < 96; ++i) {
        const std::size_t n = i % 8;
        const std::size_t m = 3 + i % 13;
        switch (i % 6) {
            case 0:
            case 5:
                r.commands.push_back(static_cast<std::uint8_t>(m << 3 | n));
                literals(n);
                new_near(i);
                append_match(r.expected, m, last);
                break;
            case 1:
                r.commands.push_back(static_cast<std::uint8_t>(3 + i % 21));
                new_far(i);
                append_match(r.expected, 8 + i % 21, last);
                break;
            case 2:
                r.commands.push_back(static_cast<std::uint8_t>(0x80 | m << 3 | n));
                literals(n);
                append_match(r.expected, m, last);
                break;
            case 3:
            case 4: {
                const bool escaped = i == 45;
                const std::size_t b = escaped ? 252 : i * 37 % 252;
                r.lengths.push_back(static_cast<std::uint8_t>(b));
                if (escaped) r.lengths.insert(r.lengths.end(), {3, 0});
                const std::size_t length = b + (escaped ? 12 : 0);
                r.commands.push_back(i % 6 == 3 ? 1 : 2);
                if (i % 6 == 3) {
                    new_near(i);
                    append_match(r.expected, length + 91, last);
                } else {
                    new_far(i);
                    append_match(r.expected, length + 29, last);
                }
                break;
            }
        }
    }
    literals(10);
    return r;
}

TEST(MermaidChunk, EveryCommandKindFarIntoTheOutput) {
    for (const unsigned mode : {0u, 1u}) {
        const MixedRun valid = mixed_run(mode);
        EXPECT_EQ(decode(valid.stream(), valid.expected.size()), valid.expected) << "mode " << mode;
    }
}

// Streams that run out, or give a zero distance, among the commands of a batch.
TEST(MermaidChunk, EveryCommandKindWithABrokenStreamIsRejected) {
    const MixedRun valid = mixed_run();
    struct Case {
        const char* name;
        void (*spoil)(MixedRun&);
    };
    const Case cases[] = {
        // Near distances come three to six commands, the second of each three for a long match.
        {"zero distance of a long near match", [](MixedRun& r) { r.near[3 * 8 + 1] = 0; }},
        {"near list used up", [](MixedRun& r) { r.near.resize(r.near.size() / 2); }},
        {"far list used up", [](MixedRun& r) { r.far.resize(r.far.size() / 2); }},
        {"length stream used up", [](MixedRun& r) { r.lengths.resize(r.lengths.size() / 2); }},
        {"literal stream used up", [](MixedRun& r) { r.literals.resize(r.literals.size() / 2); }},
    };
    for (const Case& c : cases) {
        MixedRun broken = valid;
        c.spoil(broken);
        ByteString out(valid.expected.size());
        EXPECT_EQ(outcome(decompress(broken.stream(), out)), outcome(Error::bad_command)) << c.name;
    }
}

// ---- Mermaid: far sources beyond 12 MiB ----

// Blocks each filled with their own index, so a chunk starts 18 MiB into the output and the block a
// far source lies in shows in the bytes it gives.
constexpr std::size_t DEEP_BLOCKS = 72;
constexpr std::size_t DEEP_START = DEEP_BLOCKS * FILLED_SIZE;
constexpr std::uint32_t WIDE_ENTRY = 0xC00000;

// A far entry `e` back from a half starting at or beyond 12 MiB: three bytes below 0xC00000, else
// three bytes from 0xC00000 up and a fourth counting steps of 4 MiB.
ByteString deep_far_entry(std::uint64_t e) {
    if (e < WIDE_ENTRY)
        return {static_cast<std::uint8_t>(e), static_cast<std::uint8_t>(e >> 8), static_cast<std::uint8_t>(e >> 16)};
    const std::uint64_t low = WIDE_ENTRY + (e - WIDE_ENTRY) % 0x400000;
    return {static_cast<std::uint8_t>(low), static_cast<std::uint8_t>(low >> 8), static_cast<std::uint8_t>(low >> 16),
            static_cast<std::uint8_t>((e - low) >> 22)};
}

// One short far match (8 bytes) per entry; the whole output.
struct DeepRun {
    ByteString stream;
    ByteString expected;
};

DeepRun deep_run(const std::vector<std::uint64_t>& entries, std::size_t cut = 0) {
    DeepRun r;
    for (std::size_t k = 0; k < DEEP_BLOCKS; ++k) {
        r.stream.insert(r.stream.end(), {BLOCK_FIRST, MERMAID, 0x07, 0xFF, 0xFF, static_cast<std::uint8_t>(k)});
        r.expected.insert(r.expected.end(), FILLED_SIZE, static_cast<std::uint8_t>(k));
    }
    const std::size_t n = entries.size();
    ByteString far = {0, static_cast<std::uint8_t>(n << 4), static_cast<std::uint8_t>(n >> 4)};
    for (const std::uint64_t e : entries) {
        far = cat({far, deep_far_entry(e)});
        const std::size_t source = DEEP_START - std::min<std::uint64_t>(e, DEEP_START);
        for (std::size_t j = 0; j < 8; ++j) r.expected.push_back(r.expected[source + j]);
    }
    far.resize(far.size() - cut);
    const ByteString payload = cat({stored({}), stored(ByteString(n, 3)), {0, 0}, far});
    r.stream = cat({r.stream, block(MERMAID, lz_chunk(1, payload))});
    return r;
}

// Entries on both sides of 0xC00000 and of each 4 MiB step, back to position 0.
std::vector<std::uint64_t> deep_entries() {
    std::vector<std::uint64_t> e = {5,         0xBFFFFF,  WIDE_ENTRY, 0xC12345, 0xFFFFFF, 0x1000000,
                                    0x1000001, 0x11FFFFF, DEEP_START, 0x3FFFFF, 0x400000, 0x1100007};
    for (std::uint64_t i = 0; i < 28; ++i) e.push_back((i * 0x7A3C1 + 3) % (DEEP_START + 1));
    e.push_back(0xE00000);  // four bytes, the last of the list
    return e;
}

TEST(MermaidChunk, FarSourcesBeyond12MiB) {
    const DeepRun valid = deep_run(deep_entries());
    const auto out = decode(valid.stream, valid.expected.size());
    ASSERT_TRUE(out);
    EXPECT_EQ(ByteString(out->begin() + DEEP_START, out->end()),
              ByteString(valid.expected.begin() + DEEP_START, valid.expected.end()));
}

TEST(MermaidChunk, FarSourcesBeyond12MiBThatPassTheStartOrRunOutAreRejected) {
    std::vector<std::uint64_t> ahead = deep_entries();
    ahead[20] = DEEP_START + 1;
    const DeepRun passing = deep_run(ahead);
    ByteString out(passing.expected.size());
    EXPECT_EQ(outcome(decompress(passing.stream, out)), outcome(Error::bad_command));
    EXPECT_EQ(outcome(decompress(deep_run(deep_entries(), 1).stream, out)), outcome(Error::truncated));
}

// ---- Leviathan: literal modes and eight command streams ----

// Chunk at position 0: no offset codes, length codes (by default 250: LEN = 253), literals and
// commands as given, and a bit region holding by default only the count of long lengths (zero).
ByteString leviathan_stream(unsigned mode, const ByteString& literals, const ByteString& commands,
                            const ByteString& length_codes = {250}, const ByteString& bit_region = {0x80}) {
    return block(
        LEVIATHAN,
        lz_chunk(mode, cat({text("abcdefgh"), stored({}), stored(length_codes), literals, commands, bit_region})));
}

constexpr std::size_t FIRST_MATCH = 253 + 6;  // command 0x07: match length from the back of LEN
constexpr std::size_t FINAL_LITERALS = 12;

// Literal stream k holds ((k + 1) mod 16) * 16 + j: under the order-1 context mode each literal
// selects the next stream.
ByteString literal_stream(std::size_t k) {
    ByteString s;
    for (std::size_t j = 0; j < FINAL_LITERALS; ++j) s.push_back(static_cast<std::uint8_t>((k + 1) % 16 * 16 + j));
    return s;
}

// One 0x07 command (a 259-byte match at distance 8), then 12 final literals by the mode's rule.
ByteString leviathan_literals_expected(unsigned mode) {
    ByteString out = text("abcdefgh");
    append_match(out, FIRST_MATCH, 8);
    std::array<std::size_t, 16> used{};
    for (std::size_t i = 0; i < FINAL_LITERALS; ++i) {
        const std::size_t p = out.size();
        const std::size_t k = mode == 2   ? (i == 0 ? 1 : 0)
                              : mode == 3 ? p % 4
                              : mode == 4 ? out[p - 1] >> 4
                              : mode == 5 ? p % 16
                                          : 0;
        const std::uint8_t v = literal_stream(k)[used[k]++];
        const bool subtract = mode != 1 && mode != 4;
        out.push_back(static_cast<std::uint8_t>(subtract ? v + out[p - 8] : v));
    }
    return out;
}

class LeviathanLiteralMode : public ::testing::TestWithParam<unsigned> {};

TEST_P(LeviathanLiteralMode, TakesLiteralsFromTheModesStreams) {
    const unsigned mode = GetParam();
    constexpr std::array<std::size_t, 6> streams_of_mode = {1, 1, 2, 4, 16, 16};
    ByteString literals;
    if (streams_of_mode[mode] == 1) {
        literals = stored(literal_stream(0));
    } else {
        literals = {0x80};  // multi-array, outputs stored one after another
        for (std::size_t k = 0; k < streams_of_mode[mode]; ++k)
            literals = cat({literals, stored_short(literal_stream(k))});
    }
    const ByteString expected = leviathan_literals_expected(mode);
    EXPECT_EQ(decode(leviathan_stream(mode, literals, stored({0x07})), expected.size()), expected);
}

INSTANTIATE_TEST_SUITE_P(All, LeviathanLiteralMode, ::testing::Range(0u, 6u));

// Commands after the first: literal count in bits 3-4, match length - 2 in bits 0-2, distance 8.
const ByteString LATER_COMMANDS = {0x08, 0x11, 0x03, 0x0A, 0x10, 0x0C, 0x02, 0x09, 0x15, 0x0E};

TEST(LeviathanCommands, EightStreamsDecodeLikeOne) {
    ByteString commands = {0x07};
    commands.insert(commands.end(), LATER_COMMANDS.begin(), LATER_COMMANDS.end());
    std::array<ByteString, 8> streams;
    std::size_t p = 8;
    std::size_t literal_count = 3;  // final run
    std::size_t raw = 8 + 3;
    for (const std::uint8_t c : commands) {
        streams[p % 8].push_back(c);
        const std::size_t n = (c >> 3) & 3;
        const std::size_t m = (c & 7) == 7 ? FIRST_MATCH : (c & 7) + 2u;
        literal_count += n;
        p += n + m;
        raw += n + m;
    }
    ByteString literals;
    for (std::size_t j = 0; j < literal_count; ++j) literals.push_back(static_cast<std::uint8_t>('A' + j));

    ByteString split = {0x83, 0x80};
    for (const ByteString& s : streams) split = cat({split, stored_short(s)});
    const auto one = decode(leviathan_stream(1, stored(literals), stored(commands)), raw);
    ASSERT_TRUE(one);
    EXPECT_EQ(decode(leviathan_stream(1, stored(literals), split), raw), one);
}

// Literal counts come from the front of LEN and long match lengths from its back; a command
// that needs more entries than are left between the two ends is rejected. Each case gives the
// runs its commands make when every length is there, or what a decoder that let the two ends
// cross would make, so such a decoder would fill the output exactly. Code 255 takes its length
// from the bit region, whose long lengths must match those codes one for one.
struct LengthListCase {
    const char* name;
    ByteString commands;  // raw literals, distance 8
    ByteString length_codes;
    std::vector<std::pair<std::size_t, std::size_t>> literals_and_match;
    bool valid;
    ByteString bit_region = {0x80};  // no long lengths
};

// One long length: its count (1) read from the back, its value (64 - 64 = 0) from the front.
const ByteString ONE_LONG_LENGTH = {0x80, 0x40};

void PrintTo(const LengthListCase& c, std::ostream* os) { *os << c.name; }

const std::vector<LengthListCase> LENGTH_LISTS = {
    {"both_lengths_of_one_command", {0x1F}, {20, 100}, {{23, 109}}, true},
    {"literals_then_match", {0x18, 0x07}, {20, 100}, {{23, 2}, {0, 109}}, true},
    {"match_then_literals", {0x07, 0x18}, {20, 100}, {{0, 109}, {23, 2}}, true},
    {"both_lengths_from_one_entry", {0x1F}, {100}, {{103, 109}}, false},
    {"second_match_from_one_entry", {0x07, 0x07}, {100}, {{0, 109}, {0, 109}}, false},
    {"literals_after_the_list_is_used", {0x07, 0x18}, {100}, {{0, 109}, {103, 2}}, false},
    {"match_after_the_list_is_used", {0x18, 0x07}, {20}, {{23, 2}, {0, 29}}, false},
    {"entry_left_over", {0x1F}, {1, 20, 100}, {{4, 109}}, false},
    {"long_length", {0x07}, {255}, {{0, 258 + 6}}, true, ONE_LONG_LENGTH},
    {"long_length_missing", {0x07}, {255}, {{0, 258 + 6}}, false},
    {"long_length_left_over", {0x07}, {100}, {{0, 109}}, false, ONE_LONG_LENGTH},
};

class LeviathanLengthList : public ::testing::TestWithParam<LengthListCase> {};

TEST_P(LeviathanLengthList, IsReadFromBothEnds) {
    const LengthListCase& c = GetParam();
    ByteString literals;
    ByteString expected = text("abcdefgh");
    auto add_literals = [&](std::size_t n) {
        for (std::size_t j = 0; j < n; ++j) {
            literals.push_back(static_cast<std::uint8_t>('A' + literals.size() % 26));
            expected.push_back(literals.back());
        }
    };
    for (const auto& [n, m] : c.literals_and_match) {
        add_literals(n);
        append_match(expected, m, 8);
    }
    add_literals(2);
    const auto decoded = decode(leviathan_stream(1, stored(literals), stored(c.commands), c.length_codes, c.bit_region),
                                expected.size());
    if (c.valid)
        EXPECT_EQ(decoded, expected);
    else
        EXPECT_FALSE(decoded);
}

INSTANTIATE_TEST_SUITE_P(All, LeviathanLengthList, ::testing::ValuesIn(LENGTH_LISTS),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quarn::lz::testing
