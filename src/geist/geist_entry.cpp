#include "src/geist/geist_entry.hpp"

#include <map>
#include <utility>

#include "quarn-utils/cursor_steps.hpp"
#include "src/geist/geist_asset.hpp"

namespace ombrel {

namespace {

using quarn::ByteCursor;

constexpr std::int64_t GEISTANIM_PREFIX_SIZE = 72;
constexpr std::int64_t MOTION_LIST_ENTRY_SIZE = 28;
// A motion's name: the sized string behind the first word of its body.
constexpr std::uint64_t MOTION_NAME_AT = 4;
// A packed body keeps at 4 the size of what follows its first 8 bytes.
constexpr std::uint64_t PACKED_SIZE_AT = 4;
constexpr std::uint64_t PACKED_SIZE_COUNTS_FROM = 8;

// The name of the motion whose body starts at `body`; the cursor is left where it was.
ReadResult<std::string> motion_name(ByteCursor& data, std::uint64_t body) {
    const auto back = data.position();
    if (auto at = quarn::seek_to(data, body + MOTION_NAME_AT); !at) return std::unexpected(at.error());
    auto name = data.read_sized_string();
    if (!name) return std::unexpected(name.error());
    if (auto at = quarn::seek_to(data, back); !at) return std::unexpected(at.error());
    return std::move(*name);
}

// Where the plain body of the record whose packed body is at the cursor starts; the cursor is
// left there.
ReadResult<std::uint64_t> plain_body_of_record(ByteCursor& data) {
    const std::uint64_t packed_body = data.position();
    if (auto at = quarn::seek_to(data, packed_body + PACKED_SIZE_AT); !at) return std::unexpected(at.error());
    auto packed_size = data.read_u32();
    if (!packed_size) return std::unexpected(packed_size.error());
    const std::uint64_t plain_body = packed_body + PACKED_SIZE_COUNTS_FROM + *packed_size;
    if (auto at = quarn::seek_to(data, plain_body); !at) return std::unexpected(at.error());
    return plain_body;
}

}  // namespace

ReadResult<GeistHead> read_geist_head(ByteCursor& data, bool is_motion) {
    if (!is_motion) {
        if (auto moved = quarn::skip(data, GEISTANIM_PREFIX_SIZE); !moved) return std::unexpected(moved.error());
    }
    return quarn::read_record<GeistHead>(data);
}

ReadResult<GeistEmulator> load_geistanim(const ResourceLocation& location, const AssetTable& assets) {
    auto data = location.read_data();
    if (!data) return std::unexpected(data.error());
    auto head = read_geist_head(*data, false);
    if (!head) return std::unexpected(head.error());
    GeistBudget budget;
    return load_geist_animation(location, assets, *data, {.packed = head->packed(), .with_trailer = true},
                                head->signature_a, head->signature_b, budget);
}

GeistMotionReader::GeistMotionReader(const ResourceLocation& location, const AssetTable& assets, ByteCursor data)
    : location_(location), assets_(assets), data_(std::move(data)) {}

ReadResult<std::optional<GeistMotion>> GeistMotionReader::next() {
    if (!base_read_) {
        base_read_ = true;
        auto base = read_base();
        if (!base) return std::unexpected(base.error());
        if (auto fits = check_record_runs(); !fits) return std::unexpected(fits.error());
        return std::move(*base);
    }
    if (!records_left_) {
        auto count = data_.read_u32();
        if (!count) return std::unexpected(count.error());
        if (auto moved = quarn::skip(data_, MOTION_LIST_ENTRY_SIZE * *count); !moved) {
            return std::unexpected(moved.error());
        }
        records_left_ = *count;
    }
    if (*records_left_ == 0) return std::nullopt;
    --*records_left_;
    auto motion = read_record();
    if (!motion) return std::unexpected(motion.error());
    return std::move(*motion);
}

ReadResult<GeistMotion> GeistMotionReader::read_base() {
    auto head = read_geist_head(data_, true);
    if (!head) return std::unexpected(head.error());
    auto name = motion_name(data_, data_.position());
    if (!name) return std::unexpected(name.error());
    auto motion = load_geist_animation(location_, assets_, data_, {.packed = head->packed()}, head->signature_a,
                                       head->signature_b, budget_);
    if (!motion) return std::unexpected(motion.error());
    return GeistMotion{std::move(*name), std::move(*motion)};
}

// Walks the records behind the base motion without loading them: each record's motion runs over
// its plain body's frames with its character's graph, whose cost grows with the frames alone. A
// walk that cannot read on stops there; reading that record later fails as it would have.
ReadResult<void> GeistMotionReader::check_record_runs() {
    const auto back = data_.position();
    std::map<std::pair<std::uint32_t, std::uint32_t>, GeistRunCost> frame_costs;  // by signature words
    GeistRunCost runs;
    auto count = data_.read_u32();
    const bool listed = count && quarn::skip(data_, MOTION_LIST_ENTRY_SIZE * *count).has_value();
    for (std::uint32_t r = 0; listed && r < *count; ++r) {
        auto head = quarn::read_record<GeistHead>(data_);
        if (!head) break;
        auto body = plain_body_of_record(data_);
        if (!body) break;
        auto frames = step_over_plain_body(data_);
        if (!frames) break;
        const std::pair<std::uint32_t, std::uint32_t> signature(std::uint32_t{head->signature_a},
                                                                std::uint32_t{head->signature_b});
        auto frame_cost = frame_costs.find(signature);
        if (frame_cost == frame_costs.end()) {
            auto graph = load_geist_graph(assets_, signature.first, signature.second, budget_);
            if (!graph && names_a_bound(graph.error())) return std::unexpected(graph.error());
            if (!graph) break;
            graph->frame_count = 1;
            frame_cost = frame_costs.emplace(signature, geist_run_cost(*graph)).first;
        }
        runs += {frame_cost->second.work * frames->frame_count, frame_cost->second.recorded_keys * frames->frame_count};
        if (auto fits = budget_.check_run(runs); !fits) return fits;
    }
    if (auto at = quarn::seek_to(data_, back); !at) return std::unexpected(at.error());
    return {};
}

// The record's packed body is loaded first; the plain body behind it starts from its state. That
// body is read in the same buffer where a copy of the buffer's tail would start: the plain loader
// reads only forward of where it starts, so both read the same bytes.
ReadResult<GeistMotion> GeistMotionReader::read_record() {
    auto head = quarn::read_record<GeistHead>(data_);
    if (!head) return std::unexpected(head.error());
    if (!head->packed()) return std::unexpected(ReadError::Unsupported{});
    const std::uint64_t packed_body = data_.position();
    auto plain_body = plain_body_of_record(data_);
    if (!plain_body) return std::unexpected(plain_body.error());
    if (auto at = quarn::seek_to(data_, packed_body); !at) return std::unexpected(at.error());
    // The packed body is not run itself: its state is where the record's motion starts.
    auto start = load_geist_animation(location_, assets_, data_, {.packed = true, .runs = false}, head->signature_a,
                                      head->signature_b, budget_);
    if (!start) return std::unexpected(start.error());

    auto name = motion_name(data_, *plain_body);
    if (!name) return std::unexpected(name.error());
    if (auto at = quarn::seek_to(data_, *plain_body); !at) return std::unexpected(at.error());
    auto motion = load_geist_animation(location_, assets_, data_, {.packed = false}, head->signature_a,
                                       head->signature_b, budget_, std::move(*start));
    if (!motion) return std::unexpected(motion.error());
    return GeistMotion{std::move(*name), std::move(*motion)};
}

}  // namespace ombrel
