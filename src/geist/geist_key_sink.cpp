#include "src/geist/geist_key_sink.hpp"

#include <algorithm>

#include "src/geist/geist_memory.hpp"

namespace ombrel {

namespace {

using namespace geist_memory;

constexpr std::uint32_t MAX_FRAME_COUNT = 65535;
// A list buffer this large comes fresh from the system rather than from memory freed before.
constexpr std::uint64_t FRESH_BUFFER_BYTES = 128 << 10;

}  // namespace

KeySink::KeySink(GeistEmulator& emulator, GeistBudget& budget, bool runs, std::uint64_t bytes_beside)
    : emulator_(emulator),
      budget_(budget),
      runs_(runs),
      beside_bytes_(bytes_beside + emulator.skeleton_bytes + emulator.graph_bytes),
      frames_(emulator.keys.size()) {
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
    auto found = emulator_.keys.find(frame);
    const bool new_frame = found == emulator_.keys.end();
    const std::uint64_t size = new_frame ? 0 : found->second.size();
    const std::uint64_t capacity = new_frame ? 0 : found->second.capacity();
    // A frame needs one key a graph variable at most: keys piled beyond that, or of names the
    // graph lacks, earn nothing.
    if (size < emulator_.variable_by_hash.size() && emulator_.keyed_variable(name_hash)) budget_.keep_keys(1);
    if (auto spent = budget_.spend_work(geist_cost::READ_KEY); !spent) return spent;
    ++read_;
    frames_ += new_frame;
    std::uint64_t growth = 0;
    if (size == capacity) {
        growth = size / 4 + 1;
        capacity_ += growth;
        if (!fits(capacity * KEY)) return std::unexpected(geist_memory_refusal());
        if (const std::uint64_t bytes = (size + growth) * KEY; bytes > FRESH_BUFFER_BYTES) {
            if (auto spent = budget_.spend_work(bytes * geist_cost::FRESH_BYTE); !spent) return spent;
        }
    } else if (!fits(0)) {
        return std::unexpected(geist_memory_refusal());
    }
    if (new_frame) found = emulator_.keys.try_emplace(frame).first;
    std::vector<GeistKey>& list = found->second;
    if (growth != 0) {
        list.reserve(size + growth);
        capacity_ += list.capacity() - capacity - growth;
    }
    list.push_back({name_hash, value});
    return {};
}

ReadResult<void> KeySink::check_interpolated_size() {
    // The count takes less than the copy, which fits (`fits` counts the copy ahead).
    const auto interpolated = emulator_.interpolated_key_count();
    const std::uint64_t frames = std::min<std::uint64_t>(interpolated.keys, MAX_FRAME_COUNT + 1);
    const std::uint64_t lists = beside_bytes_ + interpolated.keys * KEY + frames * FRAME_LIST;
    if (lists + read_ * GROUPED_KEY + interpolated.groups * GROUP > MAX_GEIST_LOAD_BYTES ||
        lists + recorded_ * RECORDED_KEY > MAX_GEIST_LOAD_BYTES) {
        return std::unexpected(geist_memory_refusal());
    }
    budget_.keep_keys(interpolated.made_for_graph);
    return budget_.spend_work(interpolated.keys * geist_cost::HELD_KEY);
}

// Whether the lists with `transient` bytes more fit now, beside the held bytes and the bytes held
// beside the load, and whether interpolation's copy of every key read and the keys the run
// records will fit later.
bool KeySink::fits(std::uint64_t transient) const {
    const std::uint64_t lists = beside_bytes_ + capacity_ * KEY + frames_ * FRAME_LIST;
    return held_bytes_ + lists + transient <= MAX_GEIST_LOAD_BYTES &&
           lists + read_ * GROUPED_KEY <= MAX_GEIST_LOAD_BYTES &&
           beside_bytes_ + recorded_ * RECORDED_KEY <= MAX_GEIST_LOAD_BYTES;
}

}  // namespace ombrel
