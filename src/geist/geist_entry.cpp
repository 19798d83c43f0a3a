#include "src/geist/geist_entry.hpp"

#include <map>
#include <utility>

#include "quarn-utils/cursor_steps.hpp"
#include "quarn-utils/paths.hpp"
#include "src/geist/geist_asset.hpp"
#include "src/geist/geist_memory.hpp"
#include "src/geist/geist_reference_models.hpp"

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

// A motion's name becomes its file name: one longer than a whole name a file name can be made from
// is refused before it is copied, whatever part of it the file name would keep.
constexpr std::string_view LONG_NAME_BOUND = "a motion name of more than 1,020 bytes";
static_assert(quarn::MAX_FILE_NAME_SOURCE_BYTES == 1020);

// The name of the motion whose body starts at `body`; the cursor is left where it was.
ReadResult<std::string> motion_name(ByteCursor& data, std::uint64_t body) {
    const auto back = data.position();
    if (auto at = quarn::seek_to(data, body + MOTION_NAME_AT); !at) return std::unexpected(at.error());
    auto length = data.read_u32();
    if (!length) return std::unexpected(length.error());
    if (*length > quarn::MAX_FILE_NAME_SOURCE_BYTES) return std::unexpected(ReadError::Unsupported{LONG_NAME_BOUND});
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

// The model whose character the head's signature words name.
ReadResult<std::uint64_t> character_model(const GeistHead& head) {
    const GeistSignature signature = head.signature();
    const auto model = geist_reference_model(signature.first, signature.second);
    if (!model) return std::unexpected(ReadError::Unsupported{});
    return *model;
}

// What a motion holds once run: its place in the list of motions (which may grow to three times
// them while it is moved), its name, and its animation's curves with their names and keys.
std::uint64_t motion_bytes(const GeistMotion& motion) {
    std::uint64_t bytes = 3 * sizeof(GeistMotion) + geist_memory::text(motion.name.capacity()) +
                          motion.animation.curves.capacity() * sizeof(quarn::AnimationCurve);
    for (const quarn::AnimationCurve& curve : motion.animation.curves) {
        bytes += geist_memory::text(curve.name().capacity()) + curve.key_count() * geist_memory::RECORDED_KEY;
    }
    return bytes;
}

}  // namespace

ReadResult<GeistHead> read_geist_head(ByteCursor& data, bool is_motion) {
    if (!is_motion) {
        if (auto moved = quarn::skip(data, GEISTANIM_PREFIX_SIZE); !moved) return std::unexpected(moved.error());
    }
    return quarn::read_record<GeistHead>(data);
}

ReadResult<GeistEmulator> load_geistanim(const ResourceLocation& location, const AssetTable& assets) {
    if (auto fits = fit_load_memory(0, entry_bytes(location)); !fits) return std::unexpected(fits.error());
    auto data = location.read_data();
    if (!data) return std::unexpected(data.error());
    auto head = read_geist_head(*data, false);
    if (!head) return std::unexpected(head.error());
    auto model = character_model(*head);
    if (!model) return std::unexpected(model.error());
    GeistBudget budget;
    auto character = read_geist_character(assets, *model, budget, data->length());
    if (!character) return std::unexpected(character.error());
    return load_geist_animation(
        location, assets, *data,
        {.packed = head->packed(), .with_trailer = true, .bytes_held_beside = data->length() + character->held_bytes()},
        *character, budget);
}

GeistMotionReader::GeistMotionReader(const ResourceLocation& location, const AssetTable& assets, ByteCursor data)
    : location_(location), assets_(assets), data_(std::move(data)) {}

ReadResult<std::optional<GeistMotion>> GeistMotionReader::next() {
    if (!motions_) {
        motions_.emplace();
        if (auto read = read_whole_entry(); !read) {
            motions_->clear();
            failure_ = std::move(read.error());
        }
    }
    if (failure_) return std::unexpected(*failure_);
    if (handed_out_ == motions_->size()) return std::nullopt;
    return std::move((*motions_)[handed_out_++]);
}

// The runs of the base motion and of the records are paid before their keys are read, so the
// work the entry may spend is known by then; the records are found behind the base motion, so
// it is loaded first, but run only once theirs are paid.
ReadResult<void> GeistMotionReader::read_whole_entry() {
    if (auto paid = pay_base_run(); !paid) return paid;
    auto base = load_base();
    if (!base) return std::unexpected(base.error());
    if (auto paid = pay_record_runs(base->emulator); !paid) return paid;
    run(std::move(*base));
    auto count = data_.read_u32();
    if (!count) return std::unexpected(count.error());
    if (auto moved = quarn::skip(data_, MOTION_LIST_ENTRY_SIZE * *count); !moved) {
        return std::unexpected(moved.error());
    }
    for (std::uint32_t r = 0; r < *count; ++r) {
        auto record = load_record();
        if (!record) return std::unexpected(record.error());
        run(std::move(*record));
    }
    return {};
}

void GeistMotionReader::run(Loaded motion) {
    quarn::Animation animation = motion.emulator.run();
    motion.emulator = GeistEmulator();  // its keys need not stay beside the animations
    motions_->push_back({std::move(motion.name), std::move(animation)});
    motions_bytes_ += motion_bytes(motions_->back());
}

std::uint64_t GeistMotionReader::held_bytes() const { return data_.length() + characters_bytes_ + motions_bytes_; }

ReadResult<GeistCharacter*> GeistMotionReader::character(const GeistHead& head, std::uint64_t bytes_beside) {
    auto model = character_model(head);
    if (!model) return std::unexpected(model.error());
    if (auto found = characters_.find(*model); found != characters_.end()) return &found->second;
    auto read = read_geist_character(assets_, *model, budget_, held_bytes() + bytes_beside);
    if (!read) return std::unexpected(read.error());
    characters_bytes_ += read->held_bytes();
    return &characters_.emplace(*model, std::move(*read)).first->second;
}

ReadResult<std::optional<GeistRunCost>> GeistMotionReader::frame_cost(const GeistHead& head,
                                                                      std::uint64_t bytes_beside) {
    auto model = character_model(head);
    if (!model) return std::nullopt;
    if (auto found = frame_costs_.find(*model); found != frame_costs_.end()) return found->second;
    auto character = this->character(head, bytes_beside);
    if (!character) {
        if (names_a_bound(character.error())) return std::unexpected(character.error());
        return std::nullopt;
    }
    auto graph = load_geist_graph(**character, budget_, held_bytes() + bytes_beside);
    if (!graph && names_a_bound(graph.error())) return std::unexpected(graph.error());
    if (!graph) return std::nullopt;
    graph->frame_count = 1;
    return frame_costs_.emplace(*model, geist_run_cost(*graph)).first->second;
}

// The base motion's run, from its frame count at the front of its body; the cursor is left where
// it was. What cannot be read here is left for the loading of the motion to report.
ReadResult<void> GeistMotionReader::pay_base_run() {
    const auto back = data_.position();
    auto head = read_geist_head(data_, true);
    std::optional<GeistFrames> frames;
    if (head) {
        if (auto read = read_geist_frames(data_, head->packed())) frames = *read;
    }
    if (auto at = quarn::seek_to(data_, back); !at) return std::unexpected(at.error());
    if (!frames) return {};
    auto cost = frame_cost(*head, 0);
    if (!cost) return std::unexpected(cost.error());
    if (!*cost) return {};
    return budget_.spend_run({(*cost)->work * frames->frame_count, (*cost)->recorded_keys * frames->frame_count});
}

// Walks the records behind the base motion without loading them: each record's motion runs over
// its plain body's frames with its character's graph, whose cost grows with the frames alone. A
// walk that cannot read on stops there; loading that record fails as it would have. The base
// motion, with the keys its run will record, is held beside the characters and graphs the walk
// reads.
ReadResult<void> GeistMotionReader::pay_record_runs(const GeistEmulator& base) {
    const std::uint64_t base_bytes = base.held_bytes() + base.recorded_key_count() * geist_memory::RECORDED_KEY;
    const auto back = data_.position();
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
        auto cost = frame_cost(*head, base_bytes);
        if (!cost) return std::unexpected(cost.error());
        if (!*cost) break;
        runs += {(*cost)->work * frames->frame_count, (*cost)->recorded_keys * frames->frame_count};
        if (auto fits = budget_.check_run(runs); !fits) return fits;
    }
    if (auto at = quarn::seek_to(data_, back); !at) return std::unexpected(at.error());
    return budget_.spend_run(runs);
}

ReadResult<GeistMotionReader::Loaded> GeistMotionReader::load_base() {
    auto head = read_geist_head(data_, true);
    if (!head) return std::unexpected(head.error());
    auto name = motion_name(data_, data_.position());
    if (!name) return std::unexpected(name.error());
    auto character = this->character(*head, 0);
    if (!character) return std::unexpected(character.error());
    // Runs are paid for before the keys are read.
    auto motion = load_geist_animation(location_, assets_, data_,
                                       {.packed = head->packed(),
                                        .runs = false,
                                        .bytes_held_beside = held_bytes() + geist_memory::text(name->capacity())},
                                       **character, budget_);
    if (!motion) return std::unexpected(motion.error());
    return Loaded{std::move(*name), std::move(*motion)};
}

// The record's packed body is loaded first; the plain body behind it starts from its state. That
// body is read in the same buffer where a copy of the buffer's tail would start: the plain loader
// reads only forward of where it starts, so both read the same bytes.
ReadResult<GeistMotionReader::Loaded> GeistMotionReader::load_record() {
    auto head = quarn::read_record<GeistHead>(data_);
    if (!head) return std::unexpected(head.error());
    if (!head->packed()) return std::unexpected(ReadError::Unsupported{});
    const std::uint64_t packed_body = data_.position();
    auto plain_body = plain_body_of_record(data_);
    if (!plain_body) return std::unexpected(plain_body.error());
    if (auto at = quarn::seek_to(data_, packed_body); !at) return std::unexpected(at.error());
    auto character = this->character(*head, 0);
    if (!character) return std::unexpected(character.error());
    // The packed body is not run itself: its state is where the record's motion starts.
    auto start =
        load_geist_animation(location_, assets_, data_,
                             {.packed = true, .runs = false, .bytes_held_beside = held_bytes()}, **character, budget_);
    if (!start) return std::unexpected(start.error());

    auto name = motion_name(data_, *plain_body);
    if (!name) return std::unexpected(name.error());
    if (auto at = quarn::seek_to(data_, *plain_body); !at) return std::unexpected(at.error());
    auto motion = load_geist_animation(
        location_, assets_, data_,
        {.packed = false, .runs = false, .bytes_held_beside = held_bytes() + geist_memory::text(name->capacity())},
        **character, budget_, std::move(*start));
    if (!motion) return std::unexpected(motion.error());
    return Loaded{std::move(*name), std::move(*motion)};
}

}  // namespace ombrel
