// GameAssetManager, where the game meets the shell: the counts it reports, its fixed answers, and
// the game's previews and export progress turned into the shell's messages.
#include "src/program/game_asset_manager.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <variant>
#include <vector>

#include "src/game/game_loader.hpp"
#include "src/tests/fixtures/asset_test_records.hpp"
#include "src/tests/fixtures/game_folder.hpp"
#include "src/tests/fixtures/preview_game.hpp"

namespace ombrel {
namespace {

using testing::make_asset;

TEST(GameAssetManager, CountsFollowTheSearchAndLoadedCountIgnoresIt) {
    Catalogue catalogue = Catalogue::create();
    GameAssetManager manager(catalogue);
    EXPECT_TRUE(manager.is_empty());

    *catalogue.visible_list->write() = VisibleList(AssetTable{}, std::vector<std::uint64_t>{1, 2, 3});
    EXPECT_EQ(manager.visible_count(), 3u);
    EXPECT_FALSE(manager.is_empty());

    *catalogue.search_result->write() = std::vector<std::uint64_t>{};  // a search that matched nothing
    EXPECT_EQ(manager.visible_count(), 0u);
    EXPECT_TRUE(manager.is_empty());
    EXPECT_EQ(manager.loaded_count(), 3u);

    *catalogue.search_result->write() = std::vector<std::uint64_t>{1, 2};
    EXPECT_EQ(manager.visible_count(), 2u);
}

TEST(GameAssetManager, FixedAnswersAndCancel) {
    Catalogue catalogue = Catalogue::create();
    GameAssetManager manager(catalogue);
    EXPECT_TRUE(manager.supports_load_files());
    EXPECT_FALSE(manager.supports_load_game());
    EXPECT_EQ(manager.load_game(quarn::Settings{}), std::nullopt);
    EXPECT_FALSE(manager.post_load_value().has_value());
    EXPECT_TRUE(manager.sort_by_columns(0, {{0, 1}, {1, quarn::ColumnSortEntry::UNSORTABLE}}).empty());

    EXPECT_FALSE(catalogue.cancel->load());
    manager.cancel_export();
    EXPECT_TRUE(catalogue.cancel->load());  // the flag the export jobs share
    manager.reset_export_cancel();
    EXPECT_FALSE(catalogue.cancel->load());
}

// Every message waiting on the receiver, in the order sent.
std::vector<quarn::Message> received(quarn::Receiver<quarn::Message>& receiver) {
    std::vector<quarn::Message> messages;
    while (auto message = receiver.try_recv()) messages.push_back(std::move(*message));
    return messages;
}

TEST(GameAssetManager, PreviewSendsOnePreviewReadyWithTheRequestNumber) {
    Catalogue catalogue = Catalogue::create();
    GameAssetManager manager(catalogue);
    auto [sender, receiver] = quarn::make_channel<quarn::Message>();
    manager.preview({}, std::move(sender), 0, false, 7, {});  // row 0 of an empty list is gone
    const auto messages = received(receiver);
    ASSERT_EQ(messages.size(), 1u);
    const auto* ready = std::get_if<quarn::PreviewReady>(&messages[0]);
    ASSERT_NE(ready, nullptr);
    EXPECT_EQ(ready->request_number, 7u);
    EXPECT_TRUE(std::holds_alternative<quarn::preview::None>(ready->content));
}

// Runs `step` on a thread of its own; false when it has not ended within a minute. Whatever the
// step uses must outlive a step that never ends.
bool ends_in_time(std::function<void()> step) {
    auto done = std::make_shared<std::promise<void>>();
    auto ended = done->get_future();
    std::thread([step = std::move(step), done] {
        step();
        done->set_value();
    }).detach();
    return ended.wait_for(std::chrono::minutes(1)) == std::future_status::ready;
}

// With a receiver the preview sends the row's image. With no sender, or a channel whose receiver
// is gone (its window closed), it drops that image, returns and frees the catalogue for a load.
TEST(GameAssetManager, PreviewWithoutAReceiverReturnsAndFreesTheCatalogue) {
    fixtures::GameFolder folder;
    const auto game = fixtures::write_preview_game(folder);
    const auto catalogue = std::make_shared<Catalogue>(Catalogue::create());
    ASSERT_EQ(load_files(*catalogue, quarn::Settings{}.load_settings, {game.archive}), std::nullopt);
    const auto row = fixtures::row_named(*catalogue, "tex/a.tga$mtlkind=albedo");
    ASSERT_TRUE(row);
    const auto manager = std::make_shared<GameAssetManager>(*catalogue);

    auto [sender, receiver] = quarn::make_channel<quarn::Message>();
    ASSERT_TRUE(ends_in_time([manager, sender, row] { manager->preview({}, sender, *row, false, 7, {}); }));
    const auto messages = received(receiver);
    ASSERT_EQ(messages.size(), 1u);
    const auto* ready = std::get_if<quarn::PreviewReady>(&messages[0]);
    ASSERT_NE(ready, nullptr);
    EXPECT_TRUE(std::holds_alternative<quarn::preview::Image>(ready->content));

    { [[maybe_unused]] auto gone = std::move(receiver); }
    const std::optional<quarn::MessageSender> senders[] = {std::nullopt, std::move(sender)};
    for (const auto& to : senders) {
        SCOPED_TRACE(to ? "receiver gone" : "no sender");
        ASSERT_TRUE(ends_in_time([manager, to, row] { manager->preview({}, to, *row, false, 8, {}); }));
        // A load can take the catalogue at once.
        ASSERT_TRUE(ends_in_time([catalogue] {
            const auto search_result = catalogue->search_result->write();
            const auto list = catalogue->visible_list->write();
            const auto table = catalogue->asset_table->write();
        }));
    }
}

TEST(GameAssetManager, ExportSendsEachProgressReportAsAMessageEndingWithTheFinalOne) {
    Catalogue catalogue = Catalogue::create();
    const Asset asset = make_asset(AssetKind::Model, "m");
    asset.set_status(AssetStatus::Placeholder);  // skipped: one report after it, nothing written
    catalogue.asset_table->write()->emplace(asset.id(), asset);
    VisibleList list(*catalogue.asset_table->read(), std::vector<std::uint64_t>{asset.id()});
    *catalogue.visible_list->write() = std::move(list);
    GameAssetManager manager(catalogue);
    auto [sender, receiver] = quarn::make_channel<quarn::Message>();
    manager.export_rows({}, std::move(sender), {0});
    std::vector<quarn::ExportProgress> reports;
    for (const auto& message : received(receiver)) reports.push_back(std::get<quarn::ExportProgress>(message));
    EXPECT_EQ(reports, (std::vector<quarn::ExportProgress>{{100, false}, {100, true}}));
}

}  // namespace
}  // namespace ombrel
