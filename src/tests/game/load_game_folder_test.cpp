/*
 * Checks two steps of game loading that need no archive contents, so the fixtures write empty
 * files. find_game_folder is expected to climb from a picked archive to the nearest ancestor
 * holding an entry named gameresources_pc.resources, and otherwise to stay in the picked file's
 * own folder. archive_list is expected to join the picked paths with the base archives that exist
 * in that folder, drop a picked base archive so it appears once, and order the result by comparing
 * path components as raw bytes.
 */
#include <gtest/gtest.h>

#include "src/game/game_loader.hpp"
#include "src/tests/fixtures/game_folder.hpp"

namespace ombrel {
namespace {

using fixtures::GameFolder;
namespace fs = std::filesystem;

TEST(LoadGameFolder, WalksUpToTheMainArchiveElseStaysInThePickedFilesFolder) {
    GameFolder game;
    // An empty file is enough here, because only the presence of the name marks the game folder.
    game.write("gameresources_pc.resources", std::vector<std::uint8_t>{});
    GameFolder lone;
    GameFolder named;
    named.make_folder("gameresources_pc.resources");  // anything of that name marks the game folder

    const struct {
        fs::path picked;
        // The folder expected for the picked path; a bare relative name gives an empty path, and
        // the root stays the root.
        fs::path folder;
    } cases[] = {
        {game.path() / "gameresources_pc.resources", game.path()},
        {game.path() / "sub" / "deeper" / "x.resources", game.path()},
        {lone.path() / "mods" / "x.resources", lone.path() / "mods"},
        {named.path() / "a" / "b.resources", named.path()},
        {"x.resources", ""},
        {"/", "/"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(find_game_folder(c.picked), c.folder) << c.picked;
    }
}

TEST(LoadGameFolder, AddsTheExistingBaseArchivesOnceAndSortsByComponentBytes) {
    GameFolder game;
    // Every base archive exists in this folder, so each case that uses it expects all of them in
    // the list.
    for (const auto name : BASE_ARCHIVES) game.write(name, std::vector<std::uint8_t>{});
    GameFolder partial;
    // Only one base archive exists in this folder, which shows that the missing ones are left out.
    partial.write("gamerenderprogs_pc.resources", std::vector<std::uint8_t>{});
    const auto& g = game.path();

    const struct {
        std::vector<fs::path> picked;
        fs::path folder;
        std::vector<fs::path> archives;
    } cases[] = {
        // The picked main archive is not added again, also when spelt with a doubled separator.
        {{g / "gameresources_pc.resources"},
         g,
         {g / "gamerenderprogs_patch1_pc.resources", g / "gamerenderprogs_patch2_pc.resources",
          g / "gamerenderprogs_pc.resources", g / "gameresources_patch1_pc.resources",
          g / "gameresources_pc.resources"}},
        {{fs::path(g.string() + "//gameresources_pc.resources")},
         g,
         {g / "gamerenderprogs_patch1_pc.resources", g / "gamerenderprogs_patch2_pc.resources",
          g / "gamerenderprogs_pc.resources", g / "gameresources_patch1_pc.resources",
          g.string() + "//gameresources_pc.resources"}},
        // Components compare whole: the folder "dlc" sorts before "gamerenderprogs...", and
        // "Z" (0x5A) before "a" (0x61).
        {{g / "zz.resources", g / "dlc" / "Z.resources", g / "dlc" / "a.resources"},
         g,
         {g / "dlc" / "Z.resources", g / "dlc" / "a.resources", g / "gamerenderprogs_patch1_pc.resources",
          g / "gamerenderprogs_patch2_pc.resources", g / "gamerenderprogs_pc.resources",
          g / "gameresources_patch1_pc.resources", g / "gameresources_pc.resources", g / "zz.resources"}},
        // Only base archives that exist join.
        {{partial.path() / "x.resources"},
         partial.path(),
         {partial.path() / "gamerenderprogs_pc.resources", partial.path() / "x.resources"}},
    };
    for (const auto& c : cases) {
        // The first picked path labels a failing case.
        EXPECT_EQ(archive_list(c.picked, c.folder), c.archives) << c.picked.front();
    }
}

}  // namespace
}  // namespace ombrel
