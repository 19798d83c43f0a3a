// The work an entry may spend: about 2 s whatever it records, or a microsecond for each key its
// runs record when that is more; its runs record at most 10 Mi keys. The work besides the runs
// gets about 2 s, and a microsecond more for each key kept for the runs.
#include <gtest/gtest.h>

#include "src/geist/geist_bounds.hpp"

namespace ombrel {
namespace {

constexpr std::uint64_t SECOND = 1'000'000'000;
constexpr std::uint64_t MI = std::uint64_t{1} << 20;

std::string_view bound_of(const ReadResult<void>& result) {
    if (result) return "fits";
    const auto* refusal = result.error().get_if<ReadError::Unsupported>();
    return refusal == nullptr ? "another error" : refusal->bound;
}

TEST(GeistBudget, WorkIsAllowedInProportionToTheKeysRunsRecordAndKeep) {
    const std::string_view work =
        "a geist entry whose work would take more than about 2 s, or more than a microsecond for each key it records";
    const std::string_view besides_runs =
        "geist key data that would take more than about 2 s to read, beyond a microsecond for each key the runs use";
    const std::string_view keys = "geist motions of one entry that would record more than 10 Mi keys";
    struct Row {
        const char* what;
        GeistRunCost runs;   // paid first
        std::uint64_t kept;  // then kept
        std::uint64_t work;  // then spent
        std::string_view bound;
    };
    const Row rows[] = {
        {"no run: 2 s", {}, 0, 2 * SECOND, "fits"},
        {"no run: past 2 s", {}, 0, 2 * SECOND + 1, work},
        {"a run of few keys: 2 s in all", {SECOND, 1000}, 1000, SECOND, "fits"},
        {"a run of few keys: past 2 s in all", {SECOND, 1000}, 1000, SECOND + 1, work},
        {"5 M keys kept: 5 s in all", {SECOND, 5'000'000}, 5'000'000, 4 * SECOND, "fits"},
        {"5 M keys kept: past 5 s in all", {SECOND, 5'000'000}, 5'000'000, 4 * SECOND + 1, work},
        {"a run whose own work passes what its keys allow", {5 * SECOND + 1, 5'000'000}, 0, 0, work},
        {"10 Mi keys kept", {SECOND, 10 * MI}, 10 * MI, 9 * SECOND, "fits"},
        {"a key past 10 Mi", {0, 10 * MI + 1}, 0, 0, keys},
        {"5 M recorded, none kept: 2 s besides the runs", {SECOND, 5'000'000}, 0, 2 * SECOND, "fits"},
        {"5 M recorded, none kept: past 2 s besides", {SECOND, 5'000'000}, 0, 2 * SECOND + 1, besides_runs},
        {"1 M keys kept: 3 s besides the runs", {SECOND, 5'000'000}, 1'000'000, 3 * SECOND, "fits"},
        {"1 M keys kept: past 3 s besides the runs", {SECOND, 5'000'000}, 1'000'000, 3 * SECOND + 1, besides_runs},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        GeistBudget budget;
        auto spent = budget.spend_run(row.runs);
        budget.keep_keys(row.kept);
        if (spent) spent = budget.spend_work(row.work);
        EXPECT_EQ(bound_of(spent), row.bound);
    }
}

TEST(GeistBudget, RunsOfOneEntryShareItsKeys) {
    GeistBudget budget;
    ASSERT_TRUE(budget.spend_run({0, 6 * MI}));
    EXPECT_TRUE(budget.check_run({0, 4 * MI}));
    EXPECT_FALSE(budget.check_run({0, 4 * MI + 1}));
    // Checking takes nothing: the same runs still fit.
    EXPECT_TRUE(budget.spend_run({0, 4 * MI}));
}

}  // namespace
}  // namespace ombrel
