/*
 * Checks how the export names its outputs. The tests call the naming functions directly: the
 * model, raw-file and animation folders below the output root, the root used when none is set, and
 * the stem and extension helpers. Each naming test builds its context with only the output
 * directory set. No test writes anything to disk.
 */
#include "src/export/output_paths.hpp"

#include <gtest/gtest.h>


#include "src/tests/fixtures/asset_test_records.hpp"
#include "src/tests/fixtures/game_folder.hpp"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::make_asset;
using testing::raw_file_asset;

// A default context whose only setting is the output root; passing nullopt leaves the root unset,
// which is the case where output_root falls back to the default folder.
ExportContext context_with_root(std::optional<fs::path> root) {
    ExportContext context;
    context.settings.output_directory = std::move(root);
    return context;
}

// Every asset name the export joins to a category folder, and where it lands below the root. The
// folders are only named: the first file written into one makes it.
TEST(OutputPaths, FolderLayouts) {
    // The temporary folder exists, but "out" below it is never made. The check at the end relies
    // on that to show that naming creates nothing.
    fixtures::GameFolder folder;
    const auto context = context_with_root(folder.path() / "out");
    struct Case {
        Asset asset;
        fs::path expected;  // relative to the output root
    };
    // Names with folders keep those folders, and a bare name gets a folder of its stem:
    // "barrel.lwo" becomes models/barrel. No "..", leading slash or drive prefix climbs above the
    // category folder, and in raw-file paths ':' and '?' become '_'.
    const Case cases[] = {
        {make_asset(AssetKind::Model, "models/props/barrel_01.lwo"), "models/models/props"},
        {make_asset(AssetKind::Model, "barrel"), "models/barrel"},
        {make_asset(AssetKind::Model, "barrel.lwo"), "models/barrel"},
        {make_asset(AssetKind::Model, "up/../../crate"), "models/up"},
        {make_asset(AssetKind::Model, "../../up/crate"), "models"},  // the name ends at its first dot
        {make_asset(AssetKind::Model, "/root/crate"), "models/root"},
        {make_asset(AssetKind::Model, "C:\\props\\crate"), "models/props"},
        {make_asset(AssetKind::Model, ".."), "models"},
        {raw_file_asset("strings/english.lang", "t"), "raw_files/strings/english.lang"},
        {raw_file_asset("strings/english.lang", "t", Locale::EnUs), "raw_files/enus/strings/english.lang"},
        {raw_file_asset("../../../etc/passwd", "t"), "raw_files/etc/passwd"},
        {raw_file_asset("x/a:b/c?.txt", "t"), "raw_files/x/a_b/c_.txt"},
        {make_asset(AssetKind::AnimationSet, "geist/idle.geistmotion", true), "animations/geist/idle"},
        {make_asset(AssetKind::AnimationSet, "/x//walk", true), "animations/x/walk"},
        {make_asset(AssetKind::AnimationSet, "/../walk", true), "animations"},
    };
    // Each case picks its function by record type: models go to model_folder, raw files to
    // raw_file_path under "raw_files", and anything else to animation_folder, which takes the
    // whole asset.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asset.location().name);
        fs::path named;
        if (const auto* model = c.asset.get<ModelRecord>()) {
            named = model_folder(context, *model);
        } else if (const auto* raw_file = c.asset.get<RawFileRecord>()) {
            named = raw_file_path(context, *raw_file, "raw_files");
        } else {
            named = animation_folder(context, c.asset);
        }
        EXPECT_EQ(named, folder.path() / "out" / c.expected);
    }
    // The root stays absent, so the naming calls above made no folder.
    EXPECT_FALSE(fs::exists(folder.path() / "out"));
}

// A relative root is joined as given: "out/./here" keeps its "./" rather than being normalized.
TEST(OutputPaths, RootIsTheOutputFolderAsGivenElseTheDefault) {
    const auto model = make_asset(AssetKind::Model, "barrel");
    EXPECT_EQ(model_folder(context_with_root("out/./here"), *model.get<ModelRecord>()),
              fs::path("out/./here/models/barrel"));
    EXPECT_EQ(output_root(context_with_root(std::nullopt).settings), quarn::default_output_directory());
    EXPECT_EQ(quarn::default_output_directory().filename(), "exported_files");
}

// file_stem drops from the last dot, except on a name like ".hidden" whose only dot leads. replace
// swaps that extension, and append keeps it: "end." gives stem "end" but appended "end..png".
TEST(OutputPaths, ExtensionRules) {
    struct Case {
        std::string_view name, stem, replaced, appended;
    };
    const Case cases[] = {
        {"wall.tga", "wall", "wall.png", "wall.tga.png"},
        {"wall", "wall", "wall.png", "wall.png"},
        {".hidden", ".hidden", ".hidden.png", ".hidden.png"},
        {"a.b.c", "a.b", "a.b.png", "a.b.c.png"},
        {"end.", "end", "end.png", "end..png"},
        {"", "", ".png", ".png"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(file_stem(c.name), c.stem) << c.name;
        EXPECT_EQ(replace_extension(c.name, "png"), c.replaced) << c.name;
        EXPECT_EQ(append_extension(c.name, "png"), c.appended) << c.name;
    }
}

}  // namespace
}  // namespace ombrel
