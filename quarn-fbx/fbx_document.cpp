/*
 * Fills a new FBX document with the fixed top-level records, then seals it and writes it in a
 * single pass. The constructor appends each section to the `records_` deque and remembers the
 * indices of Documents, Objects and Connections for their accessors. seal() adds the null records
 * and measures the tree once. write() depends on those stored sizes, since every record's end
 * offset comes from the running byte count rather than from seeking back.
 */
#include "quarn-fbx/fbx_document.hpp"

#include <array>
#include <limits>

namespace quarn {
namespace {

constexpr std::array<std::uint8_t, FBX_HEADER_SIZE> HEADER{
    'K', 'a', 'y', 'd', 'a', 'r', 'a',  ' ',  'F',  'B',  'X',  ' ',  'B', 'i',
    'n', 'a', 'r', 'y', ' ', ' ', 0x00, 0x1A, 0x00, 0xE8, 0x1C, 0x00, 0x00};  // the last four: u32 7400

constexpr std::array<std::uint8_t, 16> FOOTER_ID{0xfa, 0xbc, 0xab, 0x09, 0xd0, 0xc8, 0xd4, 0x66,
                                                 0xb1, 0x76, 0xfb, 0x83, 0x1c, 0xf7, 0x26, 0x7e};
constexpr std::array<std::uint8_t, 16> FOOTER_MAGIC{0xf8, 0x5a, 0x8c, 0x6a, 0xde, 0xf5, 0xd9, 0x7e,
                                                    0xec, 0xe9, 0x0c, 0xe3, 0x75, 0x8f, 0x29, 0x0b};
constexpr std::array<std::uint8_t, 16> FILE_ID{0x28, 0xb3, 0x2a, 0xeb, 0xb6, 0x24, 0xcc, 0xc2,
                                               0xbf, 0xc8, 0xb0, 0x2a, 0xa9, 0x2b, 0xfc, 0xf1};

// Lays out the 166 footer bytes: the 16-byte id at 0 to 15, zeros through 25, the version at 26
// and 27, zeros from 28 to 149, and the closing magic at 150 to 165.
std::array<std::uint8_t, FBX_FOOTER_SIZE> footer() {
    std::array<std::uint8_t, FBX_FOOTER_SIZE> bytes{};
    std::copy(FOOTER_ID.begin(), FOOTER_ID.end(), bytes.begin());
    // 10 zero bytes (no alignment to 16), the version, 120 zero bytes, the closing magic.
    bytes[26] = std::uint8_t(FBX_VERSION & 0xFF);
    // Only the low two bytes of the version are set. 7400 is 0x1CE8, so bytes 26 and 27 get 0xE8
    // and 0x1C, and the upper two stay zero.
    bytes[27] = std::uint8_t(FBX_VERSION >> 8);
    std::copy(FOOTER_MAGIC.begin(), FOOTER_MAGIC.end(), bytes.end() - 16);
    return bytes;
}

// One of each object type, whatever the file holds: the counts do not follow the objects.
struct ObjectTypeDefinition {
    std::string_view type;
    std::string_view template_class;  // empty: no "PropertyTemplate"
};
constexpr std::array<ObjectTypeDefinition, 8> OBJECT_TYPES{{
    {"GlobalSettings", ""},
    {"NodeAttribute", ""},
    {"Geometry", "FbxMesh"},
    {"Model", "FbxNode"},
    {"Pose", ""},
    {"Deformer", ""},
    {"Material", "FbxSurfacePhong"},
    {"Texture", "FbxFileTexture"},
}};

}  // namespace

FbxNode& add_p(FbxNode& properties70, std::string_view name, std::string_view type, std::string_view label,
               std::string_view flags) {
    return properties70.add_child("P").add_text(name).add_text(type).add_text(label).add_text(flags);
}

// The zero byte survives because std::string tracks its length. "Cube" with "Model" gives the 11
// bytes Cube, 0x00, 0x01, Model, which add_text then writes whole.
std::string fbx_object_name(std::string_view name, std::string_view class_word) {
    std::string text(name);
    text += '\x00';
    text += '\x01';
    text += class_word;
    return text;
}

FbxDocument::FbxDocument() : counter_(std::make_shared<std::atomic<std::uint64_t>>(0)) {
    // Every top-level record shares `counter_`. deque's emplace_back leaves earlier elements in
    // place, so the returned references survive later adds.
    auto add = [this](std::string_view name) -> FbxNode& { return records_.emplace_back(std::string(name), counter_); };

    auto& header_extension = add("FBXHeaderExtension");
    header_extension.add_child("FBXHeaderVersion").add_int(1003);
    header_extension.add_child("FBXVersion").add_int(std::int32_t(FBX_VERSION));
    header_extension.add_child("EncryptionType").add_int(0);

    auto& time_stamp = add("CreationTimeStamp");
    constexpr std::array<std::pair<std::string_view, std::int32_t>, 8> stamp{{
        {"Version", 1000},
        {"Year", 2019},
        {"Month", 4},
        {"Day", 26},
        {"Hour", 10},
        {"Minute", 39},
        {"Second", 36},
        {"Millisecond", 240},
    }};
    for (auto [name, value] : stamp) time_stamp.add_child(name).add_int(value);

    add("FileId").add_raw(FILE_ID);
    add("CreationTime").add_text("1970-01-01 10:00:00:000");
    add("Creator").add_text("Exported by QuarnLib");

    auto& global_settings = add("GlobalSettings");
    global_settings.add_child("Version").add_int(1000);
    auto& settings = global_settings.add_child("Properties70");
    add_p(settings, "UpAxis", "int", "Integer", "").add_int(1);
    add_p(settings, "FrontAxis", "int", "Integer", "").add_int(2);

    // Taken before the add, so the index names the record added next; objects_ and connections_
    // follow the same pattern.
    documents_ = records_.size();
    auto& documents = add("Documents");
    documents.add_child("Count").add_int(1);
    documents.add_child("Document")
        .add_long(318825901)
        .add_text("Scene")
        .add_text("Scene")
        .add_child("RootNode")
        .add_id();

    // Empty and without properties, so seal() gives it a null record as its only child.
    add("References");

    auto& definitions = add("Definitions");
    definitions.add_child("Version").add_int(100);
    definitions.add_child("Count").add_int(std::int32_t(OBJECT_TYPES.size()));
    for (auto [type, template_class] : OBJECT_TYPES) {
        auto& object_type = definitions.add_child("ObjectType").add_text(type);
        object_type.add_child("Count").add_int(1);
        if (!template_class.empty()) object_type.add_child("PropertyTemplate").add_text(template_class);
    }

    objects_ = records_.size();
    add("Objects");
    connections_ = records_.size();
    add("Connections");
    add("Takes").add_child("Current").add_text("");
}

std::uint64_t FbxDocument::seal() {
    // A sealed file is at least 206 bytes, so 0 can only mean unsealed. This check stops the
    // terminators from being appended twice.
    if (file_size_ != 0) return file_size_;
    for (auto& record : records_) record.add_terminators();
    // The fixed part: 27 header bytes, 13 for the null record after the top-level records, and 166
    // footer bytes, 206 in all.
    file_size_ = FBX_HEADER_SIZE + FBX_RECORD_HEAD_SIZE + FBX_FOOTER_SIZE;
    for (auto& record : records_) file_size_ += record.measure();
    return file_size_;
}

WriteResult<> FbxDocument::write(OutputFile& out) {
    // Checked before any byte is written, so an oversized document leaves `out` untouched.
    if (seal() > std::numeric_limits<std::uint32_t>::max()) {
        return std::unexpected(WriteError::too_large("the FBX file would reach 4 GiB"));
    }
    auto io = [](const IoError& error) { return std::unexpected(WriteError::from_io(error)); };
    if (auto written = out.write(HEADER); !written) return io(written.error());
    // The first record starts right after the 27-byte header; each write returns the offset where
    // the next record begins.
    std::uint64_t offset = FBX_HEADER_SIZE;
    for (const auto& record : records_) {
        auto next = record.write(out, offset);
        if (!next) return io(next.error());
        offset = *next;
    }
    // Thirteen zero bytes close the list of top-level records.
    constexpr std::array<std::uint8_t, FBX_RECORD_HEAD_SIZE> null_record{};
    if (auto written = out.write(null_record); !written) return io(written.error());
    if (auto written = out.write(footer()); !written) return io(written.error());
    return {};
}

}  // namespace quarn
