/*
 * Checks the bytes an FbxDocument writes and a few rules of its node tree. Most tests write the
 * document through OutputFile into a file named after the test, read the bytes back and parse them
 * with the strict reader. A wrong end offset, a missing null record, or a wrong header or footer
 * therefore fails the parse before the byte-level checks run. The other tests inspect the
 * in-memory tree after add_id, add_connection or seal.
 */
#include "quarn-fbx/fbx_document.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "quarn-fbx/tests/reader/fbx_reader.hpp"

namespace quarn {
namespace {

std::vector<std::uint8_t> written_bytes(FbxDocument& document) {
    // The file takes the running test's name so tests do not write over each other's output, and
    // it is removed once read.
    const auto path = std::filesystem::path(::testing::TempDir()) /
                      (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".fbx");
    auto file = OutputFile::create(path);
    EXPECT_TRUE(file.has_value());
    EXPECT_TRUE(document.write(*file).has_value());
    EXPECT_TRUE(file->commit().has_value());
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    return bytes;
}

std::uint32_t u32_at(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    // Little-endian: bytes {165, 0, 0, 0} give 165. The caller must keep at + 3 inside the vector.
    return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 | std::uint32_t(bytes[at + 2]) << 16 |
           std::uint32_t(bytes[at + 3]) << 24;
}

std::vector<std::uint8_t> slice(const std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t count) {
    return {bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + count)};
}

// The encoded size of every type code, with its bytes after the code for arrays and texts.
TEST(FbxProperty, EveryTypeCodeTakesTheBytesOfItsTable) {
    struct Case {
        char code;
        int elements;
        std::uint64_t size;
    };
    // Each size is the code byte plus the payload. 'D' is 1 + 8 = 9. 'S' with 7 one-byte elements
    // is 1 + a 4-byte length + 7 = 12. 'd' with 3 doubles is 1 + a 12-byte count, encoding and
    // length head + 24 = 37, and with no elements it is 13. All sixteen codes appear, with 'd' and
    // 'S' repeated at zero elements.
    const Case cases[] = {
        {'C', 1, 2},  {'B', 1, 2},  {'Y', 1, 3},   {'I', 1, 5},  {'F', 1, 5},  {'D', 1, 9},
        {'L', 1, 9},  {'S', 7, 12}, {'R', 16, 21}, {'b', 3, 16}, {'c', 3, 16}, {'y', 3, 19},
        {'i', 3, 25}, {'f', 3, 25}, {'d', 3, 37},  {'l', 3, 37}, {'d', 0, 13}, {'S', 0, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(1, c.code) + " x" + std::to_string(c.elements));
        FbxProperty property(c.code);
        const auto& type = fbx_type_code(c.code);
        // Each element is appended at the width the type table gives, so the value's C++ type
        // selects how many bytes the property grows by.
        for (int i = 0; i < c.elements; ++i) {
            switch (type.element_size) {
                case 1: property.append(std::uint8_t(i)); break;
                case 2: property.append(std::int16_t(i)); break;
                case 4: property.append(std::int32_t(i)); break;
                case 8: property.append(std::int64_t(i)); break;
            }
        }
        EXPECT_EQ(property.encoded_size(), c.size);
    }
    EXPECT_EQ(FBX_TYPE_CODES.size(), 16u);
}

TEST(FbxDocument, ArraysAndTextsAreWrittenWithTheirHeads) {
    FbxDocument document;
    auto& record = document.objects().add_child("A");
    record.add_property('d');
    auto& three = record.add_property('d');
    for (double v : {1.0, 2.0, 3.0}) three.append(v);
    record.add_text("");
    const auto bytes = written_bytes(document);
    const auto file = fbx_test::read_fbx(bytes);
    ASSERT_TRUE(file.has_value()) << file.error();
    const auto* a = file->record("Objects")->child("A");
    ASSERT_NE(a, nullptr);
    // The 13 fixed head bytes (end offset, property count, list length, name length) and the
    // one-byte name "A" come before the first property.
    const std::size_t properties = a->offset + 13 + 1;
    EXPECT_EQ(slice(bytes, properties, 13), (std::vector<std::uint8_t>{'d', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // Count 3 and encoding 0 are followed by a length of 24 payload bytes, so the text starts 13 +
    // 37 bytes after the first property.
    EXPECT_EQ(slice(bytes, properties + 13, 13), (std::vector<std::uint8_t>{'d', 3, 0, 0, 0, 0, 0, 0, 0, 24, 0, 0, 0}));
    EXPECT_EQ(slice(bytes, properties + 13 + 37, 5), (std::vector<std::uint8_t>{'S', 0, 0, 0, 0}));
    EXPECT_EQ(a->properties[1].doubles(), (std::vector<double>{1.0, 2.0, 3.0}));
}

TEST(FbxDocument, NewDocumentHasTheFixedSectionsHeaderAndFooter) {
    FbxDocument document;
    const auto bytes = written_bytes(document);
    const auto file = fbx_test::read_fbx(bytes);
    ASSERT_TRUE(file.has_value()) << file.error();

    const std::vector<std::uint8_t> header{'K', 'a', 'y', 'd', 'a', 'r', 'a',  ' ',  'F',  'B',  'X',  ' ',  'B', 'i',
                                           'n', 'a', 'r', 'y', ' ', ' ', 0x00, 0x1A, 0x00, 0xE8, 0x1C, 0x00, 0x00};
    EXPECT_EQ(slice(bytes, 0, 27), header);

    // FBXHeaderExtension: 13 + 18 head, children of 34, 28 and 32 bytes, a 13-byte null record.
    EXPECT_EQ(u32_at(bytes, 27), 165u);
    // Next comes a property count of zero, with the name length at byte 27 + 12.
    EXPECT_EQ(u32_at(bytes, 31), 0u);
    EXPECT_EQ(bytes[39], 18);

    std::vector<std::string> names;
    for (const auto& record : file->records) names.push_back(record.name);
    // The top-level order is fixed, and the reader has already checked every end offset, so this
    // list is the whole top level.
    EXPECT_EQ(names, (std::vector<std::string>{"FBXHeaderExtension", "CreationTimeStamp", "FileId", "CreationTime",
                                               "Creator", "GlobalSettings", "Documents", "References", "Definitions",
                                               "Objects", "Connections", "Takes"}));

    const auto* file_id = file->record("FileId");
    // The record is 13 head bytes, the six-byte name, then one 'R' property of 1 + 4 + 16 = 21
    // bytes, for 40 in all.
    std::vector<std::uint8_t> file_id_bytes{
        40, 0, 0, 0, 1,    0,    0,    0,    21,   0,    0,    0,    6,    'F',  'i',  'l',  'e',  'I',  'd',  'R',
        16, 0, 0, 0, 0x28, 0xb3, 0x2a, 0xeb, 0xb6, 0x24, 0xcc, 0xc2, 0xbf, 0xc8, 0xb0, 0x2a, 0xa9, 0x2b, 0xfc, 0xf1};
    // Only the two low bytes of the end offset start + 40 are patched, so the expectation holds
    // only while that offset fits in two bytes.
    auto start = std::uint32_t(file_id->offset);
    file_id_bytes[0] = std::uint8_t((start + 40) & 0xFF);
    file_id_bytes[1] = std::uint8_t((start + 40) >> 8);
    EXPECT_EQ(slice(bytes, file_id->offset, 40), file_id_bytes);

    const auto* references = file->record("References");
    std::vector<std::uint8_t> references_bytes{0,  0,   0,   0,   0,   0,   0,   0,   0,   0,   0,  0,
                                               10, 'R', 'e', 'f', 'e', 'r', 'e', 'n', 'c', 'e', 's'};
    // The 13 head bytes and the ten-byte name make 23. Padding with zeros to 36 adds the 13-byte
    // null record, and the count and list length stay 0.
    references_bytes.resize(36, 0);
    auto references_start = std::uint32_t(references->offset);
    references_bytes[0] = std::uint8_t((references_start + 36) & 0xFF);
    references_bytes[1] = std::uint8_t((references_start + 36) >> 8);
    EXPECT_EQ(slice(bytes, references->offset, 36), references_bytes);

    // The records without properties hold just their null record, which the reader has checked.
    for (const char* empty : {"References", "Objects", "Connections"}) {
        EXPECT_TRUE(file->record(empty)->children.empty()) << empty;
        EXPECT_TRUE(file->record(empty)->properties.empty()) << empty;
    }
    EXPECT_EQ(file->record("Creator")->properties[0].as_text(), "Exported by QuarnLib");
    EXPECT_EQ(file->record("CreationTime")->properties[0].as_text(), "1970-01-01 10:00:00:000");

    const auto* settings = file->record("GlobalSettings");
    // Index 4 is the value that follows the entry's four texts.
    EXPECT_EQ(settings->p("UpAxis")->properties[4].as_long(), 1);
    EXPECT_EQ(settings->p("FrontAxis")->properties[4].as_long(), 2);

    const auto* definitions = file->record("Definitions");
    EXPECT_EQ(definitions->child("Count")->properties[0].as_long(), 8);
    std::vector<std::string> templates;
    for (const auto* type : definitions->all("ObjectType")) {
        const auto* property_template = type->child("PropertyTemplate");
        // A type without a PropertyTemplate contributes "Name:" with nothing after the colon.
        templates.push_back(type->properties[0].as_text() + ":" +
                            (property_template ? property_template->properties[0].as_text() : ""));
        EXPECT_EQ(type->child("Count")->properties[0].as_long(), 1);
    }
    EXPECT_EQ(templates,
              (std::vector<std::string>{"GlobalSettings:", "NodeAttribute:", "Geometry:FbxMesh", "Model:FbxNode",
                                        "Pose:", "Deformer:", "Material:FbxSurfacePhong", "Texture:FbxFileTexture"}));

    // The top-level null record, then the footer ending in its closing bytes.
    const std::size_t footer = bytes.size() - 166;
    // The footer is the last 166 bytes, and the 13 zero bytes just before it are the null record
    // closing the top level.
    EXPECT_EQ(slice(bytes, footer - 13, 13), std::vector<std::uint8_t>(13, 0));
    // After the footer's first 16 bytes come 10 zeros, then a 32-bit 7400 at offset 26, and 16
    // fixed bytes at the very end.
    EXPECT_EQ(slice(bytes, footer + 16, 10), std::vector<std::uint8_t>(10, 0));
    EXPECT_EQ(u32_at(bytes, footer + 26), 7400u);
    EXPECT_EQ(slice(bytes, footer + 150, 16),
              (std::vector<std::uint8_t>{0xf8, 0x5a, 0x8c, 0x6a, 0xde, 0xf5, 0xd9, 0x7e, 0xec, 0xe9, 0x0c, 0xe3, 0x75,
                                         0x8f, 0x29, 0x0b}));
}

TEST(FbxDocument, RootNodeTakesIdZeroAndIdsCountUp) {
    FbxDocument document;
    // RootNode is the first child of the second child under Documents.
    const auto& root = document.documents().children()[1].children()[0];
    EXPECT_EQ(root.name(), "RootNode");
    EXPECT_EQ(root.object_id(), 0);
    // The root holds id 0, so ids from add_id start at 1 and rise by one per call.
    EXPECT_EQ(document.objects().add_child("Model").add_id().object_id(), 1);
    EXPECT_EQ(document.objects().add_child("Model").add_id().object_id(), 2);
}

TEST(FbxNode, ObjectIdIsZeroWithoutALeadingLong) {
    FbxDocument document;
    EXPECT_EQ(document.objects().add_child("None").object_id(), 0);
    EXPECT_EQ(document.objects().add_child("Text").add_text("x").add_long(5).object_id(), 0);
    auto& empty = document.objects().add_child("Empty");
    empty.add_property('L');
    // An 'L' property with no value appended also yields 0.
    EXPECT_EQ(empty.object_id(), 0);
}

TEST(FbxNode, TerminatorsCloseChildListsAndEmptyNamedRecords) {
    FbxDocument document;
    auto& parent = document.objects().add_child("Parent");
    parent.add_child("Empty");
    parent.add_child("Value").add_int(1);
    document.objects().add_connection(3, 4);
    // seal appends the null records: one after each list of children, and one inside a named
    // record that has neither properties nor children.
    document.seal();
    const auto& objects = document.objects();
    ASSERT_EQ(objects.children().size(), 3u);  // Parent, C, null
    EXPECT_TRUE(objects.children().back().is_null_record());
    ASSERT_EQ(parent.children().size(), 3u);
    EXPECT_EQ(parent.children()[0].children().size(), 1u);  // "Empty" gets its null record
    EXPECT_TRUE(parent.children()[1].children().empty());   // a record with a value does not
    EXPECT_TRUE(parent.children()[2].is_null_record());
    const auto& c = objects.children()[1];
    EXPECT_EQ(c.properties().size(), 3u);
    EXPECT_EQ(c.object_id(), 0);  // its first property is the text "OO"
    // Sealing twice adds nothing.
    const auto size = document.seal();
    EXPECT_EQ(document.seal(), size);
    EXPECT_EQ(objects.children().size(), 3u);
}

}  // namespace
}  // namespace quarn
