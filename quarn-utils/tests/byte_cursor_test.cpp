/*
 * Tests a cursor that reads little-endian scalars, arrays, packed records and strings from a byte
 * vector it is given, and a bit stream built on such a cursor. Each test builds a cursor with
 * cursor_of, reads from it, and checks both the result (a value or an IoError) and the position
 * afterwards, because a failed read still moves the cursor. A short read consumes what is left,
 * and an invalid string is consumed whole. A count whose byte size overflows fails without moving
 * the cursor.
 */
#include "quarn-utils/byte_cursor.hpp"

#include <sstream>

#include <gtest/gtest.h>

#include "quarn-utils/bit_stream.hpp"
#include "quarn-utils/cursor_steps.hpp"

namespace quarn {
namespace {

ByteCursor cursor_of(std::initializer_list<std::uint8_t> bytes) { return ByteCursor(std::vector<std::uint8_t>(bytes)); }

// Three bytes cannot fill a u32: the read takes all three, ends at position 3, and every later
// read finds nothing.
TEST(ByteCursor, ShortReadMovesToEndAndKeepsFailing) {
    auto cursor = cursor_of({1, 2, 3});
    auto value = cursor.read_u32();
    ASSERT_FALSE(value);
    EXPECT_EQ(value.error(), IoError::unexpected_eof());
    EXPECT_EQ(value.error().message, "failed to fill whole buffer");
    EXPECT_EQ(cursor.position(), 3u);
    EXPECT_FALSE(cursor.read_u8());
}

TEST(ByteCursor, ScalarsAreLittleEndian) {
    // Bytes 01 02 03 04 read back as 0x04030201, and FE FF read back as the i16 -2, which shows
    // the lowest byte comes first.
    auto cursor = cursor_of({0x01, 0x02, 0x03, 0x04, 0x00, 0x00, 0x80, 0x3F, 0xFE, 0xFF});
    EXPECT_EQ(*cursor.read_u32(), 0x04030201u);
    EXPECT_EQ(*cursor.read_f32(), 1.0f);
    EXPECT_EQ(*cursor.read_i16(), -2);
    EXPECT_EQ(cursor.remaining(), 0u);
}

TEST(ByteCursor, ReadArray) {
    auto empty = cursor_of({});
    auto none = empty.read_array<std::uint32_t>(0);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());

    // Two u16 values use 4 of the 5 bytes, so the cursor stops at 4 with one byte still unread.
    auto cursor = cursor_of({1, 0, 2, 0, 3});
    auto pair = cursor.read_array<std::uint16_t>(2);
    ASSERT_TRUE(pair);
    EXPECT_EQ(*pair, (std::vector<std::uint16_t>{1, 2}));
    EXPECT_EQ(cursor.position(), 4u);
}

TEST(ByteCursor, ReadRecordTakesAPackedLayoutWhole) {
#pragma pack(push, 1)
    struct Head {
        std::uint8_t flag;
        std::uint32_t word;
    };
#pragma pack(pop)
    // The packed Head is 5 bytes long. The second read finds only 3 bytes left, fails, and still
    // moves the cursor to the end at 8.
    auto cursor = cursor_of({7, 1, 2, 3, 4, 9, 1, 2});
    auto head = read_record<Head>(cursor);
    ASSERT_TRUE(head);
    // Packed fields are copied out: a reference to one would be misaligned.
    EXPECT_EQ(std::uint8_t{head->flag}, 7);
    EXPECT_EQ(std::uint32_t{head->word}, 0x04030201u);
    EXPECT_EQ(cursor.position(), 5u);

    auto short_head = read_record<Head>(cursor);
    ASSERT_FALSE(short_head);
    EXPECT_EQ(short_head.error(), IoError::unexpected_eof());
    EXPECT_EQ(cursor.position(), 8u);
}

TEST(ByteCursor, HugeCountsFailBeforeAllocating) {
    auto cursor = cursor_of({1, 2, 3, 4});
    // 2^62 elements of 8 bytes overflow a 64-bit byte count, so the read fails as OutOfMemory
    // before any byte is taken.
    auto overflow = cursor.read_array<std::uint64_t>(std::uint64_t{1} << 62);
    ASSERT_FALSE(overflow);
    EXPECT_EQ(overflow.error().kind, IoErrorKind::OutOfMemory);
    EXPECT_EQ(cursor.position(), 0u);

    // 3e9 u32 values do not overflow, so this read fails like any short read and consumes the 4
    // bytes.
    auto too_many = cursor.read_array<std::uint32_t>(3'000'000'000u);
    ASSERT_FALSE(too_many);
    EXPECT_EQ(too_many.error(), IoError::unexpected_eof());
    EXPECT_EQ(cursor.position(), 4u);
}

TEST(ByteCursor, SizedString) {
    auto ok = cursor_of({2, 0, 0, 0, 'A', 'B'});
    EXPECT_EQ(*ok.read_sized_string(), "AB");
    EXPECT_EQ(ok.position(), 6u);

    // The u32 prefix asks for 5 bytes but only 1 follows. The read fails and the cursor ends at 5.
    auto short_text = cursor_of({5, 0, 0, 0, 'A'});
    EXPECT_EQ(short_text.read_sized_string().error(), IoError::unexpected_eof());
    EXPECT_EQ(short_text.position(), 5u);

    // The prefix and both text bytes are consumed even though the text is rejected.
    auto invalid = cursor_of({2, 0, 0, 0, 0xFF, 0xFE});
    EXPECT_EQ(invalid.read_sized_string().error().kind, IoErrorKind::InvalidData);
    EXPECT_EQ(invalid.position(), 6u);

    auto huge = cursor_of({0xFF, 0xFF, 0xFF, 0xFF, 'A'});
    EXPECT_EQ(huge.read_sized_string().error(), IoError::unexpected_eof());
}

TEST(ByteCursor, SizedTextViewEndsAsTheCopyDoes) {
    // The same four inputs: a string with a trailing byte left unread, a short text, invalid text,
    // and a huge length prefix.
    for (const auto& bytes :
         {std::vector<std::uint8_t>{2, 0, 0, 0, 'A', 'B', 'C'}, std::vector<std::uint8_t>{5, 0, 0, 0, 'A'},
          std::vector<std::uint8_t>{2, 0, 0, 0, 0xFF, 0xFE}, std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 'A'}}) {
        ByteCursor copied(bytes), viewed(bytes);
        const auto copy = copied.read_sized_string();
        const auto view = read_sized_text_view(viewed);
        ASSERT_EQ(view.has_value(), copy.has_value());
        if (copy) {
            EXPECT_EQ(*view, *copy);
            // A successful view starts right after the 4-byte length prefix, inside the cursor's
            // own buffer.
            EXPECT_EQ(view->data(), reinterpret_cast<const char*>(viewed.data().data()) + 4);  // not copied
        } else {
            EXPECT_EQ(view.error(), copy.error());
        }
        EXPECT_EQ(viewed.position(), copied.position());
    }
}

TEST(ByteCursor, NullString) {
    // The terminator is consumed, so the cursor sits at 2. The final 'B' has no terminator, so the
    // next read fails at the end, at 3.
    auto cursor = cursor_of({'A', 0, 'B'});
    EXPECT_EQ(*cursor.read_null_string(), "A");
    EXPECT_EQ(cursor.position(), 2u);
    EXPECT_EQ(cursor.read_null_string().error(), IoError::unexpected_eof());
    EXPECT_EQ(cursor.position(), 3u);

    auto invalid = cursor_of({0xC3, 0x28, 0, 'x'});
    EXPECT_EQ(invalid.read_null_string().error().kind, IoErrorKind::InvalidData);
    EXPECT_EQ(invalid.position(), 3u);

    // The stream form behaves the same, one byte at a time.
    std::istringstream stream(std::string("A\0\xff\0B", 5));
    // The stream holds "A", then an invalid byte, then an unterminated "B". These give a string,
    // InvalidData, and end of file, in that order.
    EXPECT_EQ(*read_null_string(stream), "A");
    EXPECT_EQ(read_null_string(stream).error().kind, IoErrorKind::InvalidData);
    EXPECT_EQ(read_null_string(stream).error(), IoError::unexpected_eof());
}

TEST(ByteCursor, Seek) {
    auto cursor = cursor_of({1, 2, 3});
    // The cursor may seek 5 past its 3 bytes. A failed read there leaves the position at 3, the
    // end.
    EXPECT_EQ(*cursor.seek(SeekFrom::End, 5), 8u);
    EXPECT_FALSE(cursor.read_u8());
    EXPECT_EQ(cursor.position(), 3u);
    EXPECT_EQ(*cursor.seek(SeekFrom::End, 5), 8u);
    auto nothing = cursor.read_bytes(0);  // an empty read past the end succeeds and stays put
    ASSERT_TRUE(nothing);
    EXPECT_TRUE(nothing->empty());
    EXPECT_EQ(cursor.position(), 8u);
    EXPECT_EQ(*cursor.seek(SeekFrom::Start, 1), 1u);
    // Moving back 2 from position 1 would give -1, so the seek fails and the position stays at 1.
    EXPECT_EQ(cursor.seek(SeekFrom::Current, -2).error(), IoError::invalid_seek());
    EXPECT_EQ(cursor.position(), 1u);
    EXPECT_EQ(*cursor.read_u8(), 2u);
}

TEST(BitStream, YieldsSixtyFourBitsThenFails) {
    // The flag false reads the lowest bit first, so byte 5 gives 1, 0, 1. After 64 bits every
    // later read fails.
    BitStream lsb(cursor_of({5, 0, 0, 0, 0, 0, 0, 0}), false);
    std::vector<bool> bits;
    for (int i = 0; i < 64; ++i) bits.push_back(*lsb.read_bit());
    EXPECT_TRUE(bits[0]);
    EXPECT_FALSE(bits[1]);
    EXPECT_TRUE(bits[2]);
    EXPECT_EQ(std::count(bits.begin(), bits.end(), true), 2);
    EXPECT_FALSE(lsb.read_bit());
    EXPECT_FALSE(lsb.read_bit());

    // The flag true reads the highest bit first, so byte 5 gives 00000101.
    BitStream msb(cursor_of({5, 0, 0, 0, 0, 0, 0, 0}), true);
    std::vector<bool> first;
    for (int i = 0; i < 8; ++i) first.push_back(*msb.read_bit());
    EXPECT_EQ(first, (std::vector<bool>{false, false, false, false, false, true, false, true}));
}

}  // namespace
}  // namespace quarn
