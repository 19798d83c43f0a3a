/*
 * Checks AssetTable, a map-like container from 64-bit ids to Asset records, against std::map under
 * random operations. It then checks that emplace uses the id read before the record moves. It also
 * checks that merge_batch applies a batch in reading order, resolves clashes with a callback and
 * leaves the table unchanged when the batch throws.
 */
#include "src/catalogue/asset_table.hpp"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <stdexcept>
#include <string>

#include "src/tests/fixtures/asset_test_records.hpp"

namespace ombrel {
namespace {

using testing::make_asset;

Asset named(std::uint64_t n) { return make_asset(AssetKind::Material, "m" + std::to_string(n)); }

std::string name_of(const Asset& asset) { return std::string(asset.location().name); }

// Every id of `expected` is found with its record, iteration visits each once, and nothing else is there.
void expect_same(const AssetTable& table, const std::map<std::uint64_t, std::string>& expected) {
    ASSERT_EQ(table.size(), expected.size());
    std::map<std::uint64_t, std::string> seen;
    // Collects every visited pair; an id seen twice fails here even if the final maps would match.
    for (const auto& [id, asset] : table) {
        EXPECT_TRUE(seen.emplace(id, name_of(asset)).second) << "visited twice: " << id;
    }
    EXPECT_EQ(seen, expected);
    for (const auto& [id, name] : expected) {
        const auto found = table.find(id);
        ASSERT_NE(found, table.end()) << id;
        EXPECT_EQ(found->first, id);
        EXPECT_EQ(name_of(found->second), name);
    }
}

// Random adds, replacements and removals against a map, past several chunks and index growths;
// small ids and ids that share their index home slot included.
TEST(AssetTable, BehavesAsAMap) {
    std::mt19937_64 random(7);
    AssetTable table;
    std::map<std::uint64_t, std::string> expected;
    for (int step = 0; step < 20000; ++step) {
        // One step in three draws an id below 64; the rest are multiples of 2 to the 40th that
        // differ only in their high bits.
        const std::uint64_t id = step % 3 == 0 ? random() % 64 : (random() % 9000) << 40;
        const std::uint64_t value = random();
        switch (random() % 4) {
            case 0:
            case 1: {
                const auto [at, added] = table.emplace(id, named(value));
                // emplace must add exactly when std::map::emplace does, and must return the slot
                // for the id either way.
                EXPECT_EQ(added, expected.emplace(id, name_of(named(value))).second);
                EXPECT_EQ(at->first, id);
                break;
            }
            case 2:
                table.insert_or_assign(id, named(value));
                expected[id] = name_of(named(value));
                break;
            default: EXPECT_EQ(table.erase(id), expected.erase(id)); break;
        }
    }
    expect_same(table, expected);
    // at on an id never added must throw out_of_range, like std::map::at.
    EXPECT_THROW((void)table.at(~std::uint64_t{0}), std::out_of_range);

    const AssetTable copy = table;
    table.clear();
    expect_same(copy, expected);
    expect_same(table, {});
}

TEST(AssetTable, EmplaceReadsTheIdBeforeTheRecordMoves) {
    AssetTable table;
    Asset asset = named(1);
    // The id is read from asset in the same call that moves it, and the record must land under
    // that id.
    table.emplace(asset.id(), std::move(asset));
    EXPECT_TRUE(table.contains(named(1).id()));
}

// Places record i, named by name_of(i), under id_of(i), in order.
auto in_order(std::size_t count, auto name_of, auto id_of) {
    return [=](const auto& place) {
        for (std::size_t i = 0; i < count; ++i) place(i, id_of(i), named(name_of(i)));
    };
}
// Clash callback that always lets the newer record replace the one already present.
const auto LATER_WINS = [](const Asset&, const Asset&) { return true; };

TEST(AssetTable, BatchFoldsInReadingOrderAndKeepsNothingOnAThrow) {
    AssetTable table;
    table.emplace(5, named(50));
    const std::uint64_t ids[] = {1, 5, 1, 2};
    // Trace: names m100 to m103 go to ids 1, 5, 1 and 2; id 5 loses m50 to m101, id 1 ends with
    // m102, and id 2 gets m103.
    table.merge_batch(std::size(ids),
                      in_order(
                          std::size(ids), [](std::size_t i) { return 100 + i; }, [&](std::size_t i) { return ids[i]; }),
                      LATER_WINS);
    expect_same(table, {{1, "m102"}, {2, "m103"}, {5, "m101"}});

    // Ids 10 to 12 are placed before the throw at i == 3, and none of them may remain afterwards.
    const auto failing = in_order(
        5, [](std::size_t i) { return i; },
        [](std::size_t i) -> std::uint64_t {
            if (i == 3) throw std::runtime_error("no memory");
            return 10 + i;
        });
    EXPECT_THROW(table.merge_batch(5, failing, LATER_WINS), std::runtime_error);
    expect_same(table, {{1, "m102"}, {2, "m103"}, {5, "m101"}});
}

}  // namespace
}  // namespace ombrel
