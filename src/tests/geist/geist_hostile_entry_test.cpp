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

}  // namespace
}  // namespace ombrel
