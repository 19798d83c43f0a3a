// Layouts of a geist animation body. Packed: a 22-byte header at P whose offsets count from
// B = P + 8, a table of blocks (each a 48-byte header, constant and animated track descriptors and
// the constant values), a table of segments (each one 48-byte record per block: first-frame
// values, key values and key masks of every animated track over a run of frames), and a trailer
// listing segments kept in compressed chunks of the entry's embedded key file. Plain: a track
// table, then one value per track and frame.
#include "src/geist/geist_asset.hpp"

#include <array>
#include <cstring>

#include <fmt/format.h>

#include "quarn-utils/cursor_steps.hpp"
#include "src/archive/oodle_decompress.hpp"
#include "src/catalogue/asset_names.hpp"
#include "src/geist/geist_key_sink.hpp"
#include "src/geist/geist_memory.hpp"
#include "src/readers/animation_asset.hpp"
#include "src/readers/skeleton_asset.hpp"

namespace ombrel {

using quarn::ByteCursor;
using quarn::IoError;
using quarn::read_record;
using quarn::seek_to;

namespace {

// These are the bytes before the trailer's name list and after each name in it, as
// skip_trailer_list steps over them; their content is skipped, not read.
constexpr std::uint64_t TRAILER_SKIP = 1608;
constexpr std::uint64_t LIST_ENTRY_SKIP = 12;

// Value types in the order the packed layout lists them.
enum ValueType : std::size_t { VECTOR3 = 0, FLOAT = 1, ANGLE = 2, QUATERNION = 3 };
// Packed bytes per value, as decode_packed_value reads them: three floats, one float, two floats,
// and a six-byte packed quaternion.
constexpr std::array<std::uint64_t, 4> PACKED_VALUE_SIZE = {12, 4, 8, 6};

#pragma pack(push, 1)
// The packed body's first 22 bytes. block_table, segment_table and trailer_offset count from B,
// eight bytes into this header. frame_count and frame_rate start the key sink.
struct PackedHeader {
    std::uint16_t frame_count;
    std::uint16_t frame_rate;
    std::uint32_t body_size;
    std::uint32_t trailer_offset;
    std::uint16_t block_count;
    std::uint16_t segment_count;
    std::uint16_t block_table;
    std::uint16_t reserved;
    std::uint16_t segment_table;
};
// Sits at the block's start, and its descriptor and constants offsets count from that start.
// constants[type] is where the constant values of that type lie side by side.
struct BlockHeader {
    std::uint8_t reserved[14];
    std::uint16_t constant_count;
    std::uint16_t animated_count;
    std::uint16_t constant_descriptors;
    std::uint16_t animated_descriptors;
    std::uint16_t constants[4];  // by ValueType
    std::uint8_t reserved_end[18];
};
// A constant track's flag is non-zero for each value type it has; an animated track is read for
// each type whose flag is exactly 1.
struct TrackDescriptor {
    std::uint32_t name_hash;
    std::uint8_t flags[4];  // by ValueType
};
// One block's part of a segment. The three offset arrays count from this record's own start, and
// its keys cover frames first_frame to first_frame + frame_count - 1.
struct SegmentRecord {
    std::uint16_t first_values[4];  // by ValueType, each from the record's first byte
    std::uint16_t key_values[4];
    std::uint16_t key_masks[4];
    std::uint8_t reserved[10];
    std::uint16_t first_frame;
    std::uint16_t frame_count;
    std::uint8_t reserved_end[10];
};
// A compressed chunk of the key file: stored_size bytes at offset, decoded to raw_size bytes.
struct ChunkRecord {
    std::uint32_t raw_size;
    std::uint32_t stored_size;
    std::uint32_t offset;
    std::uint32_t reserved;
};
// Plain: behind each track's name.
struct PlainTrack {
    std::uint32_t name_hash;
    std::uint16_t type_code;
    std::uint16_t reserved;
};
// Plain: behind the values.
struct PlainFrames {
    std::uint32_t frame_count;
    std::uint32_t frame_rate;
};
#pragma pack(pop)
// The packed structs are read straight from the data's bytes, so their sizes must match the
// layout's records exactly.
static_assert(sizeof(PackedHeader) == 22 && sizeof(BlockHeader) == 48 && sizeof(TrackDescriptor) == 8);
static_assert(sizeof(SegmentRecord) == 48 && sizeof(ChunkRecord) == 16);
static_assert(sizeof(PlainTrack) == 8 && sizeof(PlainFrames) == 8);

// The K entries of a name list (a sized string and 12 bytes each) behind the 1608 skipped bytes.
ReadResult<void> skip_trailer_list(ByteCursor& cursor) {
    // A count larger than the data can hold ends with the read error at the data's end, since each
    // step reads a sized string.
    if (auto skipped = cursor.skip(TRAILER_SKIP); !skipped) return std::unexpected(skipped.error());
    auto count = cursor.read_u32();
    if (!count) return std::unexpected(count.error());
    for (std::uint32_t i = 0; i < *count; ++i) {
        if (auto name = quarn::read_sized_text_view(cursor); !name) return std::unexpected(name.error());
        if (auto skipped = cursor.skip(LIST_ENTRY_SKIP); !skipped) return std::unexpected(skipped.error());
    }
    return {};
}

// Every read of a packed body's tables and records is paid for from the bytes that the body and
// its decoded chunks hold. A real body reads each of its bytes once; tables that overlap, or
// records that point at bytes already read, would let a small body read without end. Each read
// is work of the entry's too, as its bytes are looked at.
class ReadBudget {
public:
    // bytes is the read allowance. work and keys are the entry's work budget and the sink that
    // accounts for the memory held.
    ReadBudget(std::uint64_t bytes, GeistBudget& work, KeySink& keys) : left_(bytes), work_(work), keys_(keys) {}

    // Decoded chunk bytes raise the allowance, so the segment records read from the chunks can be
    // paid for.
    void add(std::uint64_t bytes) { left_ += bytes; }
    GeistBudget& work() { return work_; }

    // Fails once the bytes read would exceed the allowance. Otherwise it charges a fixed cost per
    // read plus cost_per_byte for each byte. Example: with 100 bytes left, spending 48 leaves 52,
    // and spending 60 after that fails.
    ReadResult<void> spend(std::uint64_t bytes, std::uint64_t cost_per_byte = geist_cost::READ_BYTE) {
        if (bytes > left_) {
            return std::unexpected(
                IoError{quarn::IoErrorKind::InvalidData, "geist tables overlap: their data would be read again"});
        }
        left_ -= bytes;
        return work_.spend_work(geist_cost::READ + bytes * cost_per_byte);
    }

    // A copy of the records, held in the load's memory until the body is read.
    template <class Record>
    ReadResult<std::vector<Record>> read_array(ByteCursor& cursor, std::uint64_t count) {
        // The check uses division, so count * sizeof(Record) cannot overflow. Too many records
        // leave the cursor at the end with an end-of-data error. The memory is held in the sink
        // before the copy is made.
        if (count > cursor.remaining() / sizeof(Record)) {
            (void)cursor.seek(quarn::SeekFrom::End, 0);
            return std::unexpected(IoError::unexpected_eof());
        }
        if (auto paid = spend(count * sizeof(Record)); !paid) return std::unexpected(paid.error());
        if (auto held = keys_.hold(count * sizeof(Record)); !held) return std::unexpected(held.error());
        auto records = cursor.read_array<Record>(count);
        if (!records) return std::unexpected(records.error());
        return records;
    }

    ReadResult<std::span<const std::uint8_t>> read_view(ByteCursor& cursor, std::uint64_t size) {
        // The bytes are read before they are paid for, so a view past the data fails as end of
        // data rather than as overlap.
        auto bytes = cursor.read_view(size);
        if (!bytes) return std::unexpected(bytes.error());
        if (auto paid = spend(size); !paid) return std::unexpected(paid.error());
        return bytes;
    }

    template <class Record>
    ReadResult<Record> read_record(ByteCursor& cursor) {
        auto record = quarn::read_record<Record>(cursor);
        if (!record) return std::unexpected(record.error());
        if (auto paid = spend(sizeof(Record)); !paid) return std::unexpected(paid.error());
        return *record;
    }

private:
    std::uint64_t left_;
    GeistBudget& work_;
    KeySink& keys_;
};

// One value of the packed encodings from bytes of its size.
GeistValue decode_packed_value(const std::uint8_t* bytes, ValueType type) {
    // The floats are copied from the bytes rather than cast, since the packed values need not be
    // aligned.
    float f[3] = {};
    switch (type) {
        case VECTOR3: std::memcpy(f, bytes, 12); return quarn::Vector3{f[0], f[1], f[2]};
        case FLOAT: std::memcpy(f, bytes, 4); return f[0];
        case ANGLE: std::memcpy(f, bytes, 8); return GeistAngle{f[0], f[1]};
        case QUATERNION: break;
    }
    // Only a quaternion reaches here: its six bytes fill the first bytes of a zeroed 64-bit word,
    // which unpack_quaternion unpacks.
    std::uint64_t packed = 0;
    std::memcpy(&packed, bytes, 6);
    return unpack_quaternion(packed);
}

// A block's animated tracks by value type: a descriptor is a track of each type its flag is 1 for.
struct Block {
    std::array<std::vector<std::uint32_t>, 4> tracks;  // name hashes, by ValueType
};

// Where one segment's records lie: the body's own cursor or a decoded chunk's, at position within
// it. The pointer is valid while that cursor lives.
struct Segment {
    ByteCursor* cursor;
    std::uint64_t position;
};

// Constant keys of one block, all at frame 0; returns its animated tracks.
ReadResult<Block> read_block(ByteCursor& cursor, std::uint64_t start, KeySink& keys, ReadBudget& budget) {
    // The header and both descriptor tables are read first, each at its offset from the block's
    // start, before any values.
    if (auto at = seek_to(cursor, start); !at) return std::unexpected(at.error());
    auto header = budget.read_record<BlockHeader>(cursor);
    if (!header) return std::unexpected(header.error());
    if (auto at = seek_to(cursor, start + header->constant_descriptors); !at) return std::unexpected(at.error());
    auto constants = budget.read_array<TrackDescriptor>(cursor, header->constant_count);
    if (!constants) return std::unexpected(constants.error());
    if (auto at = seek_to(cursor, start + header->animated_descriptors); !at) return std::unexpected(at.error());
    auto animated = budget.read_array<TrackDescriptor>(cursor, header->animated_count);
    if (!animated) return std::unexpected(animated.error());
    // The constant values of each type form one array in descriptor order, with a value for each
    // descriptor whose flag for that type is set. Example: three constant descriptors, two with
    // the quaternion flag, read 12 bytes at constants[QUATERNION].
    if (!constants->empty()) {
        for (ValueType type : {VECTOR3, FLOAT, ANGLE, QUATERNION}) {
            std::uint64_t count = 0;
            for (const TrackDescriptor& descriptor : *constants) count += descriptor.flags[type] != 0;
            if (auto at = seek_to(cursor, start + header->constants[type]); !at) return std::unexpected(at.error());
            auto values = budget.read_view(cursor, count * PACKED_VALUE_SIZE[type]);
            if (!values) return std::unexpected(values.error());
            const std::uint8_t* next = values->data();
            for (const TrackDescriptor& descriptor : *constants) {
                if (descriptor.flags[type] == 0) continue;
                if (auto added = keys.add(0, descriptor.name_hash, decode_packed_value(next, type)); !added) {
                    return std::unexpected(added.error());
                }
                next += PACKED_VALUE_SIZE[type];
            }
        }
    }
    Block block;
    // The hashes are counted first, so their memory is held in the sink before the vector grows to
    // them.
    for (ValueType type : {VECTOR3, FLOAT, ANGLE, QUATERNION}) {
        const auto count = static_cast<std::size_t>(std::ranges::count_if(
            *animated, [type](const TrackDescriptor& descriptor) { return descriptor.flags[type] == 1; }));
        if (auto held = keys.hold(count * sizeof(std::uint32_t)); !held) return std::unexpected(held.error());
        block.tracks[type].reserve(count);
        for (const TrackDescriptor& descriptor : *animated) {
            if (descriptor.flags[type] == 1) block.tracks[type].push_back(descriptor.name_hash);
        }
    }
    return block;
}

// The keys of one segment record over its block's animated tracks.
ReadResult<void> read_segment_record(ByteCursor& cursor, std::uint64_t start, const SegmentRecord& record,
                                     const Block& block, KeySink& keys, ReadBudget& budget) {
    // One mask bit per frame, rounded up to whole bytes: 10 frames give 2 bytes per track.
    const std::uint16_t mask_bytes = static_cast<std::uint16_t>((record.frame_count + 7u) / 8u);
    for (ValueType type : {VECTOR3, FLOAT, ANGLE, QUATERNION}) {
        const std::vector<std::uint32_t>& tracks = block.tracks[type];
        const std::uint64_t value_size = PACKED_VALUE_SIZE[type];
        if (auto at = seek_to(cursor, start + record.key_masks[type]); !at) return std::unexpected(at.error());
        // There is one mask per animated track of this type, in block order. read_key_masks does
        // not take the budget, so the mask bytes are paid for afterwards at the mask rate.
        auto masks = read_key_masks(cursor, tracks.size(), mask_bytes, true);
        if (!masks) return std::unexpected(masks.error());
        if (auto paid = budget.spend(tracks.size() * mask_bytes, geist_cost::MASK_BYTE); !paid) return paid;

        // Every track gets a key at first_frame from its first value, whatever its mask holds.
        if (auto at = seek_to(cursor, start + record.first_values[type]); !at) return std::unexpected(at.error());
        auto first_values = budget.read_view(cursor, tracks.size() * value_size);
        if (!first_values) return std::unexpected(first_values.error());
        for (std::size_t t = 0; t < tracks.size(); ++t) {
            auto value = decode_packed_value(first_values->data() + t * value_size, type);
            if (auto added = keys.add(record.first_frame, tracks[t], value); !added) return added;
        }

        // The key values of all tracks lie back to back from this offset. Each read_view moves the
        // cursor past one track's run, so the next track's run follows.
        if (auto at = seek_to(cursor, start + record.key_values[type]); !at) return std::unexpected(at.error());
        for (std::size_t t = 0; t < tracks.size(); ++t) {
            // The track's values are one run; flags past the segment's frames use up values too.
            auto run = budget.read_view(cursor, masks->count(t) * value_size);
            if (!run) return std::unexpected(run.error());
            const std::uint8_t* next = run->data();
            // Starts as success. After a failed add the callback skips the remaining bits, and the
            // error is returned once the walk ends. Set bit i gives a key at first_frame + i.
            ReadResult<void> added;
            masks->for_each_set(t, record.frame_count, [&](std::uint64_t i) {
                if (!added) return;
                added = keys.add(record.first_frame + static_cast<std::uint32_t>(i), tracks[t],
                                 decode_packed_value(next, type));
                next += value_size;
            });
            if (!added) return added;
        }
    }
    return {};
}

// The chunk segments of the trailer; their decoded chunks go into `chunks` and their bytes into
// the budget.
ReadResult<void> read_trailer(ByteCursor& cursor, std::uint64_t start, const ResourceLocation& location,
                              const AssetTable& assets, std::vector<ByteCursor>& chunks, std::vector<Segment>& segments,
                              KeySink& keys, ReadBudget& budget) {
    // The trailer starts with the name list, whose bytes are stepped over without being paid from
    // the budget.
    if (auto at = seek_to(cursor, start); !at) return std::unexpected(at.error());
    if (auto skipped = skip_trailer_list(cursor); !skipped) return skipped;
    auto chunk_count = cursor.read_u16();
    if (!chunk_count) return std::unexpected(chunk_count.error());
    // Without chunks the trailer adds no segments, and the segment count after the chunk count is
    // not read.
    if (*chunk_count == 0) return {};

    // The key file is found by an id made from the entry's name and locale. It must be a raw file
    // record in the table, else the read fails as Unsupported.
    const auto locale = static_cast<std::uint16_t>(location.locale);
    const std::uint64_t key_file_id =
        name_hash(fmt::format("rs_emb_sfile/geistanim#{}#{}/{}", location.name, locale, locale_text(location.locale)));
    const auto found = assets.find(key_file_id);
    const RawFileRecord* key_file = found == assets.end() ? nullptr : found->second.get<RawFileRecord>();
    if (key_file == nullptr) return std::unexpected(ReadError::Unsupported{});
    // The key file's memory is held and its whole decoding paid for as work before it is read.
    if (auto held = keys.hold(entry_bytes(key_file->location)); !held) return held;
    if (auto paid = budget.work().spend_work(entry_bytes(key_file->location) * geist_cost::DECODED_BYTE); !paid) {
        return paid;
    }
    auto stored = key_file->location.read_data();
    if (!stored) return std::unexpected(stored.error());

    // The segment count follows the chunk count. The chunk records come after it, then the
    // segments' positions, then their chunk indices.
    auto segment_count = cursor.read_u16();
    if (!segment_count) return std::unexpected(segment_count.error());
    auto records = budget.read_array<ChunkRecord>(cursor, *chunk_count);
    if (!records) return std::unexpected(records.error());
    // Chunks lie side by side in the key file: together they are no larger than it.
    ReadBudget key_file_budget(stored->length(), budget.work(), keys);
    // Each chunk's stored bytes are paid from the key file's own allowance, so chunks that overlap
    // in it run out of allowance just as overlapping tables do.
    if (auto held = keys.hold(records->size() * sizeof(ByteCursor)); !held) return held;
    chunks.reserve(records->size());
    for (const ChunkRecord& record : *records) {
        if (auto at = seek_to(*stored, record.offset); !at) return std::unexpected(at.error());
        // Decoded from where they lie in the key file, not copied out first.
        auto bytes = key_file_budget.read_view(*stored, record.stored_size);
        if (!bytes) return std::unexpected(bytes.error());
        if (auto held = keys.hold(record.raw_size); !held) return held;
        if (auto paid = budget.work().spend_work(std::uint64_t{record.raw_size} * geist_cost::DECODED_BYTE); !paid) {
            return paid;
        }
        // Each chunk is held and paid for at its raw size before it is decoded, and decoding is
        // limited by the load's byte limit.
        auto decoded = oodle_decode(*bytes, record.raw_size, MAX_GEIST_LOAD_BYTES);
        if (!decoded) return std::unexpected(decoded.error());
        // The decoded bytes are added to the body's allowance; the segment records and values read
        // from this chunk are paid from them.
        budget.add(decoded->size());
        chunks.emplace_back(std::move(*decoded));
    }
    auto positions = budget.read_array<std::uint16_t>(cursor, *segment_count);
    if (!positions) return std::unexpected(positions.error());
    auto indices = budget.read_array<std::uint16_t>(cursor, *segment_count);
    if (!indices) return std::unexpected(indices.error());
    if (auto held = keys.hold(positions->size() * sizeof(Segment)); !held) return held;
    segments.reserve(segments.size() + positions->size());
    // Segment i lies in chunk indices[i] at positions[i], and an index past the decoded chunks
    // fails the read. The pointers are taken only after every chunk is in place.
    for (std::size_t i = 0; i < positions->size(); ++i) {
        if ((*indices)[i] >= chunks.size()) return std::unexpected(ReadError::Unsupported{});
        segments.push_back({&chunks[(*indices)[i]], (*positions)[i]});
    }
    return {};
}

ReadResult<void> read_packed_keys(KeySink& keys, GeistBudget& work, ByteCursor& cursor, bool with_trailer,
                                  const ResourceLocation& location, const AssetTable& assets) {
    // Offsets in the header count from eight bytes past its start. The allowance is every byte
    // from the header on.
    const std::uint64_t base = cursor.position() + 8;
    ReadBudget budget(cursor.remaining(), work, keys);
    auto header = budget.read_record<PackedHeader>(cursor);
    if (!header) return std::unexpected(header.error());
    // The sink is started with the frame count and rate before any key is added.
    if (auto started = keys.start(header->frame_count, header->frame_rate); !started) return started;

    if (auto at = seek_to(cursor, base + header->block_table); !at) return std::unexpected(at.error());
    auto block_offsets = budget.read_array<std::uint32_t>(cursor, header->block_count);
    if (!block_offsets) return std::unexpected(block_offsets.error());
    // Blocks are read in table order, adding their constant keys. They must be read before the
    // segments, as record i of a segment uses block i's tracks.
    std::vector<Block> blocks;
    if (auto held = keys.hold(block_offsets->size() * sizeof(Block)); !held) return held;
    blocks.reserve(block_offsets->size());
    for (std::uint32_t offset : *block_offsets) {
        auto block = read_block(cursor, base + offset, keys, budget);
        if (!block) return std::unexpected(block.error());
        blocks.push_back(std::move(*block));
    }

    if (auto at = seek_to(cursor, base + header->segment_table); !at) return std::unexpected(at.error());
    auto segment_offsets = budget.read_array<std::uint32_t>(cursor, header->segment_count);
    if (!segment_offsets) return std::unexpected(segment_offsets.error());
    std::vector<Segment> segments;
    if (auto held = keys.hold(segment_offsets->size() * sizeof(Segment)); !held) return held;
    segments.reserve(segment_offsets->size());
    // Segments in the body point at its own cursor; read_trailer appends the ones kept in chunks.
    for (std::uint32_t offset : *segment_offsets) segments.push_back({&cursor, base + offset});

    // chunks lives until every segment is read, since the chunk segments point into it.
    std::vector<ByteCursor> chunks;
    if (with_trailer) {
        auto trailer =
            read_trailer(cursor, base + header->trailer_offset, location, assets, chunks, segments, keys, budget);
        if (!trailer) return trailer;
    }

    for (const Segment& segment : segments) {
        if (auto at = seek_to(*segment.cursor, segment.position); !at) return std::unexpected(at.error());
        // A segment is an array of one record per block. It is copied whole first because reading
        // each record's values moves the cursor. Record i starts at position + 48 i, the start its
        // offsets count from.
        auto records = budget.read_array<SegmentRecord>(*segment.cursor, blocks.size());
        if (!records) return std::unexpected(records.error());
        for (std::size_t i = 0; i < records->size(); ++i) {
            const std::uint64_t start = segment.position + i * sizeof(SegmentRecord);
            auto read = read_segment_record(*segment.cursor, start, (*records)[i], blocks[i], keys, budget);
            if (!read) return read;
        }
    }
    return {};
}

ReadResult<void> read_plain_keys(KeySink& keys, ByteCursor& cursor) {
    // The body opens with a track count, a name, and the count again; the two counts must agree.
    auto count = cursor.read_u32();
    if (!count) return std::unexpected(count.error());
    if (auto name = quarn::read_sized_text_view(cursor); !name) return std::unexpected(name.error());
    auto repeated = cursor.read_u32();
    if (!repeated) return std::unexpected(repeated.error());
    if (*repeated != *count) return std::unexpected(ReadError::Unsupported{});
    std::vector<PlainTrack> tracks;
    // A track takes at least 12 bytes.
    const std::uint64_t possible = std::min<std::uint64_t>(*count, cursor.remaining() / 12);
    // Example: a count of a million with 120 bytes left reserves room for only 10 tracks, and the
    // loop below then fails at the data's end.
    if (auto held = keys.hold(possible * sizeof(PlainTrack)); !held) return held;
    tracks.reserve(possible);
    for (std::uint32_t i = 0; i < *count; ++i) {
        if (auto name = quarn::read_sized_text_view(cursor); !name) return std::unexpected(name.error());
        auto track = read_record<PlainTrack>(cursor);
        if (!track) return std::unexpected(track.error());
        tracks.push_back(*track);
    }
    // The values are word_count four-byte words, viewed whole before the frame count and rate that
    // follow them.
    auto word_count = cursor.read_u32();
    if (!word_count) return std::unexpected(word_count.error());
    auto words = cursor.read_view(std::uint64_t{*word_count} * 4);
    if (!words) return std::unexpected(words.error());
    auto frames = read_record<PlainFrames>(cursor);
    if (!frames) return std::unexpected(frames.error());
    const auto [frame_count, frame_rate] = *frames;
    if (auto started = keys.start(frame_count, frame_rate); !started) return started;

    // Values run frame by frame; each frame holds every track's value in table order, at 4 bytes
    // per float. Example: a float track and a quaternion track take 20 bytes per frame. Words left
    // over are not read, and too few fail as end of data. A type code outside 1 to 4 fails as
    // Unsupported.
    if (frame_count > 0 && !tracks.empty()) {
        std::span<const std::uint8_t> data = *words;
        for (std::uint32_t frame = 0; frame < frame_count; ++frame) {
            for (const PlainTrack& track : tracks) {
                if (track.type_code < 1 || track.type_code > 4) return std::unexpected(ReadError::Unsupported{});
                // Float, Angle, Vector3 and Quaternion hold 1 to 4 plain floats.
                std::array<float, 4> v{};
                const std::size_t size = 4u * track.type_code;
                if (data.size() < size) return std::unexpected(IoError::unexpected_eof());
                std::memcpy(v.data(), data.data(), size);
                data = data.subspan(size);
                GeistValue value = track.type_code == 1   ? GeistValue{v[0]}
                                   : track.type_code == 2 ? GeistValue{GeistAngle{v[0], v[1]}}
                                   : track.type_code == 3 ? GeistValue{quarn::Vector3{v[0], v[1], v[2]}}
                                                          : GeistValue{quarn::Quaternion{v[0], v[1], v[2], v[3]}};
                if (auto added = keys.add(frame, track.name_hash, value); !added) return added;
            }
        }
    }
    // The plain body ends with the same name list as a packed trailer.
    return skip_trailer_list(cursor);
}

// What reading a skeleton entry may hold at once: its stored and decoded bytes, the tables of at
// most 65528 bones and the bones made from them, their names as read and lower-cased (which may
// reserve three times their bytes).
std::uint64_t skeleton_read_bytes(const ResourceLocation& location) {
    constexpr std::uint64_t MOST_BONES = 65536;
    constexpr std::uint64_t BONE_READ = sizeof(quarn::Quaternion) + 2 * sizeof(quarn::Vector3) + sizeof(std::int16_t) +
                                        sizeof(quarn::Bone) + 2 * geist_memory::heap_block(0);
    // Example: 1000 entry bytes with a raw size of 4000 count 1000 + 4 × 1000 = 5000 bytes plus
    // the fixed bone tables. The raw size counts only up to the entry's bytes.
    return entry_bytes(location) + 4 * std::min(location.raw_size, entry_bytes(location)) + MOST_BONES * BONE_READ;
}

// The id of the model's skeleton, whose name its data starts with. The data is read whole and let
// go before the skeleton is read.
ReadResult<std::uint64_t> skeleton_id(const ModelRecord& model, std::uint64_t held) {
    // The whole data must fit beside what is already held before it is read.
    if (auto fits = fit_load_memory(held, entry_bytes(model.location)); !fits) return std::unexpected(fits.error());
    auto data = model.location.read_data();
    if (!data) return std::unexpected(data.error());
    auto name = quarn::read_sized_text_view(*data);
    if (!name) return std::unexpected(name.error());
    return name_hash(*name);
}

// The model's skeleton: a base model's names it first; other models have none. Reading it is paid
// for from `budget`.
ReadResult<quarn::Skeleton> model_skeleton(const ModelRecord& model, const AssetTable& assets, GeistBudget& budget,
                                           std::uint64_t held) {
    // Only a base model names a skeleton; any other model gets an empty one and nothing is read.
    if (model.resource_kind != ModelResourceKind::BaseModel) return quarn::Skeleton{};
    auto id = skeleton_id(model, held);
    if (!id) return std::unexpected(id.error());
    const auto found = assets.find(*id);
    const SkeletonRecord* skeleton = found == assets.end() ? nullptr : found->second.get<SkeletonRecord>();
    if (skeleton == nullptr) return std::unexpected(ReadError::Unsupported{});
    // The skeleton must be a skeleton record in the table. Its read must fit the load's memory,
    // and its decoding is paid for as work before loading.
    if (auto fits = fit_load_memory(held, skeleton_read_bytes(skeleton->location)); !fits) {
        return std::unexpected(fits.error());
    }
    if (auto spent = budget.spend_work(entry_bytes(skeleton->location) * geist_cost::DECODED_BYTE); !spent) {
        return std::unexpected(spent.error());
    }
    auto loaded = load_skeleton(skeleton->location);
    if (!loaded) return std::unexpected(loaded.error());
    return std::move(loaded->skeleton);
}

}  // namespace

ReadResult<GeistFrames> read_geist_frames(ByteCursor& cursor, bool packed) {
    if (packed) {
        // Packed: only the header's counts are read, and the cursor is left just past the header.
        auto header = read_record<PackedHeader>(cursor);
        if (!header) return std::unexpected(header.error());
        return GeistFrames{header->frame_count, header->frame_rate};
    }
    // The repeated track count numbers the tracks; each step over one reads a length word, so a
    // huge count ends at the end of the data.
    if (auto moved = quarn::skip(cursor, sizeof(std::uint32_t)); !moved) return std::unexpected(moved.error());
    if (auto moved = quarn::skip_sized_string(cursor); !moved) return std::unexpected(moved.error());
    // This is the repeated count: each track is a sized string followed by an 8-byte track record.
    auto count = cursor.read_u32();
    if (!count) return std::unexpected(count.error());
    for (std::uint32_t i = 0; i < *count; ++i) {
        if (auto moved = quarn::skip_sized_string(cursor); !moved) return std::unexpected(moved.error());
        if (auto moved = quarn::skip(cursor, sizeof(PlainTrack)); !moved) return std::unexpected(moved.error());
    }
    auto word_count = cursor.read_u32();
    if (!word_count) return std::unexpected(word_count.error());
    if (auto moved = quarn::skip(cursor, std::int64_t{*word_count} * 4); !moved) return std::unexpected(moved.error());
    auto frames = read_record<PlainFrames>(cursor);
    if (!frames) return std::unexpected(frames.error());
    // The plain 32-bit counts are narrowed to the 16 bits GeistFrames keeps; the cursor ends just
    // past them.
    return GeistFrames{static_cast<std::uint16_t>(frames->frame_count), static_cast<std::uint16_t>(frames->frame_rate)};
}

ReadResult<GeistFrames> step_over_plain_body(ByteCursor& cursor) {
    // Steps over a whole plain body, name list included, so the cursor lands just after it.
    auto frames = read_geist_frames(cursor, false);
    if (!frames) return frames;
    if (auto skipped = skip_trailer_list(cursor); !skipped) return std::unexpected(skipped.error());
    return frames;
}

std::string geist_identity_name(std::string_view model_name) {
    // The kinds are tried in this order, and the first one whose name plus a slash appears
    // anywhere in the model's name wins. Example: a model named a/dog/b gives
    // geist/identity/dog.identity$md6model=a/dog/b. A name with none of them takes the standard
    // identity.
    for (std::string_view kind : {"dog", "nephilim", "priest_antonio"}) {
        if (model_name.find(fmt::format("{}/", kind)) != std::string_view::npos) {
            return fmt::format("geist/identity/{}.identity$md6model={}", kind, model_name);
        }
    }
    return fmt::format("geist/identity/standard.identity$md6model={}", model_name);
}

ReadResult<GeistCharacter> read_geist_character(const AssetTable& assets, std::uint64_t model_id, GeistBudget& budget,
                                                std::uint64_t bytes_held_beside) {
    // The model must be a model record. Its identity graph is a raw file, found by an id made from
    // the identity name.
    const auto model_entry = assets.find(model_id);
    const ModelRecord* model = model_entry == assets.end() ? nullptr : model_entry->second.get<ModelRecord>();
    if (model == nullptr) return std::unexpected(ReadError::Unsupported{});
    const std::uint64_t identity_id =
        name_hash(fmt::format("geistidentity/{}/None", geist_identity_name(model->location.name)));
    const auto identity_entry = assets.find(identity_id);
    const RawFileRecord* identity =
        identity_entry == assets.end() ? nullptr : identity_entry->second.get<RawFileRecord>();
    // The model is read for its skeleton's name. The graph will be loaded at least once: a graph
    // too large for that is refused before it is read.
    const std::uint64_t identity_bytes = identity == nullptr ? 0 : entry_bytes(identity->location);
    // Reading the model and the graph is paid for as work up front. check_work then only asks that
    // the graph's later load can still be paid for, without spending it.
    if (auto spent = budget.spend_work((entry_bytes(model->location) + identity_bytes) * geist_cost::DECODED_BYTE);
        !spent) {
        return std::unexpected(spent.error());
    }
    if (auto fits = budget.check_work(identity_bytes * geist_cost::GRAPH_BYTE); !fits) {
        return std::unexpected(fits.error());
    }
    // The skeleton is read before a missing identity is reported as Unsupported.
    auto skeleton = model_skeleton(*model, assets, budget, bytes_held_beside);
    if (!skeleton) return std::unexpected(skeleton.error());
    if (identity == nullptr) return std::unexpected(ReadError::Unsupported{});
    GeistCharacter character{std::move(skeleton->bones), {}};
    // The graph must fit beside what is already held, which now includes the bones.
    if (auto fits = fit_load_memory(bytes_held_beside + character.held_bytes(), identity_bytes); !fits) {
        return std::unexpected(fits.error());
    }
    auto graph = identity->location.read_data();
    if (!graph) return std::unexpected(graph.error());
    character.identity = std::move(*graph);
    return character;
}

std::uint64_t GeistCharacter::held_bytes() const {
    std::uint64_t bytes = identity.length() + bones.capacity() * sizeof(quarn::Bone);
    for (const quarn::Bone& bone : bones) bytes += bone.name ? geist_memory::text(bone.name->capacity()) : 0;
    return bytes;
}

ReadResult<GeistEmulator> load_geist_graph(GeistCharacter& character, GeistBudget& budget,
                                           std::uint64_t bytes_held_beside) {
    // Each call pays the graph's cost again, so every animation loaded with this character pays
    // for its own graph load.
    if (auto spent = budget.spend_work(character.identity.length() * geist_cost::GRAPH_BYTE); !spent) {
        return std::unexpected(spent.error());
    }
    const std::uint64_t bone_maps = GeistEmulator::skeleton_map_bytes(character.bones);
    if (auto fits = fit_load_memory(bytes_held_beside, bone_maps); !fits) return std::unexpected(fits.error());
    GeistEmulator emulator;
    emulator.set_skeleton(character.bones);
    // The identity cursor is rewound, since the graph may have been loaded from it before.
    if (auto at = seek_to(character.identity, 0); !at) return std::unexpected(at.error());
    const std::uint64_t held = bytes_held_beside + bone_maps;
    // The graph may use the load's byte limit less what is held beside it and the bone maps.
    // Running out of memory is reported as the load's memory refusal.
    if (auto loaded = emulator.load_graph(character.identity, MAX_GEIST_LOAD_BYTES - held); !loaded) {
        if (loaded.error().kind == quarn::IoErrorKind::OutOfMemory) return std::unexpected(geist_memory_refusal());
        return std::unexpected(loaded.error());
    }
    return emulator;
}

ReadResult<GeistEmulator> load_geist_animation(const ResourceLocation& location, const AssetTable& assets,
                                               ByteCursor& cursor, GeistBody body, GeistCharacter& character,
                                               GeistBudget& budget, std::optional<GeistEmulator> previous) {
    // The previous emulator is still alive while the new graph loads, so its bytes count as held.
    const std::uint64_t previous_bytes = previous ? previous->held_bytes() : 0;
    auto emulator = load_geist_graph(character, budget, body.bytes_held_beside + previous_bytes);
    if (!emulator) return std::unexpected(emulator.error());
    if (previous) {
        emulator->take_state_from(std::move(*previous));
        previous.reset();  // what it kept of its own graph
    }

    // Keys go through a sink over the new emulator, paid for from the same budget.
    KeySink keys(*emulator, budget, body.runs, body.bytes_held_beside);
    auto read = body.packed ? read_packed_keys(keys, budget, cursor, body.with_trailer, location, assets)
                            : read_plain_keys(keys, cursor);
    if (!read) return std::unexpected(read.error());
    keys.release_held();  // the chunks and tables went with the reading
    // The interpolated size is checked before interpolate_keys runs, so an animation that is too
    // large fails without being built.
    if (auto bounded = keys.check_interpolated_size(); !bounded) return std::unexpected(bounded.error());
    emulator->interpolate_keys();
    return emulator;
}

}  // namespace ombrel
