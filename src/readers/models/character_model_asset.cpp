/*
 * Reads a character model resource front to back. The character name picks a rig row by prefix,
 * the bone-name list and the blocks behind it are read, then one entry per mesh, the stream
 * tables, and an optional embedded skeleton that merge_skeleton folds into the loaded rig. The
 * model's bone names are then mapped once, through FirstBoneByName, to skeleton indices in
 * bone_map; decode_mesh uses that map and each entry's bone_base to turn stored bone numbers into
 * skeleton indices. read_deform_model_counts walks the same leading fields but only steps over the
 * names, so the two must change together.
 */
#include "src/readers/models/character_model_asset.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "quarn-model/reserve.hpp"
#include "quarn-utils/cursor_steps.hpp"
#include "quarn-utils/seeded_hash.hpp"
#include "src/readers/models/model_geometry.hpp"
#include "src/readers/models/packed_vertex.hpp"
#include "src/readers/models/skinned_streams.hpp"
#include "src/readers/skeleton_asset.hpp"

namespace ombrel {

namespace {

using quarn::ByteCursor;
using quarn::read_record;

// read_first_of_names reads all three sized strings and keeps the first, so the cursor always ends
// past all three.
constexpr int NAME_COUNT = 3;  // the character's name, then two unused
constexpr std::int64_t GAP_BEHIND_BONE_NAMES = 4;
// Stepped over after the blocks' strings; the u32 mesh count follows directly.
constexpr std::int64_t GAP_BEFORE_MESH_COUNT = 20;
constexpr std::uint8_t MESH_RECORD_MARKER = 1;  // the byte before every mesh record
constexpr std::uint8_t LOD_PRESENT = 1;         // a lower LOD entry's flag when it has data
constexpr int LOWER_LOD_COUNT = 4;
constexpr std::int64_t GAP_BEHIND_TABLES = 4;
// Multiplied by the table count in read_deform_model; for example, two tables make 32 bytes, plus
// GAP_BEHIND_TABLES gives a 36-byte skip.
constexpr std::int64_t TABLE_TRAILER_SIZE = 16;  // one per stream table

#pragma pack(push, 1)
// What leads a mesh entry's record.
struct EntryHead {
    // Added to every bone number in this mesh's weights before the bone_map lookup, so each mesh
    // addresses its own window of the model's bone names.
    std::uint32_t bone_base;
    // Must equal MESH_RECORD_MARKER, or read_mesh_entry gives Unsupported.
    std::uint8_t marker;
};
struct DeformMeshRecord {
    // Any other value is accepted while reading the entry and rejected later by decode_mesh.
    std::uint8_t weights_per_vertex;  // 4 or 7
    std::uint8_t reserved[4];
    std::uint32_t vertex_count;
    std::uint32_t index_count;
    std::uint8_t reserved_middle[32];
    StoredBiasAndScale bias_and_scale;
    std::uint8_t reserved_end[12];
};
#pragma pack(pop)
// Lower LOD records are stepped over by sizeof(DeformMeshRecord), and MIN_ENTRY_SIZE sums these
// sizes, so both must stay at the stored 5 and 85 bytes.
static_assert(sizeof(EntryHead) == 5 && sizeof(DeformMeshRecord) == 85);

// What read_mesh_entry keeps of an entry's first LOD; the entries stay in file order for
// decode_mesh and skinned_model_materials.
struct MeshEntry {
    std::string material;
    std::uint32_t bone_base = 0;
    std::uint8_t weights_per_vertex = 0;
    MeshRecord record;  // vertex_count, index_count, bias and scale
};

// The first bone of each name, and the first unnamed bone, of a bone list that only grows. Lookups
// by name stay linear in the bones however many names are looked up.
class FirstBoneByName {
public:
    // Adding the bones in index order makes the earliest bone of a repeated name the one found.
    explicit FirstBoneByName(const std::vector<quarn::Bone>& bones) {
        for (std::uint64_t i = 0; i < bones.size(); ++i) add(bones[i].name, i);
    }

    // The first bone with that name; for no name, the first unnamed bone.
    std::optional<std::uint64_t> find(const std::optional<std::string>& name) const {
        // Every unnamed bone shares this one slot.
        if (!name) return first_unnamed_;
        auto found = named_.find(*name);
        if (found == named_.end()) return std::nullopt;
        return found->second;
    }

    // Indices must arrive in increasing order for "first" to hold. merge_skeleton appends at
    // result.bones.size(), which only grows.
    void add(const std::optional<std::string>& name, std::uint64_t index) {
        if (!name) {
            if (!first_unnamed_) first_unnamed_ = index;
        } else {
            named_.emplace(*name, index);  // keeps an earlier bone of the name
        }
    }

private:
    quarn::HashMap<std::string, std::uint64_t> named_;
    std::optional<std::uint64_t> first_unnamed_;
};

// Copies the head and record fields; the caller fills the material afterwards.
MeshEntry mesh_entry(const EntryHead& head, const DeformMeshRecord& stored) {
    MeshEntry entry;
    entry.bone_base = head.bone_base;
    entry.weights_per_vertex = stored.weights_per_vertex;
    entry.record.vertex_count = stored.vertex_count;
    entry.record.index_count = stored.index_count;
    set_bias_and_scale(entry.record, stored.bias_and_scale);
    return entry;
}

// Reads one entry in this order: head, record, material, name list, then four lower LOD slots,
// each either a lone flag byte or a flag, a record, a string and a name list. It ends with a u32
// count of 4-byte words that are stepped over. Only the first LOD's fields are kept.
ReadResult<MeshEntry> read_mesh_entry(ByteCursor& cursor) {
    auto head = read_record<EntryHead>(cursor);
    if (!head) return std::unexpected(head.error());
    // Checked before the record is read, so a wrong marker stops the read at once.
    if (head->marker != MESH_RECORD_MARKER) return std::unexpected(ReadError::Unsupported{});
    auto record = read_record<DeformMeshRecord>(cursor);
    if (!record) return std::unexpected(record.error());
    MeshEntry entry = mesh_entry(*head, *record);
    auto material = cursor.read_sized_string();
    if (!material) return std::unexpected(material.error());
    entry.material = std::move(*material);
    if (auto skipped = skip_name_list(cursor); !skipped) return std::unexpected(skipped.error());

    for (int lod = 0; lod < LOWER_LOD_COUNT; ++lod) {
        auto flag = cursor.read_u8();
        if (!flag) return std::unexpected(flag.error());
        // Any flag other than 1 means the slot is that single byte.
        if (*flag != LOD_PRESENT) continue;
        if (auto moved = quarn::skip(cursor, sizeof(DeformMeshRecord)); !moved) return std::unexpected(moved.error());
        if (auto skipped = quarn::skip_sized_string(cursor); !skipped) return std::unexpected(skipped.error());
        if (auto skipped = skip_name_list(cursor); !skipped) return std::unexpected(skipped.error());
    }
    auto words = cursor.read_u32();
    if (!words) return std::unexpected(words.error());
    // The count is widened to 64 bits before multiplying, so the product cannot wrap; for example,
    // 3 words skip 12 bytes.
    if (auto moved = quarn::skip(cursor, std::int64_t{*words} * 4); !moved) return std::unexpected(moved.error());
    return entry;
}

// The blocks between the bone names and the mesh count; each step over a block reads its length
// word, so a huge count ends at the end of the data.
ReadResult<void> skip_blocks_behind_bone_names(ByteCursor& cursor) {
    // Each block is a sized string, so the u32 block count is followed by that many
    // length-prefixed strings.
    if (auto moved = quarn::skip(cursor, GAP_BEHIND_BONE_NAMES); !moved) return std::unexpected(moved.error());
    auto blocks = cursor.read_u32();
    if (!blocks) return std::unexpected(blocks.error());
    for (std::uint32_t i = 0; i < *blocks; ++i) {
        if (auto skipped = quarn::skip_sized_string(cursor); !skipped) return std::unexpected(skipped.error());
    }
    // Leaves the cursor on the mesh count.
    return quarn::skip(cursor, GAP_BEFORE_MESH_COUNT);
}

// The model's bone names, then the blocks up to the mesh count.
ReadResult<std::vector<std::string>> read_bone_names(ByteCursor& cursor) {
    auto count = cursor.read_u32();
    if (!count) return std::unexpected(count.error());
    std::vector<std::string> names;
    // Each name takes at least its 4-byte length word, so the remaining bytes cap the reservation;
    // a count of 4,000,000,000 in 100 remaining bytes reserves only 25.
    quarn::reserve_hint(names, std::min<std::uint64_t>(*count, cursor.remaining() / 4));
    for (std::uint32_t i = 0; i < *count; ++i) {
        auto name = cursor.read_sized_string();
        if (!name) return std::unexpected(name.error());
        names.push_back(std::move(*name));
    }
    // The caller reads the mesh count right after this.
    if (auto skipped = skip_blocks_behind_bone_names(cursor); !skipped) return std::unexpected(skipped.error());
    return names;
}

// Writes each vertex's 4 or 7 (bone, weight) slots. With 4 slots, the four-byte stream holds one
// bone number per byte and the weight word holds the weights. With 7, bone numbers come from the
// bone-index stream and the weights are unpacked from the four-byte value together with the weight
// word.
ReadResult<void> decode_weights(std::span<const std::uint8_t> block, StreamTable& table, const MeshEntry& entry,
                                const std::vector<std::uint64_t>& bone_map, quarn::VertexBuffer& vertices) {
    using namespace geometry_layout;
    const std::uint64_t count = entry.record.vertex_count;
    // take_stream moves the table's offset past what it takes, so the next mesh using this table
    // starts after this one's data.
    auto bytes = take_stream(block, table.byte4_offset, count, FOUR_BYTE_SIZE);
    if (!bytes) return std::unexpected(bytes.error());
    auto words = take_stream(block, table.weight_offset, count, NORMAL_SIZE);
    if (!words) return std::unexpected(words.error());
    std::span<const std::uint8_t> bone_words;
    // decode_mesh has already limited the count to 4 or 7, so "not seven" here means four.
    const bool seven = entry.weights_per_vertex == 7;
    if (seven) {
        auto taken = take_stream(block, table.bone_index_offset, count, BONE_INDEX_SIZE);
        if (!taken) return std::unexpected(taken.error());
        bone_words = *taken;
    }

    // A slot's bone number, through the model's bone names, to the skeleton.
    const auto to_bone = [&](std::uint64_t number) -> ReadResult<std::uint16_t> {
        // For example, bone_base 10 and a stored number 3 give entry 13 of bone_map, the skeleton
        // index of the model's 14th bone name.
        const std::uint64_t local = number + entry.bone_base;
        // Weights store 16-bit bone indices; a merged skeleton could grow past them.
        if (local >= bone_map.size() || bone_map[local] > std::numeric_limits<std::uint16_t>::max()) {
            // Past the model's bone names, or a skeleton index that a 16-bit weight cannot hold.
            return std::unexpected(ReadError::Unsupported{});
        }
        return static_cast<std::uint16_t>(bone_map[local]);
    };
    for (std::uint64_t v = 0; v < count; ++v) {
        // Each vertex's slice of every stream starts at v times that stream's element size.
        const auto slot_bytes = quarn::header_field<std::uint32_t>(*bytes, v * FOUR_BYTE_SIZE);
        const auto word = quarn::header_field<std::uint64_t>(*words, v * NORMAL_SIZE);
        if (seven) {
            const auto numbers =
                unpack_bone_indices9(quarn::header_field<std::uint64_t>(bone_words, v * BONE_INDEX_SIZE));
            const auto weights = unpack_weights7(slot_bytes, word);
            for (std::uint64_t j = 0; j < 7; ++j) {
                auto bone = to_bone(numbers[j]);
                if (!bone) return std::unexpected(bone.error());
                vertices.set_weight(v, j, {*bone, weights[j]});
            }
        } else {
            const auto weights = unpack_weights(word);
            for (std::uint64_t j = 0; j < 4; ++j) {
                // Byte j of the 32-bit value is slot j's bone number; 0x0A030201 gives 1, 2, 3 and
                // 10.
                auto bone = to_bone((slot_bytes >> (8 * j)) & 0xFF);
                if (!bone) return std::unexpected(bone.error());
                vertices.set_weight(v, j, {*bone, weights[j]});
            }
        }
    }
    return {};
}

// Builds one first-LOD mesh: vertices, then weights, then faces. All three read from the same
// block and share the table's stream offsets. A mesh whose faces name missing vertices is refused.
ReadResult<quarn::Mesh> decode_mesh(std::span<const std::uint8_t> block, StreamTable& table, const MeshEntry& entry,
                                    const std::vector<std::uint64_t>& bone_map, std::uint64_t mesh_index) {
    // Checked before the buffer is made: its stride grows with the slot count.
    if (entry.weights_per_vertex != 4 && entry.weights_per_vertex != 7) {
        return std::unexpected(ReadError::Unsupported{});
    }
    quarn::Mesh mesh;
    // Points at the material in the same position, since read_deform_model builds the materials
    // from the same entries list.
    mesh.material = mesh_index;
    mesh.vertices = skinned_vertex_buffer(table, entry.weights_per_vertex);
    if (auto read = decode_skinned_vertices(block, table, entry.record, mesh.vertices); !read) {
        return std::unexpected(read.error());
    }
    if (auto read = decode_weights(block, table, entry, bone_map, mesh.vertices); !read) {
        return std::unexpected(read.error());
    }
    // Any leftover indices are dropped; an index count of 10 gives 3 faces.
    auto faces = decode_skinned_faces(block, table, entry.record.index_count / 3);
    if (!faces) return std::unexpected(faces.error());
    mesh.faces = std::move(*faces);
    // A face past the vertices would send every writer out of the buffer.
    if (!mesh.indices_in_range()) return std::unexpected(quarn::IoError::unexpected_eof());
    return mesh;
}

}  // namespace

// Scans the rows in order and returns the first match, so when one prefix begins another, the row
// listed first wins.
std::optional<std::size_t> find_character_rig(std::string_view name) {
    for (std::size_t row = 0; row < CHARACTER_RIG_TABLE.size(); ++row) {
        if (name.starts_with(CHARACTER_RIG_TABLE[row].prefix)) return row;
    }
    return std::nullopt;
}

quarn::Skeleton merge_skeleton(const quarn::Skeleton& rig, const quarn::Skeleton& model) {
    // Starts as a copy of the rig, so rig bones keep their indices and model bones are appended
    // after them.
    quarn::Skeleton result = rig;
    FirstBoneByName present(result.bones);
    const auto append = [&](quarn::Bone bone) {
        // Registered before the push, so the recorded index is the bone's new position.
        present.add(bone.name, result.bones.size());
        result.bones.push_back(std::move(bone));
    };
    for (const auto& bone : model.bones) {
        // A bone whose name the result already has is dropped, along with its placement.
        if (present.find(bone.name)) continue;
        // A negative parent means a root, which is appended with its parent unchanged.
        if (bone.parent < 0) {
            append(bone);
            continue;
        }
        // A parent past the model's bones is outside the format: the bone is left out.
        if (static_cast<std::uint64_t>(bone.parent) >= model.bones.size()) continue;
        // Model bones are visited in order, so a parent found here is a rig bone or was appended
        // earlier. A child listed before a parent that the rig lacks finds no parent and is
        // dropped.
        const auto parent = present.find(model.bones[bone.parent].name);
        if (!parent) continue;
        quarn::Bone merged = bone;
        // Re-pointed to the parent's index in the merged list, not the model's.
        merged.parent = static_cast<std::int32_t>(*parent);
        append(std::move(merged));
    }
    // Needed after parents change, since world transforms follow the parent chain.
    result.generate_world_transforms();

    // The rig's constraints are discarded, and one hybrid constraint per HYBRID_BONE_TABLE row is
    // added to the merged bones.
    result.constraints.clear();
    for (const auto& row : HYBRID_BONE_TABLE) {
        add_hybrid_constraint(result, std::nullopt, row.kind, row.bone, row.driver, row.offset, row.axes);
    }
    return result;
}

// Follows read_deform_model's field order up to the mesh count, stepping over the bone names
// instead of keeping them.
ReadResult<ModelCounts> read_deform_model_counts(ByteCursor& cursor) {
    if (auto name = read_first_of_names(cursor, NAME_COUNT); !name) return std::unexpected(name.error());
    // A u32 of which the low 16 bits count the names that follow.
    auto name_count = cursor.read_u32();
    if (!name_count) return std::unexpected(name_count.error());
    // Only the low 16 bits are kept; 0x00010005 gives 5, and 5 names are stepped over.
    const auto bone_count = static_cast<std::uint16_t>(*name_count);
    for (std::uint32_t i = 0; i < bone_count; ++i) {
        if (auto skipped = quarn::skip_sized_string(cursor); !skipped) return std::unexpected(skipped.error());
    }
    if (auto skipped = skip_blocks_behind_bone_names(cursor); !skipped) return std::unexpected(skipped.error());
    auto mesh_count = cursor.read_u32();
    if (!mesh_count) return std::unexpected(mesh_count.error());
    // The mesh count sits right behind the gap that skip_blocks_behind_bone_names steps over.
    return ModelCounts{*mesh_count, bone_count};
}

ReadResult<quarn::Model> read_deform_model(const ReadContext& context, const ModelRecord& model) {
    const AssetTable& assets = context.assets;
    auto data = model.location.read_data();
    if (!data) return std::unexpected(data.error());
    // A reference into data, which lives to the end of the function, so the cursor stays valid for
    // every read below.
    ByteCursor& cursor = *data;

    auto character = read_first_of_names(cursor, NAME_COUNT);
    if (!character) return std::unexpected(character.error());
    const auto row = find_character_rig(*character);
    // A character name that matches no prefix gives Unsupported.
    if (!row) return std::unexpected(ReadError::Unsupported{});
    const auto rig_asset = assets.find(CHARACTER_RIG_TABLE[*row].rig_id);
    // The rig id must name an asset, and that asset must be a Skeleton.
    if (rig_asset == assets.end() || rig_asset->second.kind() != AssetKind::Skeleton) {
        return std::unexpected(ReadError::Unsupported{});
    }
    auto rig = load_skeleton(rig_asset->second.location());
    if (!rig) return std::unexpected(rig.error());

    auto bone_names = read_bone_names(cursor);
    if (!bone_names) return std::unexpected(bone_names.error());
    // read_bone_names has already stepped over the blocks, so the cursor stands on this count.
    auto mesh_count = cursor.read_u32();
    if (!mesh_count) return std::unexpected(mesh_count.error());
    std::vector<MeshEntry> entries;
    // An entry takes at least its head, its record, a material length, a name count, four LOD
    // flags and a word count.
    constexpr std::uint64_t MIN_ENTRY_SIZE = sizeof(EntryHead) + sizeof(DeformMeshRecord) + 4 + 4 + 4 + 4;
    // With 106 bytes per entry at least, 1,060 remaining bytes cap the reservation at 10 entries,
    // whatever the stored count.
    quarn::reserve_hint(entries, std::min<std::uint64_t>(*mesh_count, cursor.remaining() / MIN_ENTRY_SIZE));
    for (std::uint32_t i = 0; i < *mesh_count; ++i) {
        auto entry = read_mesh_entry(cursor);
        if (!entry) return std::unexpected(entry.error());
        entries.push_back(std::move(*entry));
    }

    auto tables = read_stream_tables(cursor, ModelResourceKind::DeformModel);
    if (!tables) return std::unexpected(tables.error());
    // With no table there are no stream offsets to decode from.
    if (tables->empty()) return std::unexpected(ReadError::Unsupported{});
    StreamTable& table = tables->front();
    // For example, 3 tables give 48 bytes, so the skip below is 52.
    const std::int64_t trailers = std::int64_t{static_cast<std::uint32_t>(tables->size())} * TABLE_TRAILER_SIZE;
    if (auto moved = quarn::skip(cursor, GAP_BEHIND_TABLES + trailers); !moved) return std::unexpected(moved.error());
    auto embedded = cursor.read_u32();
    if (!embedded) return std::unexpected(embedded.error());

    quarn::Model result;
    result.up_axis = quarn::UpAxis::Z;
    // A non-zero word means the rest of the data is an embedded skeleton.
    if (*embedded != 0) {
        // Takes every remaining byte, so nothing after the embedded skeleton is read.
        auto rest = cursor.read_bytes(cursor.remaining());
        if (!rest) return std::unexpected(rest.error());
        ByteCursor embedded_cursor(std::move(*rest));
        auto own = read_skeleton(embedded_cursor);
        if (!own) return std::unexpected(own.error());
        result.skeleton = merge_skeleton(rig->skeleton, own->skeleton);
    } else {
        // Without an embedded skeleton, the rig is used as loaded, its constraints included.
        result.skeleton = std::move(rig->skeleton);
    }

    // Built after the merge, so names brought in by the embedded skeleton are found too.
    FirstBoneByName skeleton_bones(result.skeleton.bones);
    std::vector<std::uint64_t> bone_map;
    bone_map.reserve(bone_names->size());
    for (const auto& name : *bone_names) {
        auto bone = skeleton_bones.find(name);
        // Every model bone name must resolve; a single missing name fails the whole model.
        if (!bone) return std::unexpected(ReadError::Unsupported{});
        bone_map.push_back(*bone);
    }

    // The lambda captures bone_map by reference, which stays valid because it lives until this
    // function returns.
    auto meshes = decode_skinned_meshes(model, context.stream_index(), table, entries,
                                        [&](auto block, StreamTable& streams, const MeshEntry& entry, std::uint64_t i) {
                                            return decode_mesh(block, streams, entry, bone_map, i);
                                        });
    if (!meshes) return std::unexpected(meshes.error());
    result.meshes = std::move(*meshes);
    result.materials = skinned_model_materials(context, entries);
    return result;
}

}  // namespace ombrel
