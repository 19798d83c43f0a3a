/*
 * Pins name_hash to known 64-bit values. Case by case across asset kinds, it then checks each
 * Asset's id, which is name_hash of a text derived from its name, and its display name. The same
 * table checks that the per-kind display-name helpers used by exports agree with
 * Asset::display_name. A last test maps locale codes to their text.
 */
#include "src/catalogue/asset_names.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/tests/fixtures/asset_test_records.hpp"

namespace ombrel {
namespace {

using testing::image_asset;
using testing::make_asset;
using testing::raw_file_asset;

// Values printed by `xxhsum -H3` (Debian's xxhash) for the same bytes.
TEST(AssetNames, HashMatchesXxhsum) {
    const struct {
        std::string_view text;
        std::uint64_t hash;
    } golden[] = {
        {"", 0x2d06800538d394c2},
        {"abc", 0x78af5f94892f3950},
        {"textures/rock_mtlkind=stone", 0x8c7958b0ecf99155},
        {"chars/hero", 0x85446fe5b6fd8305},
    };
    // Each known text must give exactly its recorded hash; a failure prints the text.
    for (const auto& [text, hash] : golden) {
        EXPECT_EQ(name_hash(text), hash) << text;
    }
}

// One expectation per asset: id_text is hashed and compared with the asset's id, and display is
// compared with every display-name function that applies.
struct NameCase {
    Asset asset;
    std::string id_text;  // the text whose hash is the id
    std::string display;
};

// Builds the display suffix a model gets for its "$" options: an underscore followed by the hash
// of rest in lower-case hex, padded to at least eight digits.
std::string model_hash_suffix(std::string_view rest) { return fmt::format("_{:08x}", name_hash(rest)); }

// World display names drop the first 26 bytes, so this prefix vanishes: WORLD_PREFIX plus
// "maps/city.staticinstances" shows as "maps/city", and the prefix alone shows as empty.
const std::string WORLD_PREFIX = "abcdefghijklmnopqrstuvwxyz";  // 26 bytes

// Worked examples: image usage 1 keeps the mtlkind option and usage 4 drops it, while usage 0
// keeps the last one, so "a.tga$mtlkind=x$other$mtlkind=y" hashes "a.tga_mtlkind=y", with "$"
// turned into "_". The misspelt and upper-case options in "a.tga$mtlkin$MTLKIND=x" are not kept. A
// raw file whose locale code 7 lies outside 400 to 435 still hashes with "None" and shows "none/".
const std::vector<NameCase> NAME_CASES = {
    // Images: the option kept in the id follows the usage; the display name cuts at the first ".".
    {image_asset("textures/rock$mtlkind=stone", 1), "textures/rock_mtlkind=stone", "textures/rock$mtlkind=stone"},
    {image_asset("textures/rock.tga$mtlkind=stone", 1), "textures/rock.tga_mtlkind=stone", "textures/rock"},
    {image_asset("textures/rock$mtlkind=stone", 4), "textures/rock", "textures/rock$mtlkind=stone"},
    {image_asset("n.tga$mtlkind=a$smoothnessnormal=1", 4), "n.tga_smoothnessnormal=1", "n"},
    {image_asset("a.tga$mtlkind=x$other$mtlkind=y", 0), "a.tga_mtlkind=y", "a"},
    {image_asset("a.tga$mtlkind", 0), "a.tga_mtlkind", "a"},
    {image_asset("a.tga$mtlkin$MTLKIND=x", 0), "a.tga", "a"},
    {image_asset("models/a.lwo/tex$mtlkind=x", 1), "models/a.lwo/tex$mtlkind=x", "models/a"},
    {image_asset("b.stsdk$splattype=1", 24), "b.stsdk$splattype=1", "b.stsdk$splattype=1"},
    {image_asset("a$mtlkind=x.lwo", 1), "a_mtlkind=x.lwo", "a$mtlkind=x"},
    {image_asset("terrain/splat.tga$splattype=3", 24), "terrain/splat.tga_splattype=3",
     "terrain/splat.tga$splattype=3"},
    {image_asset("t.tga$mtlkind=a", 24), "t.tga", "t.tga$mtlkind=a"},
    {image_asset("t.tga$eclayerregion=2$mtlkind=a", 25), "t.tga_eclayerregion=2", "t.tga$eclayerregion=2$mtlkind=a"},
    {image_asset("a/b.tga", 5), "a/b.tga", "a/b_cv"},
    {image_asset("$mtlkind=x", 0), "_mtlkind=x", "$mtlkind=x"},
    // Models: the id lower-cases the whole name; "$" options after the "." become their hash.
    {make_asset(AssetKind::Model, "Chars/Hero"), "chars/hero", "Chars/Hero"},
    {make_asset(AssetKind::Model, "props/barrel.lwo"), "props/barrel.lwo", "props/barrel"},
    {make_asset(AssetKind::Model, "props/barrel.lwo$dmg=1"), "props/barrel.lwo$dmg=1",
     "props/barrel" + model_hash_suffix(".lwo$dmg=1")},
    {make_asset(AssetKind::Model, "props/a$b"), "props/a$b", "props/a$b"},
    {make_asset(AssetKind::Model, ".lwo$x"), ".lwo$x", model_hash_suffix(".lwo$x")},
    {make_asset(AssetKind::Model, "Hair/Long.lwo", true), "hair/long.lwo", "hairs/Hair/Long"},
    {make_asset(AssetKind::Model, "Chars/ÉCLAIR/ΟΔΟΣ"), "chars/éclair/οδος", "Chars/ÉCLAIR/ΟΔΟΣ"},
    {make_asset(AssetKind::Model, "Straße/İ"), "straße/i̇", "Straße/İ"},
    // The kinds that hash the whole name.
    {make_asset(AssetKind::Skeleton, "chars/hero.skel"), "chars/hero.skel", "chars/hero"},
    {make_asset(AssetKind::WorldEntities, "maps/city.entities"), "maps/city.entities", "maps/city"},
    {make_asset(AssetKind::World, WORLD_PREFIX + "maps/city.staticinstances"),
     WORLD_PREFIX + "maps/city.staticinstances", "maps/city"},
    {make_asset(AssetKind::World, WORLD_PREFIX), WORLD_PREFIX, ""},
    {make_asset(AssetKind::World, "maps/short.si"), "maps/short.si", "maps/short"},
    // Byte 26 inside "é": the cut moves on to the next character.
    {make_asset(AssetKind::World, WORLD_PREFIX.substr(1) + "érest.si"), WORLD_PREFIX.substr(1) + "érest.si", "rest"},
    // Materials.
    {make_asset(AssetKind::Material, "mat/stone.v2"), "mat/stone.v2", "mat/stone.v2"},
    {make_asset(AssetKind::Material, "h/x", true), "hairs/h/x", "hairs/h/x"},
    // Animations share an id up to their first "$".
    {make_asset(AssetKind::Animation, "run$fast"), "run", "run$fast"},
    {make_asset(AssetKind::Animation, "walk.anim$x"), "walk.anim", "walk"},
    {make_asset(AssetKind::Animation, ".anim"), ".anim", ""},
    {make_asset(AssetKind::AnimationSet, "g/idle.geist$m", true), "g/idle.geist", "g/idle"},
    // Raw files: type, name and locale in the id; the locale leads the display name.
    {raw_file_asset("x/y", "rs_emb_sfile"), "rs_emb_sfile/x/y/None", "x/y"},
    {raw_file_asset("x/y", "rs_emb_sfile", Locale::EnUs), "rs_emb_sfile/x/y/EnUs", "enus/x/y"},
    {raw_file_asset("v.dat", "compfile", Locale::ZhTw), "compfile/v.dat/ZhTw", "zhtw/v.dat"},
    {raw_file_asset("v.dat", "x", static_cast<Locale>(7)), "x/v.dat/None", "none/v.dat"},
};

TEST(AssetNames, IdAndDisplayNameByKind) {
    for (const NameCase& c : NAME_CASES) {
        SCOPED_TRACE(c.asset.location().name);
        // The id must equal the hash of the expected text, so a wrong derivation shows up as a
        // hash mismatch traced to the asset's name.
        EXPECT_EQ(c.asset.id(), name_hash(c.id_text));
        EXPECT_EQ(c.asset.display_name(), c.display);
        // The exports name files by the kinds' own rules; they must agree with the list's.
        if (const auto* image = c.asset.get<ImageRecord>()) {
            EXPECT_EQ(image_display_name(*image), c.display);
        }
        if (const auto* model = c.asset.get<ModelRecord>()) {
            EXPECT_EQ(model_display_name(*model), c.display);
        }
        if (const auto* raw = c.asset.get<RawFileRecord>()) {
            EXPECT_EQ(raw_file_display_name(*raw), c.display);
        }
    }
}

TEST(AssetNames, LocaleText) {
    const struct {
        std::uint16_t code;
        std::string_view text;
    } cases[] = {
        {0, "None"},   {399, "None"}, {400, "ArAe"}, {407, "EnUs"},    {413, "ElGr"},
        {420, "NbNo"}, {435, "ZhTw"}, {436, "None"}, {0xFFFF, "None"},
    };
    for (const auto& [code, text] : cases) {
        // Only codes 400 to 435 have names, for example 407 is EnUs; 399, 436 and the largest code
        // all read as "None".
        EXPECT_EQ(locale_text(static_cast<Locale>(code)), text) << code;
    }
}

}  // namespace
}  // namespace ombrel
