#include "src/export/export_asset.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quarn-utils/byte_cursor.hpp"
#include "quarn-utils/output_file.hpp"
#include "quarn-utils/overloaded.hpp"
#include "src/archive/oodle_decompress.hpp"
#include "src/export/animation_export.hpp"
#include "src/export/image_export.hpp"
#include "src/export/material_export.hpp"
#include "src/export/model_export.hpp"
#include "src/export/output_paths.hpp"
#include "src/export/world_export.hpp"
#include "src/geist/geist_asset.hpp"
#include "src/readers/animation_asset.hpp"
#include "src/readers/compfile.hpp"
#include "src/readers/models/base_model_asset.hpp"
#include "src/readers/models/character_model_asset.hpp"
#include "src/readers/models/hair_asset.hpp"
#include "src/readers/models/static_model_asset.hpp"
#include "src/readers/read_context.hpp"

namespace ombrel {

namespace {

using quarn::ByteCursor;
using quarn::SeekFrom;

// Layout of a "geistanim" entry: a header ending in the flag byte (curves follow) and the two
// signature words, then the animation body.
constexpr std::uint64_t GEISTANIM_FLAG = 72;
constexpr std::uint64_t GEISTANIM_SIGNATURE_A = 73;
constexpr std::uint64_t GEISTANIM_SIGNATURE_B = 77;
constexpr std::uint64_t GEISTANIM_BODY = 81;

// A motion of a "geistmotion" entry, from its start: flag byte (curves follow), two signature
// words, then the body, which starts with a u32 and the motion's name as a sized string. In a
// record of the entry's list, a second body follows right after that name.
constexpr std::uint64_t MOTION_SIGNATURE_A = 1;
constexpr std::uint64_t MOTION_SIGNATURE_B = 5;
constexpr std::uint64_t MOTION_BODY = 9;
constexpr std::uint64_t MOTION_NAME = 13;
constexpr std::uint64_t BODY_NAME = MOTION_NAME - MOTION_BODY;  // the name within a body
constexpr std::uint64_t MOTION_LIST_ENTRY = 28;                 // entries of a list the export skips

constexpr float DEFAULT_SCALE = 100.0f;

ReadResult<void> seek_to(ByteCursor& cursor, std::uint64_t position) {
    if (position > static_cast<std::uint64_t>(INT64_MAX)) return std::unexpected(quarn::IoError::invalid_seek());
    if (auto moved = cursor.seek(SeekFrom::Start, static_cast<std::int64_t>(position)); !moved) {
        return std::unexpected(moved.error());
    }
    return {};
}

// Fixed fields of a motion header at `start`: the flag byte and the two signature words.
struct MotionHeader {
    std::uint8_t flag = 0;
    std::uint32_t signature_a = 0;
    std::uint32_t signature_b = 0;
};

ReadResult<MotionHeader> read_motion_header(ByteCursor& cursor, std::uint64_t start, std::uint64_t signature_a,
                                            std::uint64_t signature_b) {
    MotionHeader header;
    if (auto at = seek_to(cursor, start); !at) return std::unexpected(at.error());
    auto flag = cursor.read_u8();
    if (!flag) return std::unexpected(flag.error());
    if (auto at = seek_to(cursor, start + signature_a); !at) return std::unexpected(at.error());
    auto a = cursor.read_u32();
    if (!a) return std::unexpected(a.error());
    if (auto at = seek_to(cursor, start + signature_b); !at) return std::unexpected(at.error());
    auto b = cursor.read_u32();
    if (!b) return std::unexpected(b.error());
    return MotionHeader{*flag, *a, *b};
}

// The sized string at `position`; the cursor is left where it was.
ReadResult<std::string> sized_string_at(ByteCursor& cursor, std::uint64_t position) {
    const auto back = cursor.position();
    if (auto at = seek_to(cursor, position); !at) return std::unexpected(at.error());
    auto text = cursor.read_sized_string();
    if (!text) return std::unexpected(text.error());
    if (auto at = seek_to(cursor, back); !at) return std::unexpected(at.error());
    return std::move(*text);
}

ExportResult export_geist_animation(const Asset& asset, const AssetTable& assets, const ExportContext& context) {
    auto data = asset.location().read_data();
    if (!data) return std::unexpected(data.error());
    auto& cursor = *data;
    if (cursor.length() < GEISTANIM_BODY) return std::unexpected(quarn::IoError::unexpected_eof());
    auto header = read_motion_header(cursor, GEISTANIM_FLAG, GEISTANIM_SIGNATURE_A - GEISTANIM_FLAG,
                                     GEISTANIM_SIGNATURE_B - GEISTANIM_FLAG);
    if (!header) return std::unexpected(header.error());
    if (auto at = seek_to(cursor, GEISTANIM_BODY); !at) return std::unexpected(at.error());
    auto emulator = load_geist_animation(asset.location(), assets, cursor, header->flag != 0, true, header->signature_a,
                                         header->signature_b);
    if (!emulator) return std::unexpected(emulator.error());
    auto exported = export_animation(context, asset, emulator->run(), {std::nullopt, std::nullopt, DEFAULT_SCALE});
    if (!exported) return std::unexpected(exported.error());
    return {};
}

ExportResult write_motion(const Asset& asset, const ExportContext& context, GeistEmulator emulator,
                          const std::filesystem::path& folder, std::string name) {
    auto exported = export_animation(context, asset, emulator.run(),
                                     {.folder = folder, .file_name = std::move(name), .default_scale = DEFAULT_SCALE});
    if (!exported) return std::unexpected(exported.error());
    return {};
}

// A "geistmotion" entry: the base motion, then a list of records, each a base body and a body
// started from that base's state; every motion becomes its own animation file in the entry's
// folder. Each record's second body is read in the same buffer where a copy of the buffer's tail
// would start: the loader reads only forward of where it starts, so both read the same bytes.
ExportResult export_geist_motions(const Asset& asset, const AssetTable& assets, const ExportContext& context) {
    auto data = asset.location().read_data();
    if (!data) return std::unexpected(data.error());
    auto folder = animation_folder(context, asset);
    if (!folder) return std::unexpected(folder.error());
    auto& cursor = *data;

    auto header = read_motion_header(cursor, 0, MOTION_SIGNATURE_A, MOTION_SIGNATURE_B);
    if (!header) return std::unexpected(header.error());
    auto name = sized_string_at(cursor, MOTION_NAME);
    if (!name) return std::unexpected(name.error());
    if (auto at = seek_to(cursor, MOTION_BODY); !at) return std::unexpected(at.error());
    auto base = load_geist_animation(asset.location(), assets, cursor, header->flag != 0, false, header->signature_a,
                                     header->signature_b);
    if (!base) return std::unexpected(base.error());
    if (auto written = write_motion(asset, context, std::move(*base), *folder, std::move(*name)); !written) {
        return written;
    }

    auto count = cursor.read_u32();
    if (!count) return std::unexpected(count.error());
    if (auto skipped = cursor.skip(static_cast<std::int64_t>(std::uint64_t{*count} * MOTION_LIST_ENTRY)); !skipped) {
        return std::unexpected(skipped.error());
    }
    for (std::uint32_t i = 0; i < *count; ++i) {
        const auto start = cursor.position();
        auto record = read_motion_header(cursor, start, MOTION_SIGNATURE_A, MOTION_SIGNATURE_B);
        if (!record) return std::unexpected(record.error());
        if (record->flag == 0) return std::unexpected(ExportError(ReadError::Unsupported{}));
        if (auto at = seek_to(cursor, start + MOTION_NAME); !at) return std::unexpected(at.error());
        auto length = cursor.read_u32();
        if (!length) return std::unexpected(length.error());
        if (auto at = seek_to(cursor, start + MOTION_BODY); !at) return std::unexpected(at.error());
        auto first = load_geist_animation(asset.location(), assets, cursor, true, false, record->signature_a,
                                          record->signature_b);
        if (!first) return std::unexpected(first.error());

        const auto second_start = start + MOTION_NAME + 4 + std::uint64_t{*length};
        auto motion_name = sized_string_at(cursor, second_start + BODY_NAME);
        if (!motion_name) return std::unexpected(motion_name.error());
        if (auto at = seek_to(cursor, second_start); !at) return std::unexpected(at.error());
        auto second = load_geist_animation(asset.location(), assets, cursor, false, false, record->signature_a,
                                           record->signature_b, &*first);
        if (!second) return std::unexpected(second.error());
        if (auto written = write_motion(asset, context, std::move(*second), *folder, std::move(*motion_name));
            !written) {
            return written;
        }
    }
    return {};
}

ExportResult write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    auto file = quarn::OutputFile::create(path);
    if (!file) return std::unexpected(file.error());
    if (auto written = file->write(bytes); !written) return std::unexpected(written.error());
    if (auto committed = file->commit(); !committed) return std::unexpected(committed.error());
    return {};
}

ExportResult export_raw_file(const RawFileRecord& raw_file, const ExportContext& context) {
    auto path = raw_file_folder(context, raw_file, "raw_files");
    if (!path) return std::unexpected(path.error());
    auto data = raw_file.location.read_data();
    if (!data) return std::unexpected(data.error());
    if (!raw_file.is_compfile) return write_file(*path, data->data());

    // The raw size is game data: it is checked against any entry's cap before it sizes a buffer.
    auto raw = unpack_compfile(*data, MAX_ENTRY_RAW_SIZE);
    if (!raw) return std::unexpected(raw.error());
    return write_file(*path, *raw);
}

ReadResult<quarn::Model> read_model_of_kind(const ReadContext& read, const ModelRecord& model) {
    switch (model.resource_kind) {
        case ModelResourceKind::BaseModel: return read_base_model(read, model);
        case ModelResourceKind::DeformModel: return read_deform_model(read, model);
        case ModelResourceKind::Hair: return read_hair_model(read, model);
        case ModelResourceKind::Breakable: return read_breakable_model(read, model);
        case ModelResourceKind::Model: break;
    }
    return read_model(read, model);
}

ExportResult export_model_asset(const ExportContext& context, const ReadContext& read, const ModelRecord& model) {
    auto folder = model_folder(context, model);
    if (!folder) return std::unexpected(folder.error());
    auto read_back = read_model_of_kind(read, model);
    if (!read_back) return std::unexpected(read_back.error());
    export_model_materials(context, read, *folder, read_back->materials);
    return export_model(context, model, std::move(*read_back), {*folder, DEFAULT_SCALE});
}

template <class E>
AssetExportResult with_error(std::expected<void, E> result) {
    if (!result) return std::unexpected(std::move(result.error()));
    return {};
}

}  // namespace

AssetExportResult export_asset(const Asset& asset, const AssetTable& assets, const ExportContext& context) {
    const auto read = make_read_context(assets, context.catalogue.stream_db);
    return std::visit(
        quarn::Overloaded{
            [&](const ImageRecord& image) {
                return with_error(export_image_asset(context, read, image, std::nullopt));
            },
            [&](const ModelRecord& model) { return with_error(export_model_asset(context, read, model)); },
            [&](const SkeletonRecord&) { return AssetExportResult{}; },
            [&](const MaterialRecord& material) { return with_error(export_material_asset(context, read, material)); },
            [&](const AnimationRecord&) { return with_error(export_animation_asset(context, read, asset)); },
            [&](const AnimationSetRecord& set) {
                return with_error(set.is_motion ? export_geist_motions(asset, assets, context)
                                                : export_geist_animation(asset, assets, context));
            },
            [&](const RawFileRecord& raw_file) { return with_error(export_raw_file(raw_file, context)); },
            [&](const WorldRecord&) { return export_world_asset(context, asset, assets); },
            [&](const WorldEntitiesRecord&) { return export_world_entities_asset(context, asset, assets); },
        },
        asset.record);
}

}  // namespace ombrel
