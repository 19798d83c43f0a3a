// Declaration text: the game keeps the entities of a level (".entities" files) as nested blocks in
// braces holding statements "key = value;". This reads that text into a tree of blocks (Decl),
// statements (DeclItem) and typed values (DeclValue). Every text in the tree (keys, labels,
// strings, block names) is a view into the source text, which must outlive the tree; nothing is
// unescaped or copied. The reader recognises only a few token shapes and fails a whole block on
// the first statement it cannot read. Not supported: escapes in strings (kept as written),
// comments (read as tokens), negative integers (a number written with "-" is a float).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "src/archive/read_error.hpp"

namespace ombrel {

struct DeclItem;
struct DeclValue;
struct DeclBlockParse;

// Deeper nesting than this fails the block: a hostile file must not exhaust the stack.
inline constexpr unsigned MAX_DECL_DEPTH = 256;

// One block in braces.
struct Decl {
    std::vector<DeclItem> items;  // in text order
    // "entity" for a block read after the word entity in an entities file, "Version" or
    // "HierarchyVersion" for the two header blocks; absent for nested and bare blocks.
    std::optional<std::string_view> name;

    // A block from the front of the text. Unless open_consumed, the first token must be "{";
    // otherwise the text starts just inside the block.
    static DeclBlockParse parse_block(std::string_view text, std::optional<std::string_view> name, bool open_consumed);

    // When the value is a block, its first item whose key is exactly "model"; otherwise null.
    static const DeclItem* find_model(const DeclValue& value);
};

struct DeclValue {
    struct Null {};  // "NULL", and the value of an item that is only a quoted text
    struct Integer {
        std::uint64_t value;  // decimal digits with an optional leading "+"
    };
    struct Float {
        float value;  // a decimal number with ".", "e" or "-", or "$0x" and the bits of a double
    };
    struct Bool {
        bool value;
    };
    struct String {
        std::string_view text;  // between the quotes, backslashes kept
    };
    using Block = Decl;

    std::variant<Null, Integer, Float, Bool, String, Block> kind;

    // The nested block, or null for every other kind.
    const Decl* block() const { return std::get_if<Block>(&kind); }
};

// One statement: key, optional label (the last word between the key and "=" or "{", as the name
// in `entityDef name { ... }`), value.
struct DeclItem {
    DeclValue value;
    std::string_view key;
    std::optional<std::string_view> label;
};

struct DeclBlockParse {
    std::optional<Decl> block;  // absent when the text did not parse
    std::string_view rest;      // the text after the block; the whole input on failure
};

// A whole entities file: its top-level blocks in text order. The file holds only "Version n",
// "HierarchyVersion n", "entity { ... }", bare blocks "{ ... }" and "properties ... }" (skipped);
// anything else, or a block that does not parse, is ReadError::InvalidDecl.
ReadResult<std::vector<Decl>> parse_entities(std::string_view text);

}  // namespace ombrel
