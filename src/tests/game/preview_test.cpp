#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "quarn-app/core/load_bits.hpp"
#include "src/archive/file_reader.hpp"
#include "src/catalogue/asset_names.hpp"
#include "src/game/asset_preview.hpp"
#include "src/game/game_loader.hpp"
#include "src/readers/models/hair_asset.hpp"
#include "src/tests/fixtures/archive_builder.hpp"
#include "src/tests/fixtures/byte_writer.hpp"
#include "src/tests/fixtures/claiming_game.hpp"
#include "src/tests/fixtures/game_folder.hpp"
#include "src/tests/fixtures/image_resources.hpp"
#include "src/tests/fixtures/memset_stream.hpp"
#include "src/tests/fixtures/preview_game.hpp"
#include "src/tests/fixtures/stand_in_decoder.hpp"

namespace ombrel {
namespace {

using fixtures::counting_bytes;
using fixtures::PreviewGame;
using fixtures::text_bytes;
using Usage = quarn::MaterialTextureRefUsage;

constexpr std::uint64_t GONE_ROW = 1000;
// The default, with raw files listed.
constexpr std::uint32_t LOAD_SETTINGS = quarn::DEFAULT_LOAD_SETTINGS | quarn::LOAD_RAW_FILES;

// The one frame of a fixture image whose pixels count up from `first`.
std::vector<std::vector<std::uint8_t>> frames(std::uint8_t first) { return {counting_bytes(4 * 4 * 4, first)}; }

// The preview game, loaded as the shell would load it.
class PreviewTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(load_files(catalogue, LOAD_SETTINGS, {game.archive}), std::nullopt); }

    // The row of the entry `name` (rows address the visible list while no search is active).
    std::uint64_t row_of(std::string_view name) const {
        const auto view = read_catalogue(catalogue);
        for (std::uint64_t row = 0; row < view.visible_list->size(); ++row) {
            const Asset* asset = find_row_asset(view, row);
            if (asset && asset->location().name == name) return row;
        }
        ADD_FAILURE() << name << " is not listed";
        return GONE_ROW;
    }

    // The one content a preview delivers.
    quarn::PreviewContent preview(std::uint64_t row, bool raw = false) const {
        std::vector<quarn::PreviewContent> delivered;
        preview_asset(catalogue, row, raw,
                      [&](quarn::PreviewContent content) { delivered.push_back(std::move(content)); });
        if (delivered.size() != 1) {
            ADD_FAILURE() << delivered.size() << " contents delivered";
            return quarn::preview::None{};
        }
        return std::move(delivered.front());
    }

    ScopedOodleDecoder decoder{fixtures::stand_in_decoder()};
    fixtures::GameFolder folder;
    PreviewGame game = fixtures::write_preview_game(folder);
    Catalogue catalogue = Catalogue::create();
};

TEST_F(PreviewTest, ImageIsSentWithItsPixels) {
    const auto content = preview(row_of("tex/a.tga$mtlkind=albedo"));
    const auto* image = std::get_if<quarn::preview::Image>(&content);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->title, "a");
    EXPECT_EQ(image->image.width, 4u);
    EXPECT_EQ(image->image.frames, frames(PreviewGame::ALBEDO_FIRST));
}

// Three meshes on "m", "m" and a material the catalogue lacks: two materials after merging, the
// first with its albedo image, the placeholder without one.
TEST_F(PreviewTest, ModelIsScaledAndGetsOneImagePerMergedMaterial) {
    const auto content = preview(row_of("models/crate"));
    const auto* model = std::get_if<quarn::preview::Model>(&content);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->title, "crate");
    ASSERT_EQ(model->model.meshes.size(), 3u);
    EXPECT_EQ(model->model.meshes[0].vertices.position(0).x, 39.3701f);
    EXPECT_EQ(model->model.meshes[1].vertices.position(0).x, 2 * 39.3701f);
    ASSERT_EQ(model->model.materials.size(), 2u);
    EXPECT_EQ(model->model.meshes[1].material, 0u);
    EXPECT_EQ(model->model.meshes[2].material, 1u);
    ASSERT_EQ(model->images.size(), 2u);
    ASSERT_TRUE(model->images[0].has_value());
    EXPECT_EQ(model->images[0]->frames, frames(PreviewGame::ALBEDO_FIRST));
    EXPECT_FALSE(model->images[1].has_value());
}

// Hair is read by the hair reader and keeps its material through the merge.
TEST_F(PreviewTest, HairModelIsScaledAndKeepsItsMaterialImage) {
    const auto row = row_of("hair/strands");
    quarn::Model expected;
    {
        const auto view = read_catalogue(catalogue);
        auto read = read_hair_model(make_read_context(*view.asset_table, catalogue.stream_db),
                                    *find_row_asset(view, row)->get<ModelRecord>());
        ASSERT_TRUE(read.has_value());
        expected = std::move(*read);
    }
    ASSERT_EQ(expected.hairs.size(), 1u);
    ASSERT_EQ(expected.hairs[0].particles.size(), 2u);
    expected.scale(39.3701f);
    expected.material_diffuse_textures();

    const auto content = preview(row);
    const auto* model = std::get_if<quarn::preview::Model>(&content);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->model, expected);
    ASSERT_EQ(model->model.hairs[0].material, 0u);
    ASSERT_EQ(model->images.size(), 1u);
    ASSERT_TRUE(model->images[0].has_value());
    EXPECT_EQ(model->images[0]->frames, frames(PreviewGame::ALBEDO_FIRST));
}

TEST_F(PreviewTest, MaterialSendsItsTexturesThenItsColourSwatches) {
    const auto content = preview(row_of("m"));
    const auto* set = std::get_if<quarn::preview::ImageSet>(&content);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->title, "m");
    ASSERT_EQ(set->images.size(), 3u);
    EXPECT_EQ(set->images[0].first, static_cast<std::uint32_t>(Usage::Albedo));
    EXPECT_EQ(set->images[0].second.frames, frames(PreviewGame::ALBEDO_FIRST));
    EXPECT_EQ(set->images[1].first, static_cast<std::uint32_t>(Usage::Normal));
    EXPECT_EQ(set->images[1].second.frames, frames(PreviewGame::NORMAL_FIRST));
    EXPECT_EQ(set->images[2].first, static_cast<std::uint32_t>(Usage::Albedo));
    EXPECT_EQ(set->images[2].second.format, quarn::ImageFormat::R8G8B8A8UnormSrgb);
    EXPECT_EQ(set->images[2].second.width, 4u);
}

TEST_F(PreviewTest, BytesOfRawFilesAndOfAnyAssetAskedForRaw) {
    const struct {
        std::string_view name;
        bool raw;
        std::string_view title;
        std::vector<std::uint8_t> data;
    } cases[] = {
        {"geist/identity", false, "identity", text_bytes(PreviewGame::RAW_TEXT)},
        {"geist/identity", true, "identity", text_bytes(PreviewGame::RAW_TEXT)},
        {"maps/generated/staticinst/e1_world", true, "e1_world", text_bytes("world")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto content = preview(row_of(c.name), c.raw);
        const auto* bytes = std::get_if<quarn::preview::Bytes>(&content);
        ASSERT_NE(bytes, nullptr);
        EXPECT_EQ(bytes->data, c.data);
        EXPECT_EQ(bytes->title, c.title);
    }
}

TEST_F(PreviewTest, NothingForPlaceholdersKindsWithoutPreviewAndRowsThatWentAway) {
    const struct {
        const char* what;
        std::uint64_t row;
    } cases[] = {
        {"placeholder model", row_of("models/empty")},
        {"world", row_of("maps/generated/staticinst/e1_world")},
        {"row past the list", GONE_ROW},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(std::holds_alternative<quarn::preview::None>(preview(c.row)));
    }
    // A row of a search result that points past the list.
    *catalogue.search_result->write() = std::vector<std::uint64_t>{GONE_ROW};
    EXPECT_TRUE(std::holds_alternative<quarn::preview::None>(preview(0)));
}

TEST_F(PreviewTest, UnreadableEntryFails) {
    const auto row = row_of("geist/locked");
    for (const bool raw : {false, true}) {
        EXPECT_TRUE(std::holds_alternative<quarn::preview::Failed>(preview(row, raw))) << raw;
    }
}

TEST_F(PreviewTest, RowsAddressTheSearchResultWhileASearchIsActive) {
    const auto position = row_of("geist/identity");
    *catalogue.search_result->write() = std::vector<std::uint64_t>{position};
    const auto content = preview(0);
    const auto* bytes = std::get_if<quarn::preview::Bytes>(&content);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes->data, text_bytes(PreviewGame::RAW_TEXT));
}

// Textures that are missing, not images or unreadable leave their slot empty; the others keep
// their place.
TEST_F(PreviewTest, TextureLoadsKeepTheirOrderAndSkipWhatDoesNotLoad) {
    const auto view = read_catalogue(catalogue);
    const auto& assets = *view.asset_table;
    const auto albedo = *row_asset_id(*view.search_result, *view.visible_list, row_of("tex/a.tga$mtlkind=albedo"));
    const auto normal = *row_asset_id(*view.search_result, *view.visible_list, row_of("tex/n.tga$mtlkind=normal"));
    const auto material = *row_asset_id(*view.search_result, *view.visible_list, row_of("m"));
    const auto locked = *row_asset_id(*view.search_result, *view.visible_list, row_of("geist/locked"));
    ASSERT_EQ(assets.at(material).kind(), AssetKind::Material);

    // An image record whose archive has gone: its load fails.
    AssetTable with_broken = assets;
    auto broken = *with_broken.at(albedo).get<ImageRecord>();
    broken.location.archive = archive_handle(folder.path() / "gone");
    with_broken.emplace(locked + 1, Asset{broken});

    const auto reference = [](std::uint64_t hash, Usage usage) {
        return quarn::MaterialTextureRef{.file_name = "t", .usage = usage, .name = {}, .hash = hash};
    };
    const std::vector<quarn::MaterialTextureRef> references = {
        reference(normal, Usage::Normal),    reference(0x1234, Usage::Albedo), reference(material, Usage::Specular),
        reference(locked + 1, Usage::Gloss), reference(albedo, Usage::Albedo),
    };
    const auto context = make_read_context(with_broken, catalogue.stream_db);

    std::vector<const quarn::MaterialTextureRef*> slots = {nullptr};
    for (const auto& r : references) slots.push_back(&r);
    const auto images = load_images_by_hash(slots, context);
    ASSERT_EQ(images.size(), 6u);
    const std::vector<std::optional<std::uint8_t>> expected_first = {
        std::nullopt, PreviewGame::NORMAL_FIRST, std::nullopt, std::nullopt, std::nullopt, PreviewGame::ALBEDO_FIRST};
    for (std::size_t i = 0; i < images.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(images[i].has_value(), expected_first[i].has_value());
        if (images[i]) {
            EXPECT_EQ(images[i]->frames, frames(*expected_first[i]));
        }
    }

    const auto pairs = load_material_images(references, context);
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].first, static_cast<std::uint32_t>(Usage::Normal));
    EXPECT_EQ(pairs[0].second.frames, frames(PreviewGame::NORMAL_FIRST));
    EXPECT_EQ(pairs[1].first, static_cast<std::uint32_t>(Usage::Albedo));
    EXPECT_EQ(pairs[1].second.frames, frames(PreviewGame::ALBEDO_FIRST));
}

// An entry's bytes, stored as they are across several read slices, or made by the real decoder
// from a stream that claims more than it stores: the whole entry is shown, unless the preview is no
// longer wanted, when the read or the decode gives up before its next slice or block.
TEST(RawPreview, ReadsTheWholeEntryUnlessAskedToStop) {
    constexpr std::uint64_t CLAIMED = 4 * fixtures::MEMSET_BLOCK_SIZE;
    const auto resource = counting_bytes(100, 1);
    const auto stored = counting_bytes(2 * ArchiveFile::READ_SLICE + 100, 3);
    for (const bool compressed : {true, false}) {
        SCOPED_TRACE(compressed ? "compressed" : "stored");
        fixtures::ArchiveBuilder archive;
        if (compressed) {
            archive.add_compressed("rawfile", "claim", fixtures::claiming_stream(resource, CLAIMED), CLAIMED);
        } else {
            archive.add_stored("rawfile", "video", stored);
        }
        fixtures::GameFolder folder;
        auto catalogue = Catalogue::create();
        ASSERT_EQ(load_files(catalogue, LOAD_SETTINGS,
                             {folder.write(fixtures::GameFolder::BASE_ARCHIVES.front(), archive)}),
                  std::nullopt);
        std::stop_source source;
        for (const bool stopped : {false, true}) {
            SCOPED_TRACE(stopped ? "stopped" : "wanted");
            if (stopped) source.request_stop();
            std::vector<quarn::PreviewContent> delivered;
            preview_asset(
                catalogue, 0, false, [&](quarn::PreviewContent content) { delivered.push_back(std::move(content)); },
                source.get_token());
            ASSERT_EQ(delivered.size(), 1u);
            if (stopped) {
                EXPECT_TRUE(std::holds_alternative<quarn::preview::Failed>(delivered[0]));
                continue;
            }
            const auto* bytes = std::get_if<quarn::preview::Bytes>(&delivered[0]);
            ASSERT_NE(bytes, nullptr);
            if (compressed) {
                ASSERT_EQ(bytes->data.size(), CLAIMED);
                EXPECT_TRUE(std::equal(resource.begin(), resource.end(), bytes->data.begin()));
            } else {
                EXPECT_EQ(bytes->data, stored);
            }
        }
    }
}

TEST(PreviewSwatches, OneSrgbSwatchPerColourInValueOrder) {
    const std::vector<quarn::MaterialProperty> values = {
        {quarn::Vector4{1, 0, 0, 1}, Usage::Specular},
        {std::string("text"), Usage::Albedo},
        {quarn::Vector4{0, 0, 1, 1}, Usage::Emissive},
    };
    const auto swatches = material_color_images(values);
    ASSERT_EQ(swatches.size(), 2u);
    const struct {
        Usage usage;
        std::array<std::uint8_t, 4> pixel;
    } expected[] = {{Usage::Specular, {255, 0, 0, 255}}, {Usage::Emissive, {0, 0, 255, 255}}};
    for (std::size_t i = 0; i < swatches.size(); ++i) {
        const auto& [usage, image] = swatches[i];
        EXPECT_EQ(usage, static_cast<std::uint32_t>(expected[i].usage));
        EXPECT_EQ(image.format, quarn::ImageFormat::R8G8B8A8UnormSrgb);
        EXPECT_EQ((std::pair{image.width, image.height}), (std::pair{4u, 4u}));
        ASSERT_EQ(image.frames.size(), 1u);
        ASSERT_EQ(image.frames[0].size(), 64u);
        EXPECT_TRUE(std::equal(expected[i].pixel.begin(), expected[i].pixel.end(), image.frames[0].begin()));
    }
}

TEST(PreviewTitle, LastPlainComponentOfTheDisplayName) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"textures/rock", "rock"},
        {"terrain/splat.tga$splattype=3", "splat.tga$splattype=3"},
        {"hairs/x", "x"},
        {"a\\b", "b"},
        {"a/b/", "b"},
        {"a/./", "a"},
        {"rock", "rock"},
        {"", ""},
        {"/", ""},
        {"a/..", ""},
        {".", ""},
    };
    for (const auto& [name, title] : cases) EXPECT_EQ(preview_title(name), title) << name;
}

// A load queued for the write locks while a preview holds its read locks must not hold up the
// preview's nested look-ups and parallel texture loads, nor they the load. Each round runs a model
// and a material preview beside a reload of the same game and must end in time.
TEST_F(PreviewTest, PreviewBesideALoadWaitingForTheWriteLockFinishes) {
    const auto model = row_of("models/crate");
    const auto material = row_of("m");
    constexpr auto LIMIT = std::chrono::seconds(60);
    constexpr int ROUNDS = 20;
    // Shared so that a round that hangs leaves valid state behind for its threads.
    const auto shared_catalogue = std::make_shared<Catalogue>(catalogue);
    const auto archive = game.archive;
    for (int round = 0; round < ROUNDS; ++round) {
        SCOPED_TRACE(round);
        auto done = std::make_shared<std::promise<void>>();
        auto finished = done->get_future();
        std::thread([shared_catalogue, archive, model, material, done] {
            const auto ignore = [](quarn::PreviewContent) {};
            std::thread load([&] { load_files(*shared_catalogue, LOAD_SETTINGS, {archive}); });
            preview_asset(*shared_catalogue, model, false, ignore);
            preview_asset(*shared_catalogue, material, false, ignore);
            load.join();
            done->set_value();
        }).detach();
        if (finished.wait_for(LIMIT) != std::future_status::ready) {
            FAIL() << "preview and load did not finish within the time limit";
        }
    }
}

// Holds the decodes of one thread at their start until it is opened; the other threads decode at
// once.
class DecodeGate {
public:
    OodleDecoder decoder() {
        return [this, inner = fixtures::stand_in_decoder()](std::span<const std::uint8_t> compressed,
                                                            std::span<std::uint8_t> destination) {
            std::unique_lock lock(mutex_);
            if (std::this_thread::get_id() == held_thread_) {
                entered_ = true;
                changed_.notify_all();
                changed_.wait(lock, [&] { return open_; });
            }
            lock.unlock();
            return inner(compressed, destination);
        };
    }
    void hold(std::thread::id thread) {
        std::lock_guard lock(mutex_);
        held_thread_ = thread;
    }
    bool wait_entered(std::chrono::seconds limit) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return entered_; });
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread::id held_thread_;
    bool entered_ = false;
    bool open_ = false;
};

// The preview is stopped inside its read of the model's entry, with its read locks held; a load
// is started and queues for the write locks; then the preview goes on to its material look-ups
// and parallel texture loads with that writer waiting. It must still send its model, and the load
// must then finish.
TEST_F(PreviewTest, PreviewHoldingItsLocksWhileALoadWaitsForTheWriteLockFinishes) {
    constexpr auto LIMIT = std::chrono::seconds(60);
    const auto row = row_of("models/packed");
    const auto gate = std::make_shared<DecodeGate>();
    ScopedOodleDecoder gated(gate->decoder());
    // Shared with the threads, so that a test that gives up leaves valid state behind for them.
    const auto shared_catalogue = std::make_shared<Catalogue>(catalogue);
    const auto delivered = std::make_shared<std::optional<quarn::PreviewContent>>();
    auto previewed = std::make_shared<std::promise<void>>();
    auto preview_done = previewed->get_future();
    std::thread([shared_catalogue, gate, delivered, previewed, row] {
        gate->hold(std::this_thread::get_id());
        preview_asset(*shared_catalogue, row, false,
                      [&](quarn::PreviewContent content) { *delivered = std::move(content); });
        previewed->set_value();
    }).detach();
    ASSERT_TRUE(gate->wait_entered(LIMIT)) << "the preview never read its entry";

    auto loaded = std::make_shared<std::promise<void>>();
    auto load_done = loaded->get_future();
    std::thread([shared_catalogue, archive = game.archive, loaded] {
        load_files(*shared_catalogue, LOAD_SETTINGS, {archive});
        loaded->set_value();
    }).detach();
    // The load reads the game and queues; it cannot write while the preview holds its locks.
    EXPECT_EQ(load_done.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    gate->open();

    ASSERT_EQ(preview_done.wait_for(LIMIT), std::future_status::ready) << "the preview did not finish";
    ASSERT_EQ(load_done.wait_for(LIMIT), std::future_status::ready) << "the load did not finish";
    ASSERT_TRUE(delivered->has_value());
    const auto* model = std::get_if<quarn::preview::Model>(&**delivered);
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->images.size(), 2u);
    EXPECT_TRUE(model->images[0].has_value());
}

}  // namespace
}  // namespace ombrel
