// The container's bytes: golden files of the smallest trees, the hash order, the property
// records of the edge cases and the index types at their limits. Every file is read back through
// the test reader, which checks each node's size against the bytes it took.
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "quarn-kelp/kelp_file.hpp"
#include "quarn-kelp/tests/reader/kelp_reader.hpp"
#include "quarn-utils/tests/fixtures/temp_folder.hpp"

namespace quarn {
namespace {

using fixtures::ParsedKelpNode;
using Bytes = std::vector<std::uint8_t>;

// The writer adds the extension, so the bytes are read back from tree.kelp; a failed write is
// reported with its error text.
Bytes file_bytes(const KelpNode& root) {
    fixtures::TempFolder folder;
    auto written = write_kelp_file(folder / "tree", root);
    EXPECT_TRUE(written) << (written ? "" : written.error().to_string());
    return fixtures::read_file_bytes(folder / "tree.kelp");
}

// Returns an empty node on a parse failure, so the caller's size assertions fail instead of
// indexing into nothing.
ParsedKelpNode parsed_root(const KelpNode& root) {
    fixtures::TempFolder folder;
    EXPECT_TRUE(write_kelp_file(folder / "tree", root));
    auto parsed = fixtures::read_kelp_root(folder / "tree.kelp");
    EXPECT_TRUE(parsed) << (parsed ? "" : parsed.error());
    return parsed ? *parsed : ParsedKelpNode{};
}

// 40 bytes = the 16-byte file header + the 24-byte root header. The size field is 24 because the
// root has no properties or children; the hash field holds KELP_FIRST_HASH in little-endian, and
// both counts are 0.
TEST(KelpContainer, RootAloneIsTheFortyByteFile) {
    const Bytes expected{'k', 'e', 'l', 'p', 1,   0,   0,   0,   1, 0, 0, 0, 0, 0, 0, 0,   // header
                         'r', 'o', 'o', 't', 24,  0,   0,   0,                             // identifier, size
                         'Q', 'U', 'A', 'R', 'N', 'I', 'D', 'S', 0, 0, 0, 0, 0, 0, 0, 0};  // hash, counts
    EXPECT_EQ(file_bytes(KelpNode::new_root("root")), expected);
}

TEST(KelpContainer, TextPropertyRecordIsTwelveBytesWithItsNameLowerCased) {
    // One record as write_property lays it out: the 8-byte header (type, name length 2, count 1),
    // the two name bytes, then the text and its NUL.
    const Bytes expected{0x73, 0x00, 0x02, 0x00, 0x01, 0x00, 0x00, 0x00, 0x75, 0x70, 0x7A, 0x00};
    // Both spellings must give the same bytes, because the constructor lower-cases the name.
    for (const char* name : {"up", "UP"}) {
        auto root = KelpNode::new_root("root");
        root.add_property(KelpPropertyType::String, name).push_string("z");
        const auto bytes = file_bytes(root);
        ASSERT_EQ(bytes.size(), 40u + expected.size()) << name;
        EXPECT_EQ(Bytes(bytes.begin() + 40, bytes.end()), expected) << name;
        // Offset 20 is the low byte of the root's size field (16 header bytes + 4 identifier
        // bytes): 24 + 12 = 36.
        EXPECT_EQ(bytes[20], 24 + expected.size()) << "root size field";
    }
}

// The grandchild is made before "scnd", so it takes F+2 although it is deeper, and "scnd" gets
// F+3.
TEST(KelpContainer, HashesFollowCreationOrderAcrossTheTree) {
    auto root = KelpNode::new_root("root");
    auto& first = root.add_child("frst");
    first.add_child("gran");
    root.add_child("scnd");

    const auto parsed = parsed_root(root);
    ASSERT_EQ(parsed.children.size(), 2u);
    ASSERT_EQ(parsed.children[0].children.size(), 1u);
    EXPECT_EQ(parsed.hash, KELP_FIRST_HASH);
    EXPECT_EQ(parsed.children[0].hash, KELP_FIRST_HASH + 1);
    EXPECT_EQ(parsed.children[0].children[0].hash, KELP_FIRST_HASH + 2);
    EXPECT_EQ(parsed.children[1].hash, KELP_FIRST_HASH + 3);
    EXPECT_EQ(parsed.children[1].identifier, "scnd");
    // Every tree starts again from the same value.
    EXPECT_EQ(KelpNode::new_root("root").add_child("next").hash(), KELP_FIRST_HASH + 1);
}

// Each case puts one property named "v" on a bare root and compares the type code, count and
// payload the reader recovers.
TEST(KelpContainer, PropertyRecordsOfTheEdgeCases) {
    struct Case {
        const char* what;
        KelpPropertyType type;
        void (*fill)(KelpProperty&);
        std::uint32_t count;
        Bytes values;  // numeric types
        std::vector<std::string> strings;
    };
    const std::vector<Case> cases{
        {"one empty text", KelpPropertyType::String, [](KelpProperty& p) { p.push_string(""); }, 1, {}, {""}},
        {"no numbers", KelpPropertyType::Float, [](KelpProperty&) {}, 0, {}, {}},
        {"no texts", KelpPropertyType::String, [](KelpProperty&) {}, 0, {}, {}},
        {"a quaternion, x first",
         KelpPropertyType::Vector4,
         [](KelpProperty& p) {
             // Components are stored in push order, four little-endian floats; the count is 1
             // because 16 bytes divided by the element size of 16 is 1.
             p.push_floats({1.0f, 2.0f, 3.0f, 4.0f});
         },
         1,
         {0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0, 0, 0x40, 0x40, 0, 0, 0x80, 0x40},
         {}},
        {"a NUL in a text",
         KelpPropertyType::String,
         [](KelpProperty& p) { p.push_string(std::string("a\0b", 3)); },
         1,
         {},
         {"a_b"}},
        {"a number pushed to a text list",
         KelpPropertyType::String,
         [](KelpProperty& p) { p.push_int(7), p.push_string("x"); },
         1,
         {},
         {"x"}},
        {"a text pushed to a number list",
         KelpPropertyType::Short,
         [](KelpProperty& p) { p.push_string("x"), p.push_short(0x0102); },
         1,
         {0x02, 0x01},
         {}},
        {"a signed integer, two's complement",
         KelpPropertyType::Integer32,
         [](KelpProperty& p) { p.push_int(std::uint32_t(-1)); },
         1,
         {0xFF, 0xFF, 0xFF, 0xFF},
         {}},
        {"a hash",
         KelpPropertyType::Integer64,
         [](KelpProperty& p) { p.push_long(0x0807060504030201); },
         1,
         {1, 2, 3, 4, 5, 6, 7, 8},
         {}},
        {"two UVs",
         KelpPropertyType::Vector2,
         [](KelpProperty& p) {
             // Two pushes of two floats give 16 bytes, and 16 divided by the Vector2 size of 8
             // gives a count of 2.
             p.push_floats({0, 0}), p.push_floats({0, 0});
         },
         2,
         Bytes(16, 0),
         {}},
    };
    // A fresh root per case keeps the property under test the only one in the file.
    for (const auto& c : cases) {
        auto root = KelpNode::new_root("root");
        c.fill(root.add_property(c.type, "v"));
        const auto parsed = parsed_root(root);
        ASSERT_EQ(parsed.properties.size(), 1u) << c.what;
        const auto& property = parsed.properties[0];
        EXPECT_EQ(property.type, static_cast<std::uint16_t>(c.type)) << c.what;
        // The count comes from element_count: the number of texts, or the bytes divided by the
        // element size.
        EXPECT_EQ(property.count, c.count) << c.what;
        EXPECT_EQ(property.bytes, c.values) << c.what;
        EXPECT_EQ(property.strings, c.strings) << c.what;
    }
}

TEST(KelpContainer, IndexTypesAtTheirLimitsAndTheLowBytesTheyKeep) {
    struct Case {
        std::uint64_t limit;
        KelpPropertyType type;
        Bytes written_for_0x12345678;
    };
    // 255/256 and 65535/65536 are the edges where index_property_type widens; 0 and the largest
    // u64 are the ends of the range.
    const std::vector<Case> cases{
        {0, KelpPropertyType::Byte, {0x78}},
        {255, KelpPropertyType::Byte, {0x78}},
        {256, KelpPropertyType::Short, {0x78, 0x56}},
        {65535, KelpPropertyType::Short, {0x78, 0x56}},
        {65536, KelpPropertyType::Integer32, {0x78, 0x56, 0x34, 0x12}},
        {std::numeric_limits<std::uint64_t>::max(), KelpPropertyType::Integer32, {0x78, 0x56, 0x34, 0x12}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(index_property_type(c.limit), c.type) << c.limit;
        KelpProperty property(index_property_type(c.limit), "f");
        // Pushing the same value at every width shows which low bytes each type keeps.
        property.push_index(0x12345678);
        EXPECT_EQ(*property.bytes(), c.written_for_0x12345678) << c.limit;
        EXPECT_EQ(property.element_count(), 1u) << c.limit;
    }
}

TEST(KelpContainer, ReservationBeyondAnyMemoryIsAnErrorAndSmallOnesHoldTheirElements) {
    KelpProperty quaternions(KelpPropertyType::Vector4, "r");
    // 2^62 elements of 16 bytes overflow the multiplication.
    EXPECT_EQ(quaternions.reserve(std::uint64_t{1} << 62).error().kind, WriteErrorKind::Reservation);
    KelpProperty bytes(KelpPropertyType::Byte, "b");
    // max × 1 does not overflow, but the total exceeds the vector's max_size, so the error comes
    // from the second check.
    EXPECT_EQ(bytes.reserve(std::numeric_limits<std::uint64_t>::max()).error().kind, WriteErrorKind::Reservation);

    KelpProperty floats(KelpPropertyType::Vector3, "p");
    ASSERT_TRUE(floats.reserve(1000));
    // 1000 Vector3 elements at 12 bytes each need 12000 bytes; reserve may round up, hence the
    // at-least check.
    EXPECT_GE(floats.bytes()->capacity(), 12000u);
    KelpProperty texts(KelpPropertyType::String, "n");
    ASSERT_TRUE(texts.reserve(10));
    // A text list reserves elements, not bytes, so 10 texts need a capacity of at least 10.
    EXPECT_GE(texts.strings()->capacity(), 10u);
}

}  // namespace
}  // namespace quarn
