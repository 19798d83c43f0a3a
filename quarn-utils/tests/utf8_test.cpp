#include "quarn-utils/utf8.hpp"

#include <gtest/gtest.h>

namespace quarn {
namespace {

TEST(EscapeControls, HostileTextsPrintAsEscapesAndOrdinaryNamesUnchanged) {
    struct Case {
        std::string text;
        std::string printed;
    };
    const Case cases[] = {
        // Ordinary names, backslashes and non-ASCII letters included.
        {"models/props/barrel_01.lwo", "models/props/barrel_01.lwo"},
        {"textures\\rock$mtlkind=albedo", "textures\\rock$mtlkind=albedo"},
        {"caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80",
         "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80"},
        {"", ""},
        // A colour change, a title change ended by BEL, a line rewritten from its start.
        {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
        {"\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},
        {"ok\rEVIL", "ok\\x0dEVIL"},
        {"a\nb\tc", "a\\x0ab\\x09c"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        {"del\x7f", "del\\x7f"},
        // C1 controls: U+009B is a one-character CSI, U+0085 a line break.
        {"\xc2\x9b"
         "2J",
         "\\u009b2J"},
        {"\xc2\x80\xc2\x85\xc2\x9f", "\\u0080\\u0085\\u009f"},
        {"\xc2\xa0 stays", "\xc2\xa0 stays"},  // U+00A0 is no control
        // A right-to-left override before "gnp.txt" shows it as "txt.png"; then each embedding,
        // override and isolate, and the marks.
        {"barrel\xe2\x80\xaegnp.txt", "barrel\\u202egnp.txt"},
        {"\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad", "\\u202a\\u202b\\u202c\\u202d"},
        {"\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9", "\\u2066\\u2067\\u2068\\u2069"},
        {"\xe2\x80\x8e\xe2\x80\x8f\xd8\x9c", "\\u200e\\u200f\\u061c"},
        // Other invisible format characters: zero-width space and joiner, byte order mark, soft
        // hyphen, and a tag character past U+FFFF; line and paragraph separators.
        {"a\xe2\x80\x8b"
         "b\xe2\x80\x8d"
         "c\xef\xbb\xbf"
         "d\xc2\xad",
         "a\\u200bb\\u200dc\\ufeffd\\u00ad"},
        {"tag\xf3\xa0\x81\x81", "tag\\U000e0041"},
        {"one\xe2\x80\xa8two\xe2\x80\xa9", "one\\u2028two\\u2029"},
        // Their visible neighbours, and right-to-left letters, stay.
        {"\xe2\x80\x90\xe2\x80\xb0\xe2\x81\xb0 \xd7\x90\xd7\x91",
         "\xe2\x80\x90\xe2\x80\xb0\xe2\x81\xb0 \xd7\x90\xd7\x91"},
        // Bytes that start no well-formed sequence, a raw 8-bit CSI among them.
        {"\x9b"
         "2J",
         "\\x9b2J"},
        {"\xff\xfe", "\\xff\\xfe"},
        {"\xc0\xaf", "\\xc0\\xaf"},           // overlong "/"
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},  // a surrogate
        {"cut \xe6\x97", "cut \\xe6\\x97"},   // a sequence cut short
        {"\xc2\x1b[m", "\\xc2\\x1b[m"},       // a lead byte before ESC
    };
    for (const Case& c : cases) {
        EXPECT_EQ(escape_controls(c.text), c.printed) << c.printed;
    }
}

}  // namespace
}  // namespace quarn
