#include "src/geist/geist_key_sink.hpp"

#include "quarn-animation/animation.hpp"

namespace ombrel {

namespace {

constexpr std::uint32_t MAX_FRAME_COUNT = 65535;
// A key in a frame list; in interpolation's copy, with its frame and place and, at most, a group
// of its own with the group's bookkeeping; as the run records it, at most (the animation writer
// frees it as it builds the file's 18 or fewer bytes from it, and the export drops the loader's
// keys first).
constexpr std::uint64_t HELD_KEY_BYTES = sizeof(GeistKey);
constexpr std::uint64_t GROUPED_KEY_BYTES = HELD_KEY_BYTES + 8 + 24;
constexpr std::uint64_t RECORDED_KEY_BYTES = sizeof(quarn::AnimationKey<quarn::Quaternion>);
static_assert(HELD_KEY_BYTES == 24 && RECORDED_KEY_BYTES == 20);
// A list buffer this large comes fresh from the system rather than from memory freed before.
constexpr std::uint64_t FRESH_BUFFER_BYTES = 128 << 10;

}  // namespace

KeySink::KeySink(GeistEmulator& emulator, GeistBudget& budget, bool runs, std::uint64_t recorded_beside,
                 std::uint64_t bytes_beside)
    // At most the 10 Mi keys an entry may record: the product stays far below 2^64.
    : emulator_(emulator),
      budget_(budget),
      runs_(runs),
      beside_bytes_(recorded_beside * RECORDED_KEY_BYTES + bytes_beside) {
    for (const auto& [frame, list] : emulator.keys) {
        read_ += list.size();
        capacity_ += list.capacity();
    }
}

ReadResult<void> KeySink::start(std::uint32_t frame_count, std::uint32_t frame_rate) {
    if (frame_count > MAX_FRAME_COUNT) {
        return std::unexpected(ReadError::Unsupported{"a geist animation of more than 65535 frames"});
    }
    emulator_.frame_count = frame_count;
    emulator_.frame_rate = frame_rate;
    recorded_ = emulator_.recorded_key_count();
    if (!fits(0)) return std::unexpected(geist_memory_refusal());
    if (runs_) return budget_.spend_run(geist_run_cost(emulator_));
    return {};
}

ReadResult<void> KeySink::hold(std::uint64_t bytes) {
    if (bytes > MAX_GEIST_LOAD_BYTES) return std::unexpected(geist_memory_refusal());
    held_bytes_ += bytes;
    if (!fits(0)) return std::unexpected(geist_memory_refusal());
    return {};
}

ReadResult<void> KeySink::add(std::uint32_t frame, std::uint32_t name_hash, GeistValue value) {
    if (frame > emulator_.frame_count) return std::unexpected(ReadError::Unsupported{});
    std::vector<GeistKey>& list = emulator_.keys[frame];
    // A frame needs one key a graph variable at most: keys piled beyond that, or of names the
    // graph lacks, earn nothing.
    if (list.size() < emulator_.variable_by_hash.size() && emulator_.keyed_variable(name_hash)) budget_.keep_keys(1);
    if (auto spent = budget_.spend_work(geist_cost::READ_KEY); !spent) return spent;
    ++read_;
    if (list.size() == list.capacity()) {
        const std::uint64_t old_capacity = list.capacity();
        const std::uint64_t growth = list.size() / 4 + 1;
        capacity_ += growth;
        if (!fits(old_capacity * HELD_KEY_BYTES)) return std::unexpected(geist_memory_refusal());
        if (const std::uint64_t bytes = (list.size() + growth) * HELD_KEY_BYTES; bytes > FRESH_BUFFER_BYTES) {
            if (auto spent = budget_.spend_work(bytes * geist_cost::FRESH_BYTE); !spent) return spent;
        }
        list.reserve(list.size() + growth);
        capacity_ += list.capacity() - old_capacity - growth;
    } else if (!fits(0)) {
        return std::unexpected(geist_memory_refusal());
    }
    list.push_back({name_hash, value});
    return {};
}

ReadResult<void> KeySink::check_interpolated_size() {
    // The count takes less than the copy, which fits (`fits` counts the copy ahead).
    const auto interpolated = emulator_.interpolated_key_count();
    const std::uint64_t held_bytes = beside_bytes_ + interpolated.keys * HELD_KEY_BYTES;
    if (held_bytes + read_ * GROUPED_KEY_BYTES > MAX_GEIST_LOAD_BYTES ||
        held_bytes + recorded_ * RECORDED_KEY_BYTES > MAX_GEIST_LOAD_BYTES) {
        return std::unexpected(geist_memory_refusal());
    }
    budget_.keep_keys(interpolated.made_for_graph);
    return budget_.spend_work(interpolated.keys * geist_cost::HELD_KEY);
}

// Whether the lists with `transient` bytes more fit now, beside the held bytes and the keys held
// beside the load, and whether interpolation's copy of every key read and the keys the run
// records will fit later.
bool KeySink::fits(std::uint64_t transient) const {
    const std::uint64_t lists = beside_bytes_ + capacity_ * HELD_KEY_BYTES;
    return held_bytes_ + lists + transient <= MAX_GEIST_LOAD_BYTES &&
           lists + read_ * GROUPED_KEY_BYTES <= MAX_GEIST_LOAD_BYTES &&
           beside_bytes_ + recorded_ * RECORDED_KEY_BYTES <= MAX_GEIST_LOAD_BYTES;
}

}  // namespace ombrel
