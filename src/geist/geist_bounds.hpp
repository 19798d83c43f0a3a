// What loading and running one geist entry may take. Its bytes are untrusted: a few kilobytes can
// claim gigabytes of keys or hours of solver work. Work is allowed in proportion to what the entry
// writes: about 2 s of a Release build's CPU for any entry, or a little more than an ordinary
// character's animation takes for each key its runs record, when that is more. Of that, the work
// besides the runs (reading, decoding and interpolating keys) gets about 2 s, and as much again as
// the keys it keeps for the runs earn: work that keeps nothing is refused within about 2 s,
// whatever the entry claims to record. Its runs record at most 10 Mi keys, and one body's load
// holds at most 400 MiB, with what is held beside it (the entry's data, its characters, the motions
// run before). Each bound is checked before the memory or the work it protects is taken; past one,
// the entry is refused with Unsupported naming the bound.
#pragma once

#include <algorithm>
#include <cstdint>

#include "src/archive/read_error.hpp"
#include "src/archive/resource_location.hpp"

namespace ombrel {

class GeistEmulator;

// Work in estimated nanoseconds of a Release build, each the slowest of the kinds of input that
// cost alike, measured with a little room above.
namespace geist_cost {
inline constexpr std::uint64_t READ = 40;          // a table, record or run read from a body
inline constexpr std::uint64_t READ_BYTE = 1;      // each byte of those
inline constexpr std::uint64_t MASK_BYTE = 5;      // each byte of a key mask: counted, then walked
inline constexpr std::uint64_t DECODED_BYTE = 4;   // each byte an entry or a key chunk decodes to, first touched
inline constexpr std::uint64_t GRAPH_BYTE = 10;    // each byte of a graph loaded
inline constexpr std::uint64_t FRESH_BYTE = 3;     // each byte of a large new key list, its pages first touched
inline constexpr std::uint64_t READ_KEY = 500;      // a key read: added, grouped, sorted, interpolated
inline constexpr std::uint64_t HELD_KEY = 300;      // a key interpolation makes and the run applies twice
inline constexpr std::uint64_t NODE = 100;          // a node's transform on one frame, its keys recorded
inline constexpr std::uint64_t RECORDED_KEY = 150;  // a recorded key written into its file
}  // namespace geist_cost

// The memory one body's load may hold at once: the graph, decoded key chunks, the keys read in
// their frame lists, interpolation's copies and the keys the run records, beside what the entry
// holds besides (geist_memory.hpp counts each).
inline constexpr std::uint64_t MAX_GEIST_LOAD_BYTES = std::uint64_t{400} << 20;

// What running an emulator over its frames and writing what it records costs: the work of its
// opcodes and nodes on every frame and of the keys it records, and those keys.
struct GeistRunCost {
    std::uint64_t work = 0;
    std::uint64_t recorded_keys = 0;

    GeistRunCost& operator+=(const GeistRunCost& other) {
        work += other.work;
        recorded_keys += other.recorded_keys;
        return *this;
    }
};

// The cost of running `emulator` over its frame count; it grows with the frames alone.
GeistRunCost geist_run_cost(const GeistEmulator& emulator);

// The work one entry may still spend and the keys its runs may still record, shared by every
// body loaded from it. The work allowed grows with the keys its runs will record; the work besides
// the runs grows with the keys kept for them.
class GeistBudget {
public:
    // Work besides the runs. Errors: Unsupported naming the bound once the entry's work would pass
    // what it may spend, or once the work besides the runs would pass about 2 s beyond what the
    // kept keys earn.
    ReadResult<void> spend_work(std::uint64_t nanoseconds);
    // Whether that much work still fits. Errors: those of spend_work.
    ReadResult<void> check_work(std::uint64_t nanoseconds) const;
    // Runs that will be made and written: the keys they record, then their work. Errors: those of
    // check_run.
    ReadResult<void> spend_run(const GeistRunCost& cost);
    // Whether runs of this cost still fit. Errors: Unsupported naming the bound for more recorded
    // keys than an entry may write, or for work past what the entry may then spend.
    ReadResult<void> check_run(const GeistRunCost& cost) const;
    // Keys read or interpolated that the runs will apply: each earns the work besides the runs
    // that a recorded key allows, up to the keys the runs record.
    void keep_keys(std::uint64_t keys) { kept_ += keys; }

    // About 2 s for any entry.
    static constexpr std::uint64_t BASE_WORK = 2'000'000'000;
    // An ordinary character's dense animation is estimated at about 0.8 us a recorded key, read,
    // interpolated, run and written (and takes about half that): a quarter more.
    static constexpr std::uint64_t WORK_PER_RECORDED_KEY = 1000;
    // About 190 MB of animation files for a whole entry.
    static constexpr std::uint64_t MAX_RECORDED_KEYS = std::uint64_t{10} << 20;

private:
    static std::uint64_t allowed_work(std::uint64_t recorded_keys);
    std::uint64_t allowed_work_besides_runs() const;

    std::uint64_t spent_ = 0;
    std::uint64_t spent_besides_runs_ = 0;
    std::uint64_t recorded_ = 0;
    std::uint64_t kept_ = 0;
};

// Unsupported naming the memory bound of one load.
ReadError geist_memory_refusal();

// Whether `bytes` more fit in a load's memory beside the `held` bytes. Errors: the memory refusal.
ReadResult<void> fit_load_memory(std::uint64_t held, std::uint64_t bytes);

// Whether the error is a refusal for a bound, rather than for the data's layout.
inline bool names_a_bound(const ReadError& error) {
    const auto* refusal = error.get_if<ReadError::Unsupported>();
    return refusal != nullptr && !refusal->bound.empty();
}

// The bytes reading an entry holds at once: its stored bytes and what they decode to. A size past
// any an entry can be read with counts as 1 TiB, so that products of it stay far below 2^64.
inline std::uint64_t entry_bytes(const ResourceLocation& location) {
    constexpr std::uint64_t UNREADABLE = std::uint64_t{1} << 40;
    return std::min(location.stored_size, UNREADABLE) + std::min(location.raw_size, UNREADABLE);
}

}  // namespace ombrel
