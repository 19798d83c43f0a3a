#include "quarn-utils/paths.hpp"

#include <gtest/gtest.h>

namespace quarn {
namespace {

TEST(Paths, SanitizeFileName) {
    struct Case {
        const char* name;
        const char* safe;
    };
    for (auto [name, safe] : {
             Case{"my:model?.obj ", "my_model_.obj_"},
             Case{"..hidden", "__hidden"},
             Case{"a..b.", "a..b_"},
             Case{"con", "_con"},
             Case{"NuL", "_NuL"},
             Case{"con.", "con_"},
             Case{"con.txt", "con.txt"},
             Case{"com1", "com1"},
             Case{"a\tb", "a_b"},
             Case{"...", "___"},
             Case{"", ""},
             Case{"\"*/:<>?\\|", "_________"},
             Case{":.x", "_.x"},  // a dot after a replaced character is not leading
             Case{"a\x7f"
                  "b",
                  "a\x7f"
                  "b"},                        // DEL is not a control character here
             Case{"x\u0085y", "x_y"},          // C1 controls are
             Case{"name\u3000 .", "name___"},  // every trailing blank or dot counts
             Case{"caf\u00e9 \u2014 \u00fcber", "caf\u00e9 \u2014 \u00fcber"},
             Case{"bad\xff", "bad\uFFFD"},
             // A right-to-left override shows "x<U+202E>gnp.exe" as "xexe.png"; every embedding,
             // override, isolate and mark as well as the other invisible format characters and
             // the line and paragraph separators become "_" as controls do.
             Case{"x\u202Egnp.exe", "x_gnp.exe"},
             Case{"\u202A\u202B\u202C\u202D\u202E.x", "_____.x"},  // replaced, so no dot leads
             Case{"\u2066\u2067\u2068\u2069\u200E\u200F\u061C", "_______"},
             Case{"a\u200Bb\u200Cc\u200Dd\u2060e\u2064f\uFEFFg\u00ADh", "a_b_c_d_e_f_g_h"},
             Case{"tag\U000E0041", "tag_"},
             Case{"one\u2028two\u2029three", "one_two_three"},
             Case{"end\u2028 .", "end___"},
             // Their visible neighbours and right-to-left letters stay.
             Case{"\u2010\u2030\u2070 \u05D0\u05D1", "\u2010\u2030\u2070 \u05D0\u05D1"},
         }) {
        EXPECT_EQ(sanitize_file_name(name), safe) << name;
    }
}

// A name of more than MAX_FILE_NAME_SOURCE_BYTES gives no file name: no character shrinks more
// than a tag character, four bytes that become one.
TEST(Paths, TheLongestNameThatGivesAFileName) {
    std::string tags;
    while (tags.size() < MAX_FILE_NAME_SOURCE_BYTES) tags += "\U000E0041";
    EXPECT_EQ(tags.size(), MAX_FILE_NAME_SOURCE_BYTES);
    EXPECT_EQ(sanitize_file_name(tags), std::string(MAX_FILE_NAME_BYTES, '_'));
}

TEST(Paths, ShownFileNameCutsWhatNoFileNameHolds) {
    const std::string longest(MAX_FILE_NAME_BYTES, 'w');
    struct Case {
        std::string name;
        std::string shown;
    };
    for (const auto& [name, shown] : {
             Case{"", ""},
             Case{longest, longest},
             Case{longest + "x", longest + "\u2026"},
             // Not inside a character: U+00E9 takes bytes 255 and 256.
             Case{std::string(MAX_FILE_NAME_BYTES - 1, 'w') + "\u00e9x",
                  std::string(MAX_FILE_NAME_BYTES - 1, 'w') + "\u2026"},
             Case{std::string(1 << 20, 'w'), longest + "\u2026"},
         }) {
        EXPECT_EQ(shown_file_name(name), shown) << name.size();
    }
}

TEST(Paths, SanitizePathKeepsOnlyNames) {
    struct Case {
        const char* name;
        const char* path;
    };
    for (auto [name, path] : {
             Case{"out/my:model/a?", "out/my_model/a_"},
             Case{"models\\chars\\hero", "models/chars/hero"},
             Case{"../x", "x"},
             Case{"..\\..\\etc\\passwd", "etc/passwd"},
             Case{"/abs/./name", "abs/name"},
             Case{"C:\\out\\a", "out/a"},
             Case{"c:rel", "rel"},
             Case{"\\\\server\\share\\f", "server/share/f"},
             Case{"a//b\\", "a/b"},
             Case{"x/C:y", "x/C_y"},
             Case{"..", ""},
             Case{"", ""},
         }) {
        EXPECT_EQ(sanitize_path(name), std::filesystem::path(path)) << name;
        // Joined to any folder, the result stays inside it.
        auto joined = (std::filesystem::path("/out") / sanitize_path(name)).lexically_normal();
        EXPECT_EQ(joined.string().rfind("/out", 0), 0u) << name;
    }
}

TEST(Paths, RelativePath) {
    struct Case {
        const char* path;
        const char* base;
        std::optional<const char*> relative;
    };
    for (auto [path, base, relative] : {
             Case{"/out/models/a/a.kelp", "/out/worlds/w", "../../models/a/a.kelp"},
             Case{"/a/b", "/a/b", ""},
             Case{"/a/b", "/a", "b"},
             Case{"/a", "/a/b/c", "../.."},
             Case{"a", "/x", std::nullopt},
             Case{"/x", "a", "/x"},
             Case{"x", "../y", std::nullopt},
             Case{"a/b", "./c", "a/../b"},  // a "." in the base passes the path component over
             Case{"a/b", "a/./c", "../b"},
             Case{"/A/b", "/a/b", "../../A/b"},
             Case{"/out/m/", "/out", "m"},
         }) {
        auto result = relative_path(path, base);
        if (relative) {
            ASSERT_TRUE(result) << path << " from " << base;
            EXPECT_EQ(*result, std::filesystem::path(*relative)) << path << " from " << base;
        } else {
            EXPECT_FALSE(result) << path << " from " << base;
        }
    }
}

TEST(Paths, FileStemText) {
    struct Case {
        std::string path;
        std::string stem;
    };
    for (const auto& [path, stem] : {
             Case{"/out/rock.old", "rock"},
             Case{"rock", "rock"},
             Case{"a/.hidden", ".hidden"},
             Case{"a/b.tar.gz", "b.tar"},
             Case{"/out/", ""},
             Case{"bad\xff\xfename.x", "bad\uFFFD\uFFFDname"},
         }) {
        EXPECT_EQ(file_stem_text(path), stem) << path;
    }
}

}  // namespace
}  // namespace quarn
