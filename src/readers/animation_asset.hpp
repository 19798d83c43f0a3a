// The animation reader: turns an "anim" resource into an Animation of per-bone curves. The
// resource names its skeleton; its bone index lists, constant values and frame blocks refer to
// that skeleton's bones.
//
// Layout: the skeleton name (u32 length and text), a 242-byte head, S skeleton signatures and S
// 18-byte records of list offsets. Head fields count from two points inside the head (byte 96 for
// the data tables, byte 240 for the lists). The frame blocks are either in the resource itself
// or, compressed, partly in chunks of an embedded Raw File ("rs_emb_sfile", "anim#<name>#<locale>").
// Fields of unknown meaning are stepped over.
//
// unpack_quaternion and read_key_masks serve the geist animation loading too.
#pragma once

#include <bit>
#include <cstdint>
#include <span>
#include <vector>

#include "quarn-animation/animation.hpp"
#include "quarn-utils/byte_cursor.hpp"
#include "src/archive/read_error.hpp"
#include "src/catalogue/asset.hpp"
#include "src/catalogue/catalogue.hpp"
#include "src/readers/read_context.hpp"
#include "src/readers/skeleton_asset.hpp"

namespace ombrel {

#pragma pack(push, 1)
// The head behind the skeleton name, as the reader and the catalogue probe read it. Table offsets
// count from byte 96 of the head (the data base), list offsets from byte 240 (the list base).
struct AnimationHead {
    std::uint8_t reserved[110];
    std::uint16_t flags;  // 0x0001: additive; 0x8000: compressed
    std::uint16_t frame_count;
    std::uint16_t frame_rate;
    std::uint16_t block_count;
    std::uint16_t reserved_word;
    std::uint16_t block_table;         // from the data base
    std::uint16_t constant_tables[3];  // rotations, scales, translations; from the data base
    std::uint8_t reserved_end[112];
    std::uint16_t signature_count;
};
#pragma pack(pop)
static_assert(sizeof(AnimationHead) == 242);

// The Animation of the Animation asset `animation`, decoded for its skeleton (the Skeleton asset
// named in the resource, looked up by the name as stored).
// Errors: those of the entry read, the skeleton name and load_skeleton; Unsupported when the asset
// is not an animation or the skeleton is missing or of another kind; those of decode_animation.
ReadResult<quarn::Animation> read_animation(const ReadContext& context, const Asset& animation);

// A list of bone indices stored as runs: a count T, then run bytes until T entries are reached
// (an 8-bit running total that wraps). A run byte with its high bit set gives that many (low 7
// bits) absent entries, 0xFFFF each; any other run byte c is followed by a base b and gives b, b +
// 1, ..., b + c - 1. The last run may overshoot T. Errors: Io "failed to fill whole buffer".
ReadResult<std::vector<std::uint16_t>> read_index_runs(quarn::ByteCursor& cursor);

// A rotation packed into 48 bits (three u16 words, first word lowest): three components of 15 bits
// scaled to +-1/sqrt(2), bits 15 of the first two words telling which component was left out; that
// one is rebuilt as sqrt(1 - a^2 - b^2 - c^2), NaN when that is negative.
quarn::Quaternion unpack_quaternion(std::uint64_t packed);

// The key masks of `count` tracks, `length` bytes each, read in place: flag i of a track says
// whether its frame i has a key, highest bit of each byte first. With `reverse`, each mask's bytes
// are taken last to first.
class KeyMasks {
public:
    KeyMasks(std::span<const std::uint8_t> bytes, std::uint16_t length, bool reverse)
        : bytes_(bytes), length_(length), reverse_(reverse) {}

    // The flags set in the track's mask, those past any frame count included.
    std::uint64_t count(std::size_t track) const;
    // Calls `visit(i)` for each flag i below `limit` set in the track's mask, in ascending order.
    template <class Visit>
    void for_each_set(std::size_t track, std::uint64_t limit, Visit&& visit) const {
        const std::uint8_t* mask = bytes_.data() + track * length_;
        for (std::uint64_t j = 0; j < length_ && 8 * j < limit; ++j) {
            unsigned byte = reverse_ ? mask[length_ - 1 - j] : mask[j];
            while (byte != 0) {
                const unsigned bit = static_cast<unsigned>(std::countl_zero(static_cast<std::uint8_t>(byte)));
                const std::uint64_t flag = 8 * j + bit;
                if (flag >= limit) break;
                visit(flag);
                byte &= ~(0x80u >> bit);
            }
        }
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::uint16_t length_;
    bool reverse_;
};

// `count` masks of `length` bytes each at the cursor. Errors: Io "failed to fill whole buffer"
// (cursor at the end) when fewer than count x length bytes remain.
ReadResult<KeyMasks> read_key_masks(quarn::ByteCursor& cursor, std::uint64_t count, std::uint16_t length, bool reverse);

// The animation of an "anim" resource whose data is at `data`, positioned right behind the
// skeleton name, decoded for `skeleton`. `animation` names the entry (the embedded Raw File of a
// compressed resource is found by its name and locale in `assets`, held by the caller).
// Entries naming no bone of the skeleton are skipped. Constant curves come first, one key each at
// frame 0, then the animated curves, one per bone and property.
// Errors: Io "failed to fill whole buffer" for data cut short anywhere; Unsupported when no
// signature matches the skeleton's, the Raw File is missing or of another kind, or a block names a
// chunk that does not exist; Decompression for a chunk that does not decode; the Raw File read's.
ReadResult<quarn::Animation> decode_animation(quarn::ByteCursor& data, const LoadedSkeleton& skeleton,
                                              const AnimationRecord& animation, const AssetTable& assets);

}  // namespace ombrel
