/*
 * Checks how probe_runs groups consecutive resource records into runs that share one byte slice of
 * the archive, and how SliceBytes hands back a record's stored bytes from such a slice. Each case
 * is written as a list of reads. runs_of turns them into ResourceEntry records, and the results
 * are compared run by run through the equality and printer defined here.
 */
#include "src/game/probe_runs.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <ostream>
#include <vector>

namespace ombrel {

// Compares field by field so EXPECT_EQ can compare whole vectors of runs. gtest calls PrintTo to
// show a mismatching run as its half-open record range and its slice offset+size.
bool operator==(const ProbeRun& a, const ProbeRun& b) {
    return a.first == b.first && a.end == b.end && a.slice.offset == b.slice.offset && a.slice.size == b.slice.size;
}

void PrintTo(const ProbeRun& run, std::ostream* out) {
    *out << "[" << run.first << ", " << run.end << ") slice " << run.slice.offset << "+" << run.slice.size;
}

namespace {

constexpr std::uint64_t KIB = 1024;
constexpr std::uint64_t MIB = 1024 * KIB;
constexpr std::uint64_t LENGTH = 64 * MIB;

// A record whose probe reads `size` bytes at `offset`, or none that reads nothing.
using Read = std::optional<std::pair<std::uint64_t, std::uint64_t>>;

// Records without a read stay default entries but reach probe_runs as null, so they join a run
// without touching its slice. LENGTH is the archive length that slices must stay within.
std::vector<ProbeRun> runs_of(const std::vector<Read>& reads) {
    std::vector<ResourceEntry> entries(reads.size());
    for (std::size_t i = 0; i < reads.size(); ++i) {
        if (reads[i]) entries[i] = {.data_offset = reads[i]->first, .stored_size = reads[i]->second};
    }
    return probe_runs(
        reads.size(), [&](std::size_t i) { return reads[i] ? &entries[i] : nullptr; }, LENGTH);
}

ProbeRun run(std::size_t first, std::size_t end, std::uint64_t offset, std::uint64_t size) {
    return {.first = first, .end = end, .slice = {offset, size}};
}

TEST(ProbeRuns, NeighboursShareASliceUntilItWouldGrowTooFarOrTooLarge) {
    const Read none;
    const auto at = [](std::uint64_t offset, std::uint64_t size) { return Read({offset, size}); };
    const std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
    // Worked examples: 100+10 and 110+20 meet and 130+5 follows, so the slice is 100 to 135, 35
    // bytes. A gap of exactly 64 KiB joins, giving a slice of 64 KiB + 20, but one byte more
    // splits. Data starting before the slice, ending past LENGTH (LENGTH-4 plus 5), overflowing
    // (top plus 2) or larger than a mebibyte stays out of every slice but still counts as a run
    // member.
    const struct {
        const char* what;
        std::vector<Read> reads;
        std::vector<ProbeRun> runs;
    } cases[] = {
        {"nothing", {}, {}},
        {"records that read nothing", {none, none}, {run(0, 2, 0, 0)}},
        {"neighbours", {at(100, 10), at(110, 20), none, at(130, 5)}, {run(0, 4, 100, 35)}},
        {"a gap of up to 64 KiB", {at(0, 10), at(10 + 64 * KIB, 10)}, {run(0, 2, 0, 64 * KIB + 20)}},
        {"a wider gap", {at(0, 10), at(11 + 64 * KIB, 10)}, {run(0, 1, 0, 10), run(1, 2, 11 + 64 * KIB, 10)}},
        {"data before the slice", {at(500, 10), at(400, 10)}, {run(0, 1, 500, 10), run(1, 2, 400, 10)}},
        {"data within the slice", {at(500, 100), at(520, 10)}, {run(0, 2, 500, 100)}},
        {"up to a mebibyte", {at(0, MIB - 10), at(MIB - 10, 10)}, {run(0, 2, 0, MIB)}},
        {"past it", {at(0, MIB - 10), at(MIB - 10, 11)}, {run(0, 1, 0, MIB - 10), run(1, 2, MIB - 10, 11)}},
        {"a large entry reads alone", {at(0, 10), at(10, MIB + 1), at(20, 10)}, {run(0, 3, 0, 30)}},
        {"and a slice does not reach across it",
         {at(0, 10), at(10, MIB + 1), at(MIB + 11, 10)},
         {run(0, 2, 0, 10), run(2, 3, MIB + 11, 10)}},
        {"data past the end reads alone", {at(LENGTH - 4, 5), at(0, 4), at(top, 2)}, {run(0, 3, 0, 4)}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(runs_of(c.reads), c.runs) << c.what;
    }
}

TEST(ProbeRuns, RunsHoldAtMost512Records) {
    std::vector<Read> reads;
    // 1100 adjacent 4-byte reads keep the slice far under a mebibyte, so only the 512-record cap
    // splits them: 512, 512 and 76 records, the last slice 76 * 4 = 304 bytes.
    for (std::uint64_t i = 0; i < 1100; ++i) reads.push_back(Read({i * 4, 4}));
    EXPECT_EQ(runs_of(reads),
              (std::vector<ProbeRun>{run(0, 512, 0, 2048), run(512, 1024, 2048, 2048), run(1024, 1100, 4096, 76 * 4)}));
}

TEST(ProbeRuns, SliceBytesGiveAnEntryOnlyWhenTheyHoldAllOfIt) {
    const std::vector<std::uint8_t> bytes = {10, 11, 12, 13, 14};
    // The slice covers archive bytes 100 to 105, and a location must lie wholly inside it. 101+3
    // gives 11, 12, 13. 99+2 starts before the slice, 104+2 ends at 106, 106+0 starts past the end
    // and max+1 overflows; all of these give nothing, as does a default SliceBytes.
    const SliceBytes slice({100, 5}, bytes);
    const auto stored = [&](std::uint64_t offset, std::uint64_t size) {
        ResourceLocation location;
        location.data_offset = offset;
        location.stored_size = size;
        const auto bytes = slice.stored_bytes(location);
        return bytes ? std::optional(std::vector(bytes->begin(), bytes->end())) : std::nullopt;
    };
    EXPECT_EQ(stored(101, 3), (std::vector<std::uint8_t>{11, 12, 13}));
    EXPECT_EQ(stored(100, 5), bytes);
    EXPECT_EQ(stored(99, 2), std::nullopt);
    EXPECT_EQ(stored(104, 2), std::nullopt);
    EXPECT_EQ(stored(106, 0), std::nullopt);
    EXPECT_EQ(stored(std::numeric_limits<std::uint64_t>::max(), 1), std::nullopt);
    EXPECT_FALSE(SliceBytes().stored_bytes(ResourceLocation{}));
}

}  // namespace
}  // namespace ombrel
