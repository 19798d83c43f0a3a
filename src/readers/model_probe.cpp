#include "src/readers/model_probe.hpp"

#include "quarn-utils/cursor_steps.hpp"

namespace ombrel {

namespace {

using quarn::ByteCursor;
using quarn::IoError;
using quarn::IoResult;

struct ModelCounts {
    std::uint32_t mesh_count = 0;
    std::uint16_t bone_count = 0;
};

// "basemodel": four sized strings, then, from the position P behind them, the bone count at P+25
// and a table of that many u16 from P+27. With Q behind that table: a count R at Q+24, one more
// word, R words, then the mesh count.
constexpr int BASE_LEADING_STRINGS = 4;
constexpr std::int64_t BASE_BONE_COUNT_OFFSET = 25;
constexpr std::int64_t BASE_BONE_ENTRY_SIZE = 2;
constexpr std::int64_t BASE_COUNT_R_OFFSET = 24;
constexpr std::int64_t BASE_R_WORD_SIZE = 4;

// "deformmodel": three sized strings, a u32 whose low 16 bits are the bone count, one sized string
// per bone, 4 bytes, a count C, C sized strings, 20 bytes, then the mesh count.
constexpr int DEFORM_LEADING_STRINGS = 3;
constexpr std::int64_t DEFORM_BONE_COUNT_TAIL = 2;  // the high half of the bone-count word
constexpr std::int64_t DEFORM_GAP_BEFORE_COUNT = 4;
constexpr std::int64_t DEFORM_GAP_BEFORE_MESH_COUNT = 20;

// "hair": a fixed single mesh; only the size of the data is checked.
constexpr std::uint64_t HAIR_MINIMUM_SIZE = 32;

// "mdbreakable": a count N, N records of 24 bytes, one word, then the mesh count.
constexpr std::int64_t BREAKABLE_RECORD_SIZE = 24;
constexpr std::int64_t BREAKABLE_GAP_BEFORE_MESH_COUNT = 4;

// "model": the mesh count at 16 of a header that must be whole.
constexpr std::uint64_t MODEL_MINIMUM_SIZE = 44;
constexpr std::int64_t MODEL_MESH_COUNT_OFFSET = 16;

// The leading strings are read in full: short data and invalid UTF-8 are errors.
IoResult<void> read_strings(ByteCursor& cursor, int count) {
    for (int i = 0; i < count; ++i) {
        auto text = cursor.read_sized_string();
        if (!text) return std::unexpected(text.error());
    }
    return {};
}

IoResult<ModelCounts> read_base_counts(ByteCursor& cursor) {
    if (auto read = read_strings(cursor, BASE_LEADING_STRINGS); !read) return std::unexpected(read.error());
    if (auto moved = cursor.skip(BASE_BONE_COUNT_OFFSET); !moved) return std::unexpected(moved.error());
    auto bone_count = cursor.read_u16();
    if (!bone_count) return std::unexpected(bone_count.error());
    if (auto moved = cursor.skip(BASE_BONE_ENTRY_SIZE * *bone_count + BASE_COUNT_R_OFFSET); !moved) {
        return std::unexpected(moved.error());
    }
    auto count_r = cursor.read_u32();
    if (!count_r) return std::unexpected(count_r.error());
    // The word after R is required, though its value does not matter here.
    if (auto word = cursor.read_u32(); !word) return std::unexpected(word.error());
    if (auto moved = cursor.skip(BASE_R_WORD_SIZE * *count_r); !moved) return std::unexpected(moved.error());
    auto mesh_count = cursor.read_u32();
    if (!mesh_count) return std::unexpected(mesh_count.error());
    return ModelCounts{*mesh_count, *bone_count};
}

IoResult<ModelCounts> read_deform_counts(ByteCursor& cursor) {
    if (auto read = read_strings(cursor, DEFORM_LEADING_STRINGS); !read) return std::unexpected(read.error());
    auto bone_count = cursor.read_u16();
    if (!bone_count) return std::unexpected(bone_count.error());
    if (auto moved = cursor.skip(DEFORM_BONE_COUNT_TAIL); !moved) return std::unexpected(moved.error());
    for (std::uint32_t i = 0; i < *bone_count; ++i) {
        if (auto moved = quarn::skip_sized_string(cursor); !moved) return std::unexpected(moved.error());
    }
    if (auto moved = cursor.skip(DEFORM_GAP_BEFORE_COUNT); !moved) return std::unexpected(moved.error());
    auto count_c = cursor.read_u32();
    if (!count_c) return std::unexpected(count_c.error());
    // Each step reads a length word, so a huge count ends at the end of the data.
    for (std::uint32_t i = 0; i < *count_c; ++i) {
        if (auto moved = quarn::skip_sized_string(cursor); !moved) return std::unexpected(moved.error());
    }
    if (auto moved = cursor.skip(DEFORM_GAP_BEFORE_MESH_COUNT); !moved) return std::unexpected(moved.error());
    auto mesh_count = cursor.read_u32();
    if (!mesh_count) return std::unexpected(mesh_count.error());
    return ModelCounts{*mesh_count, *bone_count};
}

IoResult<ModelCounts> read_hair_counts(const ByteCursor& cursor) {
    if (cursor.length() < HAIR_MINIMUM_SIZE) return std::unexpected(IoError::unexpected_eof());
    return ModelCounts{1, 0};
}

IoResult<ModelCounts> read_breakable_counts(ByteCursor& cursor) {
    auto record_count = cursor.read_u32();
    if (!record_count) return std::unexpected(record_count.error());
    if (auto moved = cursor.skip(BREAKABLE_RECORD_SIZE * *record_count + BREAKABLE_GAP_BEFORE_MESH_COUNT); !moved) {
        return std::unexpected(moved.error());
    }
    auto mesh_count = cursor.read_u32();
    if (!mesh_count) return std::unexpected(mesh_count.error());
    return ModelCounts{*mesh_count, 0};
}

IoResult<ModelCounts> read_plain_counts(ByteCursor& cursor) {
    if (cursor.length() < MODEL_MINIMUM_SIZE) return std::unexpected(IoError::unexpected_eof());
    if (auto moved = cursor.skip(MODEL_MESH_COUNT_OFFSET); !moved) return std::unexpected(moved.error());
    auto mesh_count = cursor.read_u32();
    if (!mesh_count) return std::unexpected(mesh_count.error());
    return ModelCounts{*mesh_count, 0};
}

IoResult<ModelCounts> read_counts(ByteCursor& cursor, ModelResourceKind kind) {
    switch (kind) {
        case ModelResourceKind::BaseModel: return read_base_counts(cursor);
        case ModelResourceKind::DeformModel: return read_deform_counts(cursor);
        case ModelResourceKind::Hair: return read_hair_counts(cursor);
        case ModelResourceKind::Breakable: return read_breakable_counts(cursor);
        case ModelResourceKind::Model: break;
    }
    return read_plain_counts(cursor);
}

}  // namespace

ReadResult<ModelRecord> probe_model(ResourceLocation location, ModelResourceKind kind) {
    auto data = location.read_data();
    if (!data) return std::unexpected(data.error());
    auto counts = read_counts(*data, kind);
    if (!counts) return std::unexpected(counts.error());

    const bool empty = counts->mesh_count == 0 && counts->bone_count == 0;
    return ModelRecord{
        .location = std::move(location),
        .status = empty ? AssetStatus::Placeholder : AssetStatus::Loaded,
        .mesh_count = counts->mesh_count,
        .bone_count = counts->bone_count,
        .resource_kind = kind,
    };
}

}  // namespace ombrel
