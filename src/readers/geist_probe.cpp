#include "src/readers/geist_probe.hpp"

#include "quarn-utils/cursor_steps.hpp"
#include "src/readers/geist_reference_models.hpp"

namespace ombrel {

namespace {

using quarn::ByteCursor;
using quarn::IoResult;

// A "geistanim" starts with a prefix the probe steps over; a "geistmotion" starts with its head.
constexpr std::int64_t ANIM_PREFIX_SIZE = 72;

// The head: a layout flag (0: plain frame table, else packed) and the two signature words.
struct GeistHead {
    std::uint8_t layout_flag = 0;
    std::uint32_t word_a = 0;
    std::uint32_t word_b = 0;
};

// The packed body opens with a 22-byte header: frame count, frame rate, then fields the probe
// does not need but which must be present.
constexpr std::uint64_t PACKED_HEADER_REST = 22 - 2 * sizeof(std::uint16_t);

// The plain body: a track count, a sized string, N entries (a sized string and 8 bytes each),
// M words, then the frame count and the frame rate as u32, of which the low 16 bits count.
constexpr std::int64_t PLAIN_TRACK_COUNT_SIZE = 4;
constexpr std::int64_t PLAIN_ENTRY_TAIL = 8;
constexpr std::int64_t PLAIN_WORD_SIZE = 4;

// A motion's row shows no frames; it always carries one frame at rate 1.
constexpr std::uint16_t MOTION_FRAMES = 1;

struct FrameInfo {
    std::uint16_t frame_count = 0;
    std::uint16_t frame_rate = 0;
};

IoResult<GeistHead> read_head(ByteCursor& cursor) {
    auto layout_flag = cursor.read_u8();
    if (!layout_flag) return std::unexpected(layout_flag.error());
    auto word_a = cursor.read_u32();
    if (!word_a) return std::unexpected(word_a.error());
    auto word_b = cursor.read_u32();
    if (!word_b) return std::unexpected(word_b.error());
    return GeistHead{*layout_flag, *word_a, *word_b};
}

IoResult<FrameInfo> read_packed_frames(ByteCursor& cursor) {
    auto frame_count = cursor.read_u16();
    if (!frame_count) return std::unexpected(frame_count.error());
    auto frame_rate = cursor.read_u16();
    if (!frame_rate) return std::unexpected(frame_rate.error());
    if (auto rest = cursor.read_view(PACKED_HEADER_REST); !rest) return std::unexpected(rest.error());
    return FrameInfo{*frame_count, *frame_rate};
}

IoResult<FrameInfo> read_plain_frames(ByteCursor& cursor) {
    if (auto moved = cursor.skip(PLAIN_TRACK_COUNT_SIZE); !moved) return std::unexpected(moved.error());
    if (auto moved = quarn::skip_sized_string(cursor); !moved) return std::unexpected(moved.error());
    auto entry_count = cursor.read_u32();
    if (!entry_count) return std::unexpected(entry_count.error());
    // Each step reads a length word, so a huge count ends at the end of the data.
    for (std::uint32_t i = 0; i < *entry_count; ++i) {
        if (auto moved = quarn::skip_sized_string(cursor); !moved) return std::unexpected(moved.error());
        if (auto moved = cursor.skip(PLAIN_ENTRY_TAIL); !moved) return std::unexpected(moved.error());
    }
    auto word_count = cursor.read_u32();
    if (!word_count) return std::unexpected(word_count.error());
    if (auto moved = cursor.skip(PLAIN_WORD_SIZE * *word_count); !moved) return std::unexpected(moved.error());
    auto frame_count = cursor.read_u32();
    if (!frame_count) return std::unexpected(frame_count.error());
    auto frame_rate = cursor.read_u32();
    if (!frame_rate) return std::unexpected(frame_rate.error());
    return FrameInfo{static_cast<std::uint16_t>(*frame_count), static_cast<std::uint16_t>(*frame_rate)};
}

}  // namespace

ReadResult<AnimationSetRecord> probe_geist_asset(ResourceLocation location, bool is_motion) {
    auto data = location.read_data();
    if (!data) return std::unexpected(data.error());
    if (!is_motion) {
        if (auto moved = data->skip(ANIM_PREFIX_SIZE); !moved) return std::unexpected(moved.error());
    }
    auto head = read_head(*data);
    if (!head) return std::unexpected(head.error());
    const bool known = geist_reference_model(head->word_a, head->word_b).has_value();

    FrameInfo frames{MOTION_FRAMES, MOTION_FRAMES};
    if (!is_motion) {
        auto body = head->layout_flag != 0 ? read_packed_frames(*data) : read_plain_frames(*data);
        if (!body) return std::unexpected(body.error());
        frames = *body;
    }

    AssetStatus status = known ? AssetStatus::Loaded : AssetStatus::NotSupported;
    if (frames.frame_count == 0) status = AssetStatus::Placeholder;
    return AnimationSetRecord{
        .location = std::move(location),
        .status = status,
        .frame_rate = frames.frame_rate,
        .frame_count = frames.frame_count,
        .is_motion = is_motion,
    };
}

}  // namespace ombrel
