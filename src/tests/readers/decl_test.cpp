#include "src/readers/decl.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <random>
#include <string>

#include "src/readers/decl_lexer.hpp"

namespace ombrel {
namespace {

// A compact text of a parsed tree, so a case reads as one line: a block is its optional name
// and its items in braces; an item is key, ":label" when there is one, "=" and the value.
std::string describe(const Decl& block);

std::string describe(const DeclValue& value) {
    struct Describe {
        std::string operator()(DeclValue::Null) const { return "null"; }
        std::string operator()(DeclValue::Integer v) const { return "i" + std::to_string(v.value); }
        std::string operator()(DeclValue::Float v) const {
            char text[32];
            const auto end = std::to_chars(text, text + sizeof text, v.value).ptr;
            return "f" + std::string(text, end);
        }
        std::string operator()(DeclValue::Bool v) const { return v.value ? "true" : "false"; }
        std::string operator()(DeclValue::String v) const { return "\"" + std::string(v.text) + "\""; }
        std::string operator()(const Decl& v) const { return describe(v); }
    };
    return std::visit(Describe{}, value.kind);
}

std::string describe(const Decl& block) {
    std::string text(block.name.value_or(""));
    text += "{";
    for (const DeclItem& item : block.items) {
        if (&item != &block.items.front()) text += " ";
        text += item.key;
        if (item.label) text += ":" + std::string(*item.label);
        text += "=" + describe(item.value);
    }
    return text + "}";
}

// Every token of a text, joined by "|".
std::string tokens_of(std::string_view text) {
    std::string joined;
    while (auto token = DeclLexer::next_token(text)) {
        if (!joined.empty()) joined += "|";
        joined += token->text;
        text = token->rest;
    }
    return joined;
}

TEST(DeclLexer, Tokens) {
    struct Case {
        std::string_view text, tokens;
    };
    const Case cases[] = {
        {"", ""},
        {" \t\r\n\v\f", ""},
        {"  a b\t\nc ", "a|b|c"},
        {"x=1; {a}", "x=1;|{a}"},
        // A quote is always a token of its own and drops what its run gathered.
        {"key=\"v\";", "\"|\"|;"},
        {"\"\"", "\"|\""},
        // Unicode white space separates; other characters, also invisible ones, do not.
        {"a\u00A0b\u3000c\u2028d\u0085e\u1680f\u202Fg\u205Fh\u200Ai", "a|b|c|d|e|f|g|h|i"},
        {"\u00E9\u200Bx \u00E9", "\u00E9\u200Bx|\u00E9"},
        // Malformed UTF-8 is never white space, and a truncated sequence at the end is kept.
        {"\xff\xc2 a \xe3\x80", "\xff\xc2|a|\xe3\x80"},
    };
    for (const Case& c : cases) EXPECT_EQ(tokens_of(c.text), c.tokens) << c.text;
}

TEST(DeclLexer, TokenRestStartsAfterTheToken) {
    const auto token = DeclLexer::next_token("  ab\u3000cd");
    ASSERT_TRUE(token);
    EXPECT_EQ(token->text, "ab");
    EXPECT_EQ(token->rest, "\u3000cd");

    const auto quote = DeclLexer::next_token("ab\"cd");
    ASSERT_TRUE(quote);
    EXPECT_EQ(quote->rest, "cd");
}

TEST(DeclLexer, QuotedStringsAndStatements) {
    struct Case {
        std::string_view text;
        std::optional<std::string_view> string, rest;
    };
    const Case cases[] = {
        {"abc\"rest", "abc", "rest"},
        {"\"x", "", "x"},
        {R"(a\"b"c)", R"(a\"b)", "c"},
        // The quote after an escaped backslash still follows a backslash.
        {R"(a\\"b)", std::nullopt, std::nullopt},
        {"no end", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto string = DeclLexer::quoted_string(c.text);
        ASSERT_EQ(string.has_value(), c.string.has_value()) << c.text;
        if (!string) continue;
        EXPECT_EQ(string->text, *c.string);
        EXPECT_EQ(string->rest, *c.rest);
    }
    EXPECT_EQ(DeclLexer::skip_statement("a;b;c"), "b;c");
    EXPECT_EQ(DeclLexer::skip_statement("abc"), "");
}

// Blocks: the text, then the tree it gives, or "" when it does not parse.
TEST(Decl, ParseBlock) {
    struct Case {
        std::string_view text, tree;
    };
    const Case cases[] = {
        {"{ edit = { spawnPosition = { x = 1; y = -2.5; z = 3e2; } } }",
         "{edit={spawnPosition={x=i1 y=f-2.5 z=f300}}}"},
        {"{ }", "{}"},
        // Braces are tokens only between white space.
        {"{}", ""},
        // Statement ends: a separate ";", a missing one that swallows the next statement, a
        // doubled one, a quoted value followed by junk, and no ";" left at all.
        {"{ a = 5 ; }", "{a=i5}"},
        {"{ a = 5\n b = 6;\n c = 7; }", "{a=i5 c=i7}"},
        {"{ a = 5;; }", "{a=i5}"},
        {"{ a = \"x\" junk; b = 1; }", "{a=\"x\" b=i1}"},
        {"{ a = 1 }", ""},
        {"{ a = 5;x }", ""},
        // Strings keep spaces and backslashes; an escaped quote does not end them.
        {"{ a = \"x y\"; }", "{a=\"x y\"}"},
        {R"({ a = "x\"y"; })", R"({a="x\"y"})"},
        {"{ a = \"open; }", ""},
        // Integers.
        {"{ a = +7; b = 0; }", "{a=i7 b=i0}"},
        {"{ a = 18446744073709551615; }", "{a=i18446744073709551615}"},
        {"{ a = 18446744073709551616; }", ""},
        {"{ a = +; }", ""},
        {"{ a = ++1; }", ""},
        // Decimal floats: "-" always makes a float; only a lower-case "e".
        {"{ a = -0; b = -2; c = .5; d = 5.; e = 1e5; f = 2.5e-1; g = +1.5; }",
         "{a=f-0 b=f-2 c=f0.5 d=f5 e=f1e+05 f=f0.25 g=f1.5}"},
        {"{ a = 1E5; }", ""},
        {"{ a = -; }", ""},
        {"{ a = e; }", ""},
        {"{ a = 1e; }", ""},
        {"{ a = 1.5.2; }", ""},
        {"{ a = +-1; }", ""},
        {"{ a = 1-2; }", ""},
        // Beyond the float range: the nearest float, infinity or zero; subnormals survive.
        {"{ a = 1e39; b = -1e39; c = 1e-50; d = -7e-46; e = 1e-40; f = 0.000e999999999999999999; }",
         "{a=finf b=f-inf c=f0 d=f-0 e=f1e-40 f=f0}"},
        // The bits of a double.
        {"{ a = $0x3ff0000000000000; b = $0x+3FF8000000000000; c = $0x3fb999999999999a; }", "{a=f1 b=f1.5 c=f0.1}"},
        // Doubles past the largest float round to it up to halfway to the next power of two.
        {"{ a = $0x7ff0000000000000; b = $0xc7efffffefffffff; c = $0x47effffff0000000; }",
         "{a=finf b=f-3.4028235e+38 c=finf}"},
        {"{ a = $0x; }", ""},
        {"{ a = $0x+; }", ""},
        {"{ a = $0x-1; }", ""},
        {"{ a = $0x1g; }", ""},
        {"{ a = $0x10000000000000000; }", ""},
        // Words.
        {"{ a = NULL; b = true; c = false; }", "{a=null b=true c=false}"},
        {"{ a = null; }", ""},
        {"{ a = abc; }", ""},
        {"{ a = ; }", ""},
        // Labels and nested blocks.
        {"{ entityDef player { } }", "{entityDef:player={}}"},
        {"{ a b c = 1; }", "{a:c=i1}"},
        {"{ a ; = 1; }", "{a:;=i1}"},
        {"{ a = { } b = 2; }", "{a={} b=i2}"},
        {"{ a = { b = x; } }", ""},
        // Bare quoted texts are items with no value.
        {"{ \"one\" \"two\" }", "{one=null two=null}"},
        {"{ \"open }", ""},
        // key="v" without spaces: v is a bare text and ";" the key of the next statement.
        {"{ key=\"v\"; = 1; }", "{v=null ;=i1}"},
        // Text ending inside a block, or not starting with one.
        {"{ a = 1;", ""},
        {"{ a", ""},
        {"{ a =", ""},
        {"a = 1; }", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        const auto parsed = Decl::parse_block(c.text, std::nullopt, false);
        EXPECT_EQ(parsed.block ? describe(*parsed.block) : "", c.tree) << c.text;
        if (!parsed.block) {
            EXPECT_EQ(parsed.rest, c.text);
        }
    }
}

TEST(Decl, ParseBlockRestAndOpenConsumed) {
    const auto parsed = Decl::parse_block(" a = 1; } tail", "name", true);
    ASSERT_TRUE(parsed.block);
    EXPECT_EQ(describe(*parsed.block), "name{a=i1}");
    EXPECT_EQ(parsed.rest, " tail");
}

TEST(Decl, FindModel) {
    const auto parsed = Decl::parse_block(
        "{ value = { Model = \"a\"; x = 1; model = \"b\"; model = \"c\"; } none = { x = 1; } number = 1; }",
        std::nullopt, false);
    ASSERT_TRUE(parsed.block);
    const auto& items = parsed.block->items;
    const DeclItem* model = Decl::find_model(items[0].value);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(std::get<DeclValue::String>(model->value.kind).text, "b");
    EXPECT_EQ(Decl::find_model(items[1].value), nullptr);
    EXPECT_EQ(Decl::find_model(items[2].value), nullptr);
}

std::string describe(const ReadResult<std::vector<Decl>>& file) {
    if (!file) return file.error().is<ReadError::InvalidDecl>() ? "invalid" : "other error";
    std::string text;
    for (const Decl& block : *file) text += (text.empty() ? "" : " ") + describe(block);
    return text;
}

TEST(Decl, ParseEntities) {
    struct Case {
        std::string_view text, blocks;
    };
    const Case cases[] = {
        {"", ""},
        {"Version 7 HierarchyVersion 1 entity { }", "Version{value=i7} HierarchyVersion{value=i1} entity{}"},
        {"Version +5 HierarchyVersion -5", "Version{value=i5} HierarchyVersion{}"},
        {"Version abc entity { }", "Version{} entity{}"},
        {"Version", "Version{}"},
        {"entity { a = 1; }\nentity {\n\tentityDef x { b = \"m\"; }\n}", "entity{a=i1} entity{entityDef:x={b=\"m\"}}"},
        {"{ a = 1; } entity { }", "{a=i1} entity{}"},
        {"properties { a = 1; } { x = 1; }", "{x=i1}"},
        {"properties { a { } b }", "invalid"},
        {"properties { a", ""},
        {"entity x { }", "invalid"},
        {"entity", "invalid"},
        {"entity { a = ; }", "invalid"},
        {"Version 1 { a", "invalid"},
        {"entity { } junk", "invalid"},
        {"entity { } }", "invalid"},
        {"version 1", "invalid"},
    };
    for (const Case& c : cases) EXPECT_EQ(describe(parse_entities(c.text)), c.blocks) << c.text;
}

// Every text of the tree lies inside the source: nothing is copied.
void expect_views_into(const Decl& block, std::string_view source) {
    const auto inside = [&](std::string_view text) {
        return text.data() >= source.data() && text.data() + text.size() <= source.data() + source.size();
    };
    if (block.name) {
        EXPECT_TRUE(inside(*block.name));
    }
    for (const DeclItem& item : block.items) {
        EXPECT_TRUE(inside(item.key) || item.key == "value");  // the key of a header's number
        if (item.label) {
            EXPECT_TRUE(inside(*item.label));
        }
        if (const auto* string = std::get_if<DeclValue::String>(&item.value.kind)) {
            EXPECT_TRUE(inside(string->text));
        }
        if (const Decl* nested = item.value.block()) expect_views_into(*nested, source);
    }
}

TEST(Decl, TextsAreViewsIntoTheSource) {
    const std::string source = "Version 2 entity { entityDef e { \"bare\" edit = { model = \"m/x.lwo\"; } } }";
    const auto file = parse_entities(source);
    ASSERT_TRUE(file);
    ASSERT_EQ(file->size(), 2u);
    for (const Decl& block : *file) expect_views_into(block, source);
}

std::string nested_blocks(std::size_t depth) {
    std::string text = "{";
    for (std::size_t i = 1; i < depth; ++i) text += " a {";
    for (std::size_t i = 0; i < depth; ++i) text += " }";
    return text;
}

TEST(Decl, NestingIsBounded) {
    EXPECT_TRUE(Decl::parse_block(nested_blocks(MAX_DECL_DEPTH), std::nullopt, false).block);
    EXPECT_FALSE(Decl::parse_block(nested_blocks(MAX_DECL_DEPTH + 1), std::nullopt, false).block);
    // Far deeper than any stack could recurse.
    EXPECT_EQ(describe(parse_entities(nested_blocks(1'000'000))), "invalid");
}

// Random texts, from raw bytes and from pieces of the grammar that reach deep into the parser,
// must give a tree or an error and nothing else; the sanitizers watch for the rest.
TEST(Decl, RandomTextsNeverCrash) {
    static constexpr std::string_view PIECES[] = {
        "{",          "}",    "=",    ";",    "\"",       "\\",       " ",    "\n",     "a",       "model",
        "1",          "-",    "+",    ".",    "e",        "$0x",      "ff",   "entity", "Version", "HierarchyVersion",
        "properties", "NULL", "true", "x=1;", "\xc2\xa0", "\xe3\x80", "\xff",
    };
    std::mt19937 random(20261214);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const int length = std::uniform_int_distribution(0, 64)(random);
        for (int i = 0; i < length; ++i) {
            if (round % 4 == 0) {
                text += static_cast<char>(std::uniform_int_distribution(0, 255)(random));
            } else {
                text += PIECES[std::uniform_int_distribution<std::size_t>(0, std::size(PIECES) - 1)(random)];
                text += round % 2 ? " " : "";
            }
        }
        const auto file = parse_entities(text);
        if (file) {
            for (const Decl& block : *file) expect_views_into(block, text);
        }
        const auto parsed = Decl::parse_block(text, std::nullopt, round % 3 == 0);
        if (parsed.block) expect_views_into(*parsed.block, text);
    }
}

}  // namespace
}  // namespace ombrel
