// Hostile geist entries (hostile_geist_entries.hpp) loaded and run as the export would: each ends
// as its case says, refused or loaded, and none holds more than HEAP_LIMIT of heap at once on the
// way. How long each takes is for the benchmark (geist_bench).
#include <optional>

#include <gtest/gtest.h>

#include "src/tests/fixtures/geist_game.hpp"
#include "src/tests/fixtures/hostile_geist_entries.hpp"
#include "src/tests/geist/heap_watch.hpp"

namespace ombrel {
namespace {

constexpr std::uint64_t HEAP_LIMIT = 500'000'000;

TEST(GeistHostileEntry, EndsAsItsCaseSaysWithinTheHeapLimit) {
    for (const fixtures::HostileGeistEntry& entry : fixtures::hostile_geist_entries()) {
        SCOPED_TRACE(entry.name);
        fixtures::GeistGame game;
        std::optional<ReadResult<void>> result;
        std::uint64_t peak = 0;
        {
            geist_test::HeapWatch watch(HEAP_LIMIT);
            try {
                result = fixtures::load_and_run(game, entry);
            } catch (const std::bad_alloc&) {
                // An allocation past the limit, or one the system refused: no result.
            }
            peak = watch.peak();
        }
        EXPECT_LE(peak, HEAP_LIMIT);
        EXPECT_EQ(result ? fixtures::ending_of(*result) : "std::bad_alloc", fixtures::ending_of(entry.outcome));
    }
}

// A motion named by 12 MiB, stored in about 0.5 MB: the name is refused as it is read, before it
// is copied, so the export holds little besides the entry's decoded data.
TEST(GeistHostileEntry, AMotionNamePastItsBoundIsRefusedBeforeItIsCopied) {
    const auto entry = fixtures::long_motion_name_entry(12 << 20);
    const std::uint64_t limit = entry.raw_size + (4 << 20);
    fixtures::GeistGame game;
    std::optional<ExportResult> result;
    std::uint64_t peak = 0;
    {
        geist_test::HeapWatch watch(limit);
        try {
            result = fixtures::export_compressed_geist_entry(game, true, "geist/idle.gm", entry.stream, entry.raw_size,
                                                             game.folder.path() / "out");
        } catch (const std::bad_alloc&) {
            // An allocation past the limit: no result.
        }
        peak = watch.peak();
    }
    EXPECT_LE(peak, limit);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, std::unexpected(ExportError(ReadError(ReadError::Unsupported{
                           "a motion name of more than 1,020 bytes"}))));
}

}  // namespace
}  // namespace ombrel
