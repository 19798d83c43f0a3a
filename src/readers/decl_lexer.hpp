// DeclLexer: the tokenizer of the game's declaration text (entities files and the declarations
// inside them). A token is a run of characters between white space; only a double quote is a
// token on its own wherever it stands. Braces, "=" and ";" separate nothing, so "x=1;" is one
// token. Every text it returns is a view into the text it was given.
#pragma once

#include <optional>
#include <string_view>

namespace ombrel {

struct DeclLexer {
    // A piece cut from the front of a text and the text after it.
    struct Lexeme {
        std::string_view text;
        std::string_view rest;
    };

    // The next token and the text after it (starting at the white space that ended the token),
    // or nothing when only white space remains. White space is every character with the Unicode
    // White_Space property. A double quote met inside a run drops what the run had gathered: the
    // token is the quote alone and the rest starts just after it.
    static std::optional<Lexeme> next_token(std::string_view text);

    // The text after the first ";", or the empty text when there is none.
    static std::string_view skip_statement(std::string_view text);

    // For a text that starts just after an opening quote: the string up to the first quote that
    // does not directly follow a backslash (backslashes kept, nothing unescaped) and the text
    // after that quote; nothing when the string is not closed.
    static std::optional<Lexeme> quoted_string(std::string_view text);
};

}  // namespace ombrel
