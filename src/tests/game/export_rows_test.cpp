/*
 * Tests export_rows against a catalogue held in memory. ExportHarness adds assets and rebuilds the
 * visible list after each add, so row numbers follow the order of adds. Its export callback
 * records each asset's name and status under a mutex, queues models for worlds, and throws or
 * fails as the name asks. run collects every progress report, and the tests check final statuses,
 * the escaped failure lines on standard error, rows mapped through a search result, models queued
 * twice but exported once, and a cancel set before the start.
 */
#include "src/game/export_rows.hpp"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <stdexcept>

#include "src/catalogue/asset_names.hpp"
#include "src/tests/fixtures/asset_test_records.hpp"

namespace ombrel {
namespace {

using testing::make_asset;

// A catalogue of in-memory records listed in insertion order, with a stand-in for the export of
// one asset that records what it was asked and does what the asset's name says.
struct ExportHarness {
    Catalogue catalogue = Catalogue::create();
    // Guards exported and status_while_exporting, since the export callback may run on several
    // threads of an arena at once.
    std::mutex mutex;
    std::vector<std::string> exported;  // names, in start order
    // Keyed by name, so a second export of the same name would overwrite the first entry rather
    // than add one.
    std::map<std::string, AssetStatus> status_while_exporting;
    // Every id added so far, in order; while no search result is set, row n is the (n+1)-th asset
    // added.
    std::vector<std::uint64_t> listed_ids;

    // The status is set before the asset is moved into the table, and the whole visible list is
    // rebuilt from listed_ids after each add: the third add becomes row 2.
    std::uint64_t add(Asset asset, AssetStatus status = AssetStatus::Loaded) {
        asset.set_status(status);
        const auto id = asset.id();
        catalogue.asset_table->write()->emplace(id, std::move(asset));
        listed_ids.push_back(id);
        VisibleList list(*catalogue.asset_table->read(), listed_ids);
        *catalogue.visible_list->write() = std::move(list);
        return id;
    }

    // at() on the table, so asking for an id that was never added throws instead of returning a
    // status.
    AssetStatus status(std::uint64_t id) { return catalogue.asset_table->read()->at(id).status(); }

    // "fail..." fails, "throw..." throws, "world..." queues the models "m1" and "m2".
    AssetExport fake_export() {
        // Captures this, so the harness must outlive the export_rows call that uses it.
        return [this](const Asset& asset, const AssetTable& assets, const ExportContext& context) -> AssetExportResult {
            const std::string name(asset.location().name);
            {
                std::lock_guard lock(mutex);
                exported.push_back(name);
                status_while_exporting[name] = asset.status();
            }
            // The export is handed the same table that holds the asset, so the asset's own id must
            // be found in it.
            EXPECT_TRUE(assets.contains(asset.id()));  // the table the job holds
            // Queued ids are lowercase name hashes, which must equal the ids make_asset gives the
            // models m1 and m2; the models test relies on this.
            if (name.starts_with("world")) {
                std::lock_guard lock(context.queue->mutex);
                context.queue->ids.insert(lowercase_name_hash("m1"));
                context.queue->ids.insert(lowercase_name_hash("m2"));
            }
            // The throw comes after the name and status are recorded, so a throwing asset still
            // counts in exported; export_rows must turn the exception into an Error status and the
            // message "writer threw".
            if (name.starts_with("throw")) throw std::runtime_error("writer threw");
            // Built once: g++ 12 warns falsely of an uninitialized variant when the error is built in place.
            static const AssetExportError failure = ExportError(ExportError::InvalidName{});
            // InvalidName is what the stderr test sees printed as "the output has no file name".
            if (name.starts_with("fail")) return std::unexpected(failure);
            return {};
        };
    }

    // Reports may come from several threads, hence their own mutex; the vector is read only after
    // export_rows has returned.
    std::vector<quarn::ExportProgress> run(const std::vector<std::uint64_t>& rows, std::uint64_t limit = 4,
                                           tbb::task_arena* arena = nullptr) {
        std::mutex reports_mutex;
        std::vector<quarn::ExportProgress> reports;
        const auto progress = [&](quarn::ExportProgress report) {
            std::lock_guard lock(reports_mutex);
            reports.push_back(report);
        };
        export_rows(catalogue, {}, progress, rows, {fake_export(), limit, arena});
        return reports;
    }
};

TEST(ExportRows, EveryAssetEndsWithItsStatus) {
    // Runs once with no arena and once inside a two-thread arena, with the same expectations both
    // times.
    for (const int threads : {0, 2}) {
        SCOPED_TRACE(threads);
        std::optional<tbb::task_arena> arena;
        if (threads > 0) arena.emplace(threads, 0);
        ExportHarness h;
        const auto good = h.add(make_asset(AssetKind::Model, "good"));
        const auto failing = h.add(make_asset(AssetKind::Image, "fail"));
        const auto throwing = h.add(make_asset(AssetKind::RawFile, "throw"));
        const auto placeholder = h.add(make_asset(AssetKind::Image, "placeholder"), AssetStatus::Placeholder);
        const auto unsupported = h.add(make_asset(AssetKind::Model, "unsupported"), AssetStatus::NotSupported);
        const auto exported_before = h.add(make_asset(AssetKind::Material, "again"), AssetStatus::Error);

        // Six rows: placeholder and unsupported are skipped with their statuses kept, while good,
        // fail, throw and again are exported, which gives 2 * 4 + 2 + 1 = 11 reports.
        const auto reports = h.run({0, 1, 2, 3, 4, 5}, 4, arena ? &*arena : nullptr);

        EXPECT_EQ(h.status(good), AssetStatus::Exported);
        EXPECT_EQ(h.status(failing), AssetStatus::Error);
        EXPECT_EQ(h.status(throwing), AssetStatus::Error);
        EXPECT_EQ(h.status(placeholder), AssetStatus::Placeholder);
        EXPECT_EQ(h.status(unsupported), AssetStatus::NotSupported);
        // An asset left in Error by an earlier run is exported again and can end Exported.
        EXPECT_EQ(h.status(exported_before), AssetStatus::Exported);
        EXPECT_EQ(h.exported.size(), 4u);
        // Every export saw its asset as Exporting, so the status is changed before the callback
        // runs.
        for (const auto& [name, status] : h.status_while_exporting) EXPECT_EQ(status, AssetStatus::Exporting) << name;
        // Two reports per exported asset, one per skipped asset, then the final one.
        ASSERT_EQ(reports.size(), 2 * 4 + 2 + 1u);
        EXPECT_EQ(reports.back().percent, 100u);
        EXPECT_TRUE(reports.back().finished);
    }
}

TEST(ExportRows, FailuresGoToStandardErrorWithTheGameTextEscaped) {
    ExportHarness h;
    // ESC and BEL must come out as \x1b and \x07.
    h.add(make_asset(AssetKind::Image, "fail/\x1b]0;owned\x07"));
    h.add(make_asset(AssetKind::Model,
                     "throw\r\xc2\x9b"
                     "2J"));
    // A valid UTF-8 name that exports fine and so must not appear on standard error at all.
    h.add(make_asset(AssetKind::Model, "good/caf\xc3\xa9"));
    ::testing::internal::CaptureStderr();
    h.run({0, 1, 2});
    const std::string printed = ::testing::internal::GetCapturedStderr();
    for (const std::string line : {"fail/\\x1b]0;owned\\x07 was not exported: the output has no file name\n",
                                   "throw\\x0d\\u009b2J was not exported: writer threw\n"}) {
        EXPECT_NE(printed.find(line), std::string::npos) << printed;
    }
    EXPECT_EQ(printed.find("good"), std::string::npos) << printed;
    // No raw ESC byte reaches standard error, from any line.
    EXPECT_EQ(printed.find('\x1b'), std::string::npos) << printed;
}

TEST(ExportRows, RowsAddressTheSearchResultAndStartInTheirOrder) {
    ExportHarness h;
    for (const auto* name : {"r0", "r1", "r2", "r3"}) h.add(make_asset(AssetKind::Model, name));
    *h.catalogue.search_result->write() = std::vector<std::uint64_t>{3, 1, 2};
    // Rows 2 and 0 give r2 and r3, exported in the order the rows are given; row 7 is past the
    // three results.
    h.run({2, 0, 7}, 1);  // row 7 is gone: left out
    EXPECT_EQ(h.exported, (std::vector<std::string>{"r2", "r3"}));

    *h.catalogue.search_result->write() = std::nullopt;
    h.exported.clear();
    // With the search result cleared, rows index the visible list directly, and row_asset_ids
    // returns the ids make_asset gives those names.
    EXPECT_EQ(
        row_asset_ids(h.catalogue, {3, 1}),
        (std::vector<std::uint64_t>{make_asset(AssetKind::Model, "r3").id(), make_asset(AssetKind::Model, "r1").id()}));
}

TEST(ExportRows, ModelsQueuedByWorldsAreExportedOnce) {
    ExportHarness h;
    h.add(make_asset(AssetKind::World, "world_a"));
    h.add(make_asset(AssetKind::World, "world_b"));
    h.add(make_asset(AssetKind::Model, "m1"));
    h.add(make_asset(AssetKind::Model, "m2"));
    // Both worlds queue m1 and m2, and m1 is also row 2, yet each model runs once: four exports, 2
    // * 4 reports and the final one.
    const auto reports = h.run({0, 1, 2});  // m1 is selected, m2 only queued
    std::multiset<std::string> names(h.exported.begin(), h.exported.end());
    EXPECT_EQ(names, (std::multiset<std::string>{"world_a", "world_b", "m1", "m2"}));
    EXPECT_EQ(reports.size(), 2 * 4 + 1u);
    EXPECT_EQ(h.status(make_asset(AssetKind::Model, "m2").id()), AssetStatus::Exported);
}

TEST(ExportRows, CancelKeptFromBeforeTheStartExportsNothing) {
    ExportHarness h;
    const auto id = h.add(make_asset(AssetKind::Model, "m"));
    // The cancel flag is already set when export_rows starts, so nothing runs and the status never
    // leaves Loaded; only the finished report is sent.
    h.catalogue.cancel->store(true);  // pressed while the job waited to run
    const auto reports = h.run({0});
    EXPECT_TRUE(h.exported.empty());
    EXPECT_EQ(h.status(id), AssetStatus::Loaded);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports.back().finished);
}

}  // namespace
}  // namespace ombrel
