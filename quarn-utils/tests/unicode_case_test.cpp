/*
 * Tests to_lower and capitalize_first against tables of inputs and expected outputs. The cases
 * cover the ASCII fast path, ICU's root-locale rules for the Turkish capitals and the Greek final
 * sigma, and upper-case forms that grow one letter into several.
 */
#include "quarn-utils/unicode_case.hpp"

#include <gtest/gtest.h>

namespace quarn {
namespace {

TEST(UnicodeCase, ToLower) {
    struct Case {
        const char* text;
        const char* lower;
    };
    for (auto [text, lower] : {
             Case{"Chars/Hero_01.LWO", "chars/hero_01.lwo"},
             Case{"", ""},
             Case{"\u00c9LAN", "\u00e9lan"},
             Case{"\u0130stanbul", "i\u0307stanbul"},  // root locale: dotted capital I keeps its dot
             Case{"I", "i"},                           // and no dotless i
             Case{"\u039f\u0394\u039f\u03a3", "\u03bf\u03b4\u03bf\u03c2"},  // final sigma
             Case{"\u03a3A", "\u03c3a"},
             Case{"\u0414\u043e\u043c", "\u0434\u043e\u043c"},
             Case{"\u65e5\u672c", "\u65e5\u672c"},
         }) {
        EXPECT_EQ(to_lower(text), lower) << text;
    }
    // Only the length is pinned: the invalid byte is neither dropped nor widened, and the two
    // letters stay one byte each.
    EXPECT_EQ(to_lower("A\xffZ").size(), 3u);  // invalid bytes never fail
}

TEST(UnicodeCase, CapitalizeFirst) {
    struct Case {
        const char* text;
        const char* capitalized;
    };
    for (auto [text, capitalized] : {
             // Only the first character changes, even when it expands: U+00DF becomes "SS", U+FB03
             // becomes "FFI", and a leading digit stays as it is.
             Case{"ombrel", "Ombrel"},
             Case{"\u00e9lan", "\u00c9lan"},
             Case{"1abc", "1abc"},
             Case{"", ""},
             Case{"\u00dfa", "SSa"},
             Case{"\ufb03x", "FFIx"},
             Case{"aBC", "ABC"},
         }) {
        EXPECT_EQ(capitalize_first(text), capitalized) << text;
    }
}

}  // namespace
}  // namespace quarn
