/*
 * Decodes an animation resource into per-bone curves for the skeleton it names. read_animation
 * finds and loads that skeleton, then decode_animation reads the head, picks the list record whose
 * signature matches the skeleton, and expands the run-coded bone lists with read_index_runs.
 * Constant values are read from their tables into one-key curves. The frame blocks, either in
 * place or partly in decoded chunks of an embedded Raw File, go through read_block, which reads
 * key masks and values and adds keys to the animated curves that CurveSet makes on first use. A
 * work budget shared by all blocks is spent per list entry and per key, which bounds blocks that
 * reuse the same bytes.
 */
#include "src/readers/animation_asset.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "quarn-utils/cursor_steps.hpp"
#include "src/archive/oodle_decompress.hpp"
#include "src/catalogue/asset_names.hpp"
#include "src/readers/entry_bounds.hpp"

namespace ombrel {

namespace {

using quarn::AnimationCurveKind;
using quarn::ByteCursor;
using quarn::IoError;
using quarn::read_record;

constexpr std::uint64_t DATA_BASE = 96;   // in the head
constexpr std::uint64_t LIST_BASE = 240;  // in the head
constexpr std::uint16_t ADDITIVE_FLAG = 0x0001;
constexpr std::uint16_t COMPRESSED_FLAG = 0x8000;
// For example, a stored offset of 3 means data_base + 48.
constexpr std::uint64_t BLOCK_UNIT = 16;  // block and chunk-table offsets count in these
constexpr std::uint64_t PACKED_ROTATION_SIZE = 6;
constexpr std::uint64_t VECTOR3_SIZE = 12;

constexpr std::uint16_t ABSENT_ENTRY = 0xFFFF;
// The running total of a list is 8 bits wide and wraps, so runs alone never end a list; a list
// longer than every bone index there can be is damaged data.
constexpr std::size_t MAX_LIST_ENTRIES = 65536;
// Frame blocks may share bytes, so the keys they give are not bounded by the data. A sound
// resource reads every key's value from bytes of its own and a mask byte for every list entry of a
// block, so list entries visited and keys made stay below its byte count; the slack covers blocks
// of no frames, whose masks take no bytes.
constexpr std::uint64_t BLOCK_WORK_SLACK = 1 << 20;

#pragma pack(push, 1)
// Offsets from the list base of the six index lists, for one skeleton signature.
struct ListRecord {
    std::uint16_t words[9];  // words 3, 7 and 8 are not read
};
// Where the compressed frame data starts, at the block table's place.
struct CompressedDescriptor {
    std::uint32_t first_block;  // in block units from the data base
    std::uint32_t chunk_table;  // in block units from the data base
    std::uint8_t reserved[8];
};
// At the chunk table: the counts of the chunk records and of the blocks kept in chunks.
struct ChunkTableHead {
    std::uint16_t reserved;
    std::uint16_t chunk_count;
    std::uint16_t chunk_block_count;
};
struct ChunkRecord {
    std::uint32_t raw_size;
    std::uint32_t stored_size;
    std::uint32_t offset;  // of the stored bytes in the Raw File's data
    std::uint32_t reserved;
};
// A frame block's header; its offsets count from the block's start, one per property.
struct BlockHeader {
    std::uint16_t first_keys[3];
    std::uint16_t reserved_a;
    std::uint16_t further_keys[3];
    std::uint16_t reserved_b;
    std::uint16_t masks[3];
    std::uint8_t reserved_c[12];
    // A block's keys fall at first_frame plus a mask flag index, so a block spans first_frame to
    // first_frame + frame_count - 1.
    std::uint16_t first_frame;
    std::uint16_t frame_count;
};
#pragma pack(pop)
static_assert(sizeof(ListRecord) == 18 && sizeof(CompressedDescriptor) == 16 && sizeof(ChunkTableHead) == 6);
static_assert(sizeof(ChunkRecord) == 16 && sizeof(BlockHeader) == 38);

// List i is read from words[LIST_WORD[i]] of the matching record; for example, list 3, the first
// animated list, comes from word 4.
constexpr std::array<std::size_t, 6> LIST_WORD = {0, 1, 2, 4, 5, 6};

// The three properties in the order lists, tables and blocks hold them.
struct Property {
    AnimationCurveKind kind;
    std::uint64_t value_size;
};
// The value size decides how far each key read advances: a rotation takes 6 bytes and goes through
// unpack_quaternion, while a scale or translation takes 12 bytes, three floats.
constexpr std::array<Property, 3> PROPERTIES = {{
    {AnimationCurveKind::Rotation, PACKED_ROTATION_SIZE},
    {AnimationCurveKind::Scale, VECTOR3_SIZE},
    {AnimationCurveKind::Translation, VECTOR3_SIZE},
}};

// Little-endian: byte 0 lands in bits 0-7 and byte 5 in bits 40-47. Callers pass views of
// PACKED_ROTATION_SIZE bytes.
std::uint64_t read_u48(std::span<const std::uint8_t> bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < PACKED_ROTATION_SIZE; ++i) value |= std::uint64_t{bytes[i]} << (8 * i);
    return value;
}

quarn::Vector3 read_vector3(std::span<const std::uint8_t> bytes) {
    return {quarn::header_field<float>(bytes, 0), quarn::header_field<float>(bytes, 4),
            quarn::header_field<float>(bytes, 8)};
}

// The curves of one animation, found by bone and property while the blocks add keys.
class CurveSet {
public:
    // animated_ starts with one NONE slot per (bone, property) pair, so a 40-bone skeleton gets
    // 120 slots.
    CurveSet(const quarn::Skeleton& skeleton, quarn::AnimationCurveMode mode)
        : skeleton_(skeleton), mode_(mode), animated_(skeleton.bones.size() * PROPERTIES.size(), NONE) {}

    // Constant curves go straight into the animation's list, each with one key at frame 0, so they
    // come before the animated curves that decode_animation appends at the end.
    void add_constant(quarn::Animation& animation, std::uint16_t bone, AnimationCurveKind kind,
                      std::span<const std::uint8_t> value) {
        animation.curves.emplace_back(kind, bone_name(bone), mode_);
        add_key(animation.curves.back(), value, 0);
    }

    // The animated curve of (bone, property), made on first use.
    quarn::AnimationCurve& animated(std::uint16_t bone, std::size_t property) {
        // Bone 5's scale (property 1) is slot 5 * 3 + 1 = 16. The index is not checked here, so
        // callers test has_bone first. Slots hold indices rather than pointers so they stay valid
        // when curves_ grows; a returned reference is good only until the next call that makes a
        // new curve.
        std::uint32_t& slot = animated_[bone * PROPERTIES.size() + property];
        if (slot == NONE) {
            slot = static_cast<std::uint32_t>(curves_.size());
            curves_.emplace_back(PROPERTIES[property].kind, bone_name(bone), mode_);
        }
        return curves_[slot];
    }

    // The curve's kind picks the decoding, so a rotation curve must be given 6-byte values and the
    // others 12-byte ones.
    static void add_key(quarn::AnimationCurve& curve, std::span<const std::uint8_t> value, std::uint32_t frame) {
        if (curve.kind() == AnimationCurveKind::Rotation) {
            curve.add_key(unpack_quaternion(read_u48(value)), frame);
        } else {
            curve.add_key(read_vector3(value), frame);
        }
    }

    // Every caller applies this guard before animated() or add_constant: an absent entry (0xFFFF)
    // or an index past the skeleton's bones fails it.
    bool has_bone(std::uint16_t bone) const { return bone < skeleton_.bones.size(); }

    // Callable only on an rvalue, since it moves the curves out.
    std::vector<quarn::AnimationCurve> take_animated() && { return std::move(curves_); }

private:
    static constexpr std::uint32_t NONE = std::numeric_limits<std::uint32_t>::max();

    // An unnamed bone gets a name from its index; bone 7 becomes quarn_bone_7.
    std::string bone_name(std::uint16_t bone) const {
        const auto& name = skeleton_.bones[bone].name;
        return name ? *name : fmt::format("quarn_bone_{}", bone);
    }

    const quarn::Skeleton& skeleton_;
    quarn::AnimationCurveMode mode_;
    std::vector<std::uint32_t> animated_;  // index into curves_ per (bone, property)
    std::vector<quarn::AnimationCurve> curves_;
};

// A frame block: its header's position in the bytes that hold it.
struct Block {
    // Points either at the resource's own cursor or at one of the decoded chunk cursors, which
    // decode_animation keeps alive while the blocks are read.
    ByteCursor* data;
    std::uint64_t offset;
};

// The list record of the first signature that shares a 32-bit word with the skeleton's.
ReadResult<ListRecord> matching_record(ByteCursor& data, std::uint16_t signature_count,
                                       std::uint64_t skeleton_signature) {
    // The S signatures and then the S records lie back to back, so both arrays are read before
    // comparing. The first index whose low or high 32 bits equal the skeleton's wins.
    auto signatures = data.read_array<std::uint64_t>(signature_count);
    if (!signatures) return std::unexpected(signatures.error());
    auto records = data.read_array<ListRecord>(signature_count);
    if (!records) return std::unexpected(records.error());
    for (std::size_t i = 0; i < signatures->size(); ++i) {
        const std::uint64_t signature = (*signatures)[i];
        if (static_cast<std::uint32_t>(signature) == static_cast<std::uint32_t>(skeleton_signature) ||
            signature >> 32 == skeleton_signature >> 32) {
            return (*records)[i];
        }
    }
    return std::unexpected(ReadError::Unsupported{});
}

// Compressed frame data: the first block in the resource, the others in decoded chunks of the
// embedded Raw File. Records may all name the same few stored bytes, so what the chunks claim is
// counted with the entry and the Raw File against the animation's bound before the Raw File is read.
ReadResult<std::vector<Block>> compressed_blocks(ByteCursor& data, std::uint64_t data_base,
                                                 const AnimationRecord& animation, const AssetTable& assets,
                                                 std::vector<ByteCursor>& chunks) {
    const auto& location = animation.location;
    const auto locale = static_cast<std::uint16_t>(location.locale);
    // The Raw File is looked up by the hash of a name built from the entry's name and locale.
    const std::uint64_t raw_file_id =
        name_hash(fmt::format("rs_emb_sfile/anim#{}#{}/{}", location.name, locale, locale_text(location.locale)));
    const auto found = assets.find(raw_file_id);
    if (found == assets.end()) return std::unexpected(ReadError::Unsupported{});
    const auto* raw_file = found->second.get<RawFileRecord>();
    if (raw_file == nullptr) return std::unexpected(ReadError::Unsupported{});

    // The caller has already seeked to the block table, where this descriptor stands instead of a
    // list of block offsets.
    auto descriptor = read_record<CompressedDescriptor>(data);
    if (!descriptor) return std::unexpected(descriptor.error());
    if (auto at = quarn::seek_to(data, data_base + BLOCK_UNIT * descriptor->chunk_table); !at) {
        return std::unexpected(at.error());
    }
    // Behind the chunk records come two arrays of extra_blocks u16 values, the block offsets and
    // then their chunk numbers. They are read later from this same cursor, so nothing may move it
    // in between.
    auto table = read_record<ChunkTableHead>(data);
    if (!table) return std::unexpected(table.error());
    const std::uint16_t chunk_count = table->chunk_count;
    const std::uint16_t extra_blocks = table->chunk_block_count;
    auto records = data.read_array<ChunkRecord>(chunk_count);
    if (!records) return std::unexpected(records.error());

    // Example: a 1000-byte entry with chunks claiming 400 and 600 raw bytes gives claimed = 2000.
    // After admit, the Raw File read may take at most max_data_size - 2000 bytes.
    std::uint64_t claimed = data.length();
    for (const auto& record : *records) claimed += record.raw_size;
    if (auto fits = ANIMATION_ENTRY.admit(claimed); !fits) return std::unexpected(fits.error());
    const EntryBound key_file_room{ANIMATION_ENTRY.max_data_size - claimed, ANIMATION_ENTRY.refusal};
    auto stored = raw_file->location.read_data(key_file_room);
    if (!stored) return std::unexpected(stored.error());

    // Reserved for exactly the number of chunks emplaced below.
    chunks.reserve(chunk_count);
    for (const auto& record : *records) {
        // Each record names its stored bytes by offset and size inside the Raw File's data, and
        // each chunk is decoded to its raw_size under the entry's cap.
        if (auto at = quarn::seek_to(*stored, record.offset); !at) return std::unexpected(at.error());
        auto bytes = stored->read_bytes(record.stored_size);
        if (!bytes) return std::unexpected(bytes.error());
        auto decoded = oodle_decompress_owned(std::move(*bytes), record.raw_size, ANIMATION_ENTRY.max_data_size);
        if (!decoded) return std::unexpected(decoded.error());
        chunks.emplace_back(std::move(*decoded));
    }

    auto offsets = data.read_array<std::uint16_t>(extra_blocks);
    if (!offsets) return std::unexpected(offsets.error());
    auto numbers = data.read_array<std::uint16_t>(extra_blocks);
    if (!numbers) return std::unexpected(numbers.error());

    std::vector<Block> blocks;
    blocks.reserve(std::size_t{extra_blocks} + 1);
    // Block 0 lies in the resource, first_block units past the data base. The other blocks sit at
    // plain byte offsets inside the chunk their number names; number 1 with offset 32 means byte
    // 32 of the second decoded chunk.
    blocks.push_back({&data, data_base + BLOCK_UNIT * descriptor->first_block});
    for (std::size_t i = 0; i < extra_blocks; ++i) {
        // A chunk number at or past chunk_count is Unsupported, checked before its address is
        // taken.
        if ((*numbers)[i] >= chunk_count) return std::unexpected(ReadError::Unsupported{});
        blocks.push_back({&chunks[(*numbers)[i]], (*offsets)[i]});
    }
    return blocks;
}

// In uncompressed data the block table holds block_count u32 offsets, each in 16-byte units from
// the data base.
ReadResult<std::vector<Block>> plain_blocks(ByteCursor& data, std::uint16_t block_count, std::uint64_t data_base) {
    auto offsets = data.read_array<std::uint32_t>(block_count);
    if (!offsets) return std::unexpected(offsets.error());
    std::vector<Block> blocks;
    blocks.reserve(offsets->size());
    for (std::uint32_t offset : *offsets) blocks.push_back({&data, data_base + BLOCK_UNIT * offset});
    return blocks;
}

// Takes `amount` from the work budget of the blocks, or fails once it is spent.
ReadResult<void> spend(std::uint64_t& budget, std::uint64_t amount) {
    if (amount > budget) return std::unexpected(IoError::out_of_memory());
    budget -= amount;
    return {};
}

// Adds the keys of one frame block to the animated curves.
ReadResult<void> read_block(const Block& block, const std::array<std::vector<std::uint16_t>, 3>& lists,
                            CurveSet& curves, std::uint64_t& budget) {
    ByteCursor& data = *block.data;
    if (auto at = quarn::seek_to(data, block.offset); !at) return std::unexpected(at.error());
    auto header = read_record<BlockHeader>(data);
    if (!header) return std::unexpected(header.error());
    const std::uint32_t first_frame = header->first_frame;
    const std::uint16_t frame_count = header->frame_count;
    // One mask bit per frame, rounded up to whole bytes: 10 frames give 2 bytes per track, and 0
    // frames give none.
    const auto mask_length = static_cast<std::uint16_t>((frame_count + 7u) / 8u);
    for (std::size_t p = 0; p < PROPERTIES.size(); ++p) {
        const auto& list = lists[p];
        const std::uint64_t value_size = PROPERTIES[p].value_size;
        // Each list entry costs one unit, whether or not its bone exists, because every entry has
        // a mask.
        if (auto spent = spend(budget, list.size()); !spent) return spent;

        if (auto at = quarn::seek_to(data, block.offset + header->masks[p]); !at) {
            return std::unexpected(at.error());
        }
        // One mask per list entry in list order, including entries the skeleton lacks, so track k
        // lines up with list[k].
        auto masks = read_key_masks(data, list.size(), mask_length, false);
        if (!masks) return std::unexpected(masks.error());

        if (auto at = quarn::seek_to(data, block.offset + header->first_keys[p]); !at) {
            return std::unexpected(at.error());
        }
        // The first keys hold one value per present bone, all at the block's first frame. Entries
        // the skeleton lacks are passed over without reading any bytes.
        for (std::uint16_t bone : list) {
            if (!curves.has_bone(bone)) continue;
            auto value = data.read_view(value_size);
            if (!value) return std::unexpected(value.error());
            if (auto spent = spend(budget, 1); !spent) return spent;
            CurveSet::add_key(curves.animated(bone, p), *value, first_frame);
        }

        if (auto at = quarn::seek_to(data, block.offset + header->further_keys[p]); !at) {
            return std::unexpected(at.error());
        }
        // A present track's further values are count(k) consecutive values. count includes flags
        // at or past frame_count, so that many values are consumed, but for_each_set keys only
        // flags below frame_count. Example: frame_count 10, first_frame 20 and mask bytes 0xA0
        // 0x00 give flags 0 and 2, so keys at frames 20 and 22 come from values at offsets 0 and
        // value_size.
        for (std::size_t k = 0; k < list.size(); ++k) {
            if (!curves.has_bone(list[k])) continue;
            const std::uint64_t keyed = masks->count(k);
            auto values = data.read_view(keyed * value_size);
            if (!values) return std::unexpected(values.error());
            if (auto spent = spend(budget, keyed); !spent) return spent;
            auto& curve = curves.animated(list[k], p);
            std::uint64_t next = 0;
            masks->for_each_set(k, frame_count, [&](std::uint64_t i) {
                CurveSet::add_key(curve, values->subspan(next * value_size, value_size),
                                  first_frame + static_cast<std::uint32_t>(i));
                ++next;
            });
        }
    }
    return {};
}

}  // namespace

// The entry is read under ANIMATION_ENTRY's bound. The skeleton is found by the hash of the name
// stored in front of the head, and decoding starts from the cursor right behind that name.
ReadResult<quarn::Animation> read_animation(const ReadContext& context, const Asset& animation) {
    const AssetTable& assets = context.assets;
    const auto* record = animation.get<AnimationRecord>();
    if (record == nullptr) return std::unexpected(ReadError::Unsupported{});
    auto data = record->location.read_data(ANIMATION_ENTRY);
    if (!data) return std::unexpected(data.error());
    auto skeleton_name = data->read_sized_string();
    if (!skeleton_name) return std::unexpected(skeleton_name.error());

    const auto found = assets.find(name_hash(*skeleton_name));
    if (found == assets.end()) return std::unexpected(ReadError::Unsupported{});
    const auto* skeleton_record = found->second.get<SkeletonRecord>();
    if (skeleton_record == nullptr) return std::unexpected(ReadError::Unsupported{});
    auto skeleton = load_skeleton(skeleton_record->location);
    if (!skeleton) return std::unexpected(skeleton.error());

    return decode_animation(*data, *skeleton, *record, assets);
}

// Example: bytes 05, 03 0A, 82 give target 5. The run 3 from base 10 gives 10, 11, 12 (total 3),
// then 0x82 gives two 0xFFFF entries (total 5), which ends the list. A target of 0 gives an empty
// list without reading any runs.
ReadResult<std::vector<std::uint16_t>> read_index_runs(ByteCursor& cursor) {
    auto target = cursor.read_u8();
    if (!target) return std::unexpected(target.error());
    std::vector<std::uint16_t> entries;
    std::uint8_t total = 0;
    while (*target != 0 && total < *target) {
        auto run = cursor.read_u8();
        if (!run) return std::unexpected(run.error());
        std::uint8_t length = 0;
        if (*run & 0x80) {
            length = *run & 0x7F;
            // Checked before inserting, so a list never grows past MAX_LIST_ENTRIES.
            if (entries.size() + length > MAX_LIST_ENTRIES) return std::unexpected(IoError::out_of_memory());
            entries.insert(entries.end(), length, ABSENT_ENTRY);
        } else {
            auto base = cursor.read_u8();
            if (!base) return std::unexpected(base.error());
            length = *run;
            if (entries.size() + length > MAX_LIST_ENTRIES) return std::unexpected(IoError::out_of_memory());
            for (std::uint16_t i = 0; i < length; ++i) entries.push_back(static_cast<std::uint16_t>(*base + i));
        }
        total = static_cast<std::uint8_t>(total + length);
    }
    return entries;
}

quarn::Quaternion unpack_quaternion(std::uint64_t packed) {
    const std::array<std::uint32_t, 3> words = {static_cast<std::uint32_t>(packed & 0xFFFF),
                                                static_cast<std::uint32_t>(packed >> 16 & 0xFFFF),
                                                static_cast<std::uint32_t>(packed >> 32 & 0xFFFF)};
    std::array<float, 3> stored;
    for (std::size_t i = 0; i < 3; ++i) {
        // Each 15-bit value v maps to (v / 16384 - 1) * 0.70710677: 0x4000 gives 0, 0 gives about
        // -0.7071, and 0x7FFF gives just under +0.7071.
        const float scaled = static_cast<float>(words[i] & 0x7FFF) * 0x1p-14f;
        stored[i] = (scaled - 1.0f) * 0.70710677f;
    }
    const auto [a, b, c] = stored;
    const float d = std::pow(1.0f - a * a - b * b - c * c, 0.5f);
    // The two top bits place the rebuilt component d: selector 0 puts it last, 1 third, 2 second
    // and 3 first, with a, b, c following it in order and wrapping round.
    switch ((words[0] >> 15) | (words[1] >> 15) << 1) {
        case 0: return {a, b, c, d};
        case 1: return {b, c, d, a};
        case 2: return {c, d, a, b};
        default: return {d, a, b, c};
    }
}

// Counts over all length_ bytes of the track; bytes 0xA0 0x01 give 3.
std::uint64_t KeyMasks::count(std::size_t track) const {
    std::uint64_t set = 0;
    for (std::uint8_t byte : bytes_.subspan(track * length_, length_)) set += std::popcount(byte);
    return set;
}

ReadResult<KeyMasks> read_key_masks(ByteCursor& cursor, std::uint64_t count, std::uint16_t length, bool reverse) {
    std::uint64_t total = 0;
    // count x length is checked for overflow and against the remaining bytes before the view is
    // taken. On failure the cursor is moved to the end.
    if (__builtin_mul_overflow(count, std::uint64_t{length}, &total) || total > cursor.remaining()) {
        cursor.seek(quarn::SeekFrom::End, 0);
        return std::unexpected(IoError::unexpected_eof());
    }
    auto bytes = cursor.read_view(total);
    if (!bytes) return std::unexpected(bytes.error());
    return KeyMasks(*bytes, length, reverse);
}

ReadResult<quarn::Animation> decode_animation(ByteCursor& data, const LoadedSkeleton& skeleton,
                                              const AnimationRecord& animation, const AssetTable& assets) {
    // Head offsets count from where the head starts, right behind the skeleton name, so data_base
    // and list_base are that position plus 96 and plus 240.
    const std::uint64_t start = data.position();
    auto head = read_record<AnimationHead>(data);
    if (!head) return std::unexpected(head.error());
    const std::uint64_t data_base = start + DATA_BASE;
    const std::uint64_t list_base = start + LIST_BASE;
    auto record = matching_record(data, head->signature_count, skeleton.signature);
    if (!record) return std::unexpected(record.error());

    // Lists 0 to 2 name the bones of constant values, 3 to 5 those of animated ones.
    std::array<std::vector<std::uint16_t>, 6> lists;
    // With no frames only the three constant lists are read. The animated lists stay empty, so
    // read_block adds no keys.
    const std::size_t list_count = head->frame_count == 0 ? 3 : 6;
    for (std::size_t i = 0; i < list_count; ++i) {
        if (auto at = quarn::seek_to(data, list_base + record->words[LIST_WORD[i]]); !at) {
            return std::unexpected(at.error());
        }
        auto list = read_index_runs(data);
        if (!list) return std::unexpected(list.error());
        lists[i] = std::move(*list);
    }

    quarn::Animation result;
    result.frame_rate = static_cast<float>(head->frame_rate);
    result.looping = false;
    result.up_axis = quarn::UpAxis::Z;
    CurveSet curves(skeleton.skeleton, (head->flags & ADDITIVE_FLAG) ? quarn::AnimationCurveMode::Additive
                                                                     : quarn::AnimationCurveMode::Absolute);

    for (std::size_t p = 0; p < PROPERTIES.size(); ++p) {
        // Each constant table holds one value per present bone of list p, back to back; entries
        // the skeleton lacks take no bytes.
        if (auto at = quarn::seek_to(data, data_base + head->constant_tables[p]); !at) {
            return std::unexpected(at.error());
        }
        for (std::uint16_t bone : lists[p]) {
            if (!curves.has_bone(bone)) continue;
            auto value = data.read_view(PROPERTIES[p].value_size);
            if (!value) return std::unexpected(value.error());
            curves.add_constant(result, bone, PROPERTIES[p].kind, *value);
        }
    }

    // Both block layouts start at the block table: compressed data reads its descriptor there, and
    // plain data reads its u32 offsets.
    if (auto at = quarn::seek_to(data, data_base + head->block_table); !at) return std::unexpected(at.error());
    // Declared here so the decoded chunks outlive the blocks whose cursor pointers refer into
    // them.
    std::vector<ByteCursor> chunks;
    auto blocks = (head->flags & COMPRESSED_FLAG) ? compressed_blocks(data, data_base, animation, assets, chunks)
                                                  : plain_blocks(data, head->block_count, data_base);
    if (!blocks) return std::unexpected(blocks.error());
    const std::array<std::vector<std::uint16_t>, 3> animated_lists = {std::move(lists[3]), std::move(lists[4]),
                                                                      std::move(lists[5])};
    // The budget is the resource bytes plus every chunk's bytes plus 1048576 slack; a 5000-byte
    // resource with one 3000-byte chunk gets 1056576 units.
    std::uint64_t budget = data.length() + BLOCK_WORK_SLACK;
    for (const auto& chunk : chunks) budget += chunk.length();
    // Only as many blocks are read as both the head's count and the gathered blocks allow; a
    // compressed resource gathers extra_blocks + 1.
    const std::size_t block_count = std::min<std::size_t>(blocks->size(), head->block_count);
    for (std::size_t i = 0; i < block_count; ++i) {
        if (auto read = read_block((*blocks)[i], animated_lists, curves, budget); !read) {
            return std::unexpected(read.error());
        }
    }

    // The animated curves are appended after the constant ones, in the order their (bone,
    // property) was first seen.
    auto animated = std::move(curves).take_animated();
    result.curves.insert(result.curves.end(), std::make_move_iterator(animated.begin()),
                         std::make_move_iterator(animated.end()));
    return result;
}

}  // namespace ombrel
