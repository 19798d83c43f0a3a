// Matches of every distance and length class, with every amount of room left after them: the wide
// copy paths must give the byte-by-byte result and never touch a byte past the output.
#include <gtest/gtest.h>

#include <array>

#include "quarn-lz/lz.hpp"
#include "stream_builder.hpp"

namespace quarn::lz::testing {
namespace {

constexpr std::size_t LITERALS_BEFORE = 250;

// A Kraken chunk at position 0: "abcdefgh", one command (LITERALS_BEFORE literals, then a match of
// `length` bytes at `distance`), then `tail` final literals that end the output. Scale 2 with
// offset code 0 makes the distance the low byte itself; both counts come from the length list.
ByteString one_match_stream(unsigned mode, std::size_t distance, std::size_t length, std::size_t tail) {
    ByteString literals;
    for (std::size_t i = 0; i < LITERALS_BEFORE + tail; ++i) literals.push_back(static_cast<std::uint8_t>(i * 13 + 5));
    const ByteString command = {0xFF};  // literal count and match length from the list, new distance
    const ByteString offsets = cat({{0x81}, stored({0}), stored({static_cast<std::uint8_t>(distance)})});
    const ByteString length_codes = {static_cast<std::uint8_t>(LITERALS_BEFORE - 3),
                                     static_cast<std::uint8_t>(length - 17)};
    const ByteString count_only = {0x80};
    return block(KRAKEN, lz_chunk(mode, cat({text("abcdefgh"), stored(literals), stored(command), offsets,
                                             stored(length_codes), count_only})));
}

ByteString one_match_expected(bool subtract, std::size_t distance, std::size_t length, std::size_t tail) {
    ByteString out = text("abcdefgh");
    std::size_t next = 0;
    auto literal = [&](std::size_t last_distance) {
        const auto v = static_cast<std::uint8_t>(next++ * 13 + 5);
        out.push_back(static_cast<std::uint8_t>(subtract ? v + out[out.size() - last_distance] : v));
    };
    for (std::size_t i = 0; i < LITERALS_BEFORE; ++i) literal(8);
    append_match(out, length, distance);
    for (std::size_t i = 0; i < tail; ++i) literal(distance);
    return out;
}

// Below 8 bytes apart, 8 to 15, and 16 or more, around the 16-byte step and the long copy's
// 64-byte step; lengths around the two-step copy and the long step; room after the match around
// the 16 and 64 bytes the wide paths need.
constexpr std::array<std::size_t, 19> DISTANCES = {1,  3,  7,  8,  9,  15, 16,  17,  24, 31,
                                                   32, 33, 47, 63, 64, 65, 100, 128, 250};
constexpr std::array<std::size_t, 10> LENGTHS = {26, 32, 33, 40, 63, 64, 65, 100, 200, 271};
constexpr std::array<std::size_t, 10> TAILS = {0, 1, 15, 16, 17, 40, 63, 64, 65, 80};

TEST(MatchCopy, EveryDistanceLengthAndRoomDecodesByteByByte) {
    for (const unsigned mode : {0u, 1u}) {
        for (const std::size_t distance : DISTANCES) {
            for (const std::size_t length : LENGTHS) {
                for (const std::size_t tail : TAILS) {
                    const ByteString expected = one_match_expected(mode == 0, distance, length, tail);
                    ByteString out(expected.size());
                    const auto result = decompress(one_match_stream(mode, distance, length, tail), out);
                    ASSERT_TRUE(result.has_value()) << to_string(result.error()) << ", mode " << mode << ", distance "
                                                    << distance << ", length " << length << ", tail " << tail;
                    ASSERT_EQ(out, expected)
                        << "mode " << mode << ", distance " << distance << ", length " << length << ", tail " << tail;
                }
            }
        }
    }
}

}  // namespace
}  // namespace quarn::lz::testing
