#include "src/readers/decl.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>

#include "src/readers/decl_lexer.hpp"

namespace ombrel {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::size_t count_digits(std::string_view text, std::size_t at) {
    std::size_t count = 0;
    while (at + count < text.size() && is_digit(text[at + count])) ++count;
    return count;
}

// An optional "+" and then digits of the base only, the whole text, fitting 64 bits.
std::optional<std::uint64_t> parse_unsigned(std::string_view text, int base) {
    if (text.starts_with('+')) text.remove_prefix(1);
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, base);
    if (error != std::errc{} || stop != end) return std::nullopt;
    return value;
}

// sign? (digits ("." digits?)? | "." digits) ("e" sign? digits)?
bool is_decimal_number(std::string_view text) {
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    const std::size_t whole = count_digits(text, at);
    at += whole;
    std::size_t fraction = 0;
    if (at < text.size() && text[at] == '.') {
        fraction = count_digits(text, ++at);
        at += fraction;
    }
    if (whole + fraction == 0) return false;
    if (at < text.size() && text[at] == 'e') {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
        const std::size_t exponent = count_digits(text, at);
        if (exponent == 0) return false;
        at += exponent;
    }
    return at == text.size();
}

// The nearest float of a well-formed decimal number that lies beyond the float range: its
// magnitude is either above the largest float (infinity) or below half the smallest (zero), so
// the decimal exponent of its leading digit tells which.
float beyond_float_range(std::string_view text) {
    const bool negative = text.starts_with('-');
    const std::size_t e = text.find('e');
    const std::string_view mantissa = text.substr(0, e);
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    const std::size_t lead = mantissa.find_first_of("123456789");
    std::int64_t magnitude =
        lead < point ? static_cast<std::int64_t>(point - lead) - 1 : -static_cast<std::int64_t>(lead - point);
    if (e != std::string_view::npos) {
        std::string_view exponent = text.substr(e + 1);
        const bool down = exponent.starts_with('-');
        if (down || exponent.starts_with('+')) exponent.remove_prefix(1);
        std::int64_t value = 0;
        for (char c : exponent) value = std::min<std::int64_t>(value * 10 + (c - '0'), 1'000'000'000);
        magnitude += down ? -value : value;
    }
    const float result = magnitude >= 0 ? std::numeric_limits<float>::infinity() : 0.0f;
    return negative ? -result : result;
}

std::optional<float> parse_decimal_float(std::string_view text) {
    if (!is_decimal_number(text)) return std::nullopt;
    // from_chars takes a "-" but no "+"; the grammar above already allowed one sign only.
    const std::string_view digits = text.starts_with('+') ? text.substr(1) : text;
    float value = 0.0f;
    const auto [stop, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error == std::errc::result_out_of_range) return beyond_float_range(text);
    if (error != std::errc{} || stop != digits.data() + digits.size()) return std::nullopt;
    return value;
}

// Round to nearest, ties to even, also for doubles beyond the float range (which a plain
// conversion leaves undefined).
float narrow_to_float(double value) {
    constexpr double LARGEST = std::numeric_limits<float>::max();
    constexpr double ROUNDS_TO_INFINITY = 0x1.ffffffp+127;  // halfway past the largest float
    const double magnitude = std::fabs(value);
    const float sign = std::signbit(value) ? -1.0f : 1.0f;
    if (magnitude >= ROUNDS_TO_INFINITY) return sign * std::numeric_limits<float>::infinity();
    if (magnitude > LARGEST) return sign * std::numeric_limits<float>::max();
    return static_cast<float>(value);
}

// What an unquoted value text stands for; nothing when it is no value.
std::optional<DeclValue> classify_value(std::string_view text) {
    if (text.empty()) return std::nullopt;
    if (text == "NULL") return DeclValue{DeclValue::Null{}};
    if (text == "true") return DeclValue{DeclValue::Bool{true}};
    if (text == "false") return DeclValue{DeclValue::Bool{false}};

    if (text.find_first_of(".e-") != std::string_view::npos &&
        text.find_first_not_of("0123456789+-.e") == std::string_view::npos) {
        const auto value = parse_decimal_float(text);
        if (!value) return std::nullopt;
        return DeclValue{DeclValue::Float{*value}};
    }
    // "$0x" and the hexadecimal bits of a 64-bit float.
    if (text.size() > 2 && text.starts_with("$0x")) {
        const auto bits = parse_unsigned(text.substr(3), 16);
        if (!bits) return std::nullopt;
        return DeclValue{DeclValue::Float{narrow_to_float(std::bit_cast<double>(*bits))}};
    }
    const auto value = parse_unsigned(text, 10);
    if (!value) return std::nullopt;
    return DeclValue{DeclValue::Integer{*value}};
}

// Built in place: moving a finished value into the list trips a false uninitialised-use warning
// of g++ 12 about the variant's block alternative.
template <class Kind>
void add_item(std::vector<DeclItem>& items, Kind value, std::string_view key, std::optional<std::string_view> label) {
    DeclItem& item = items.emplace_back();
    item.value.kind.emplace<Kind>(std::move(value));
    item.key = key;
    item.label = label;
}

// The statements of a block whose "{" has been read, up to and including its "}". `text` moves
// past what was read; on failure its position is of no further use. Items gather on `pending`,
// shared by all open blocks, and each finished block takes its own in one exact allocation: the
// lists of a large file then never regrow item by item.
std::optional<Decl> parse_items(std::string_view& text, std::optional<std::string_view> name, unsigned depth,
                                std::vector<DeclItem>& pending) {
    if (depth > MAX_DECL_DEPTH) return std::nullopt;
    const std::size_t first = pending.size();
    // However the block ends, its items leave the shared list, which then holds only those of
    // the enclosing blocks again.
    struct Release {
        std::vector<DeclItem>& pending;
        std::size_t first;
        ~Release() { pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(first), pending.end()); }
    } release{pending, first};
    while (true) {
        auto token = DeclLexer::next_token(text);
        if (!token) return std::nullopt;
        text = token->rest;
        if (token->text == "}") {
            const auto begin = pending.begin() + static_cast<std::ptrdiff_t>(first);
            return Decl{{std::make_move_iterator(begin), std::make_move_iterator(pending.end())}, name};
        }
        if (token->text == "\"") {
            // A bare quoted text is an item of its own.
            const auto string = DeclLexer::quoted_string(text);
            if (!string) return std::nullopt;
            text = string->rest;
            add_item(pending, DeclValue::Null{}, string->text, std::nullopt);
            continue;
        }

        // The key, then words up to "=" or "{"; the last word is the label.
        const std::string_view key = token->text;
        std::optional<std::string_view> label;
        while (true) {
            token = DeclLexer::next_token(text);
            if (!token) return std::nullopt;
            text = token->rest;
            if (token->text == "=" || token->text == "{") break;
            label = token->text;
        }

        if (token->text == "=") {
            token = DeclLexer::next_token(text);
            if (!token) return std::nullopt;
            text = token->rest;
        }
        if (token->text == "{") {
            auto nested = parse_items(text, std::nullopt, depth + 1, pending);
            if (!nested) return std::nullopt;
            add_item(pending, std::move(*nested), key, label);
            continue;
        }
        if (token->text == "\"") {
            const auto string = DeclLexer::quoted_string(text);
            if (!string) return std::nullopt;
            text = DeclLexer::skip_statement(string->rest);
            add_item(pending, DeclValue::String{string->text}, key, label);
            continue;
        }

        // "5;" ends the statement itself; "5" followed by anything but ";" leaves the rest of
        // the statement, however long, to be skipped.
        std::string_view value_text = token->text;
        if (value_text.ends_with(';')) {
            value_text = value_text.substr(0, value_text.find(';'));
        } else {
            text = DeclLexer::skip_statement(text);
        }
        auto value = classify_value(value_text);
        if (!value) return std::nullopt;
        pending.push_back({std::move(*value), key, label});
    }
}

DeclBlockParse parse_block(std::string_view text, std::optional<std::string_view> name, bool open_consumed,
                           std::vector<DeclItem>& pending) {
    std::string_view rest = text;
    if (!open_consumed) {
        const auto open = DeclLexer::next_token(rest);
        if (!open || open->text != "{") return {std::nullopt, text};
        rest = open->rest;
    }
    auto block = parse_items(rest, name, 1, pending);
    if (!block) return {std::nullopt, text};
    return {std::move(block), rest};
}

}  // namespace

DeclBlockParse Decl::parse_block(std::string_view text, std::optional<std::string_view> name, bool open_consumed) {
    std::vector<DeclItem> pending;
    return ombrel::parse_block(text, name, open_consumed, pending);
}

const DeclItem* Decl::find_model(const DeclValue& value) {
    const Decl* block = value.block();
    if (!block) return nullptr;
    for (const DeclItem& item : block->items) {
        if (item.key == "model") return &item;
    }
    return nullptr;
}

ReadResult<std::vector<Decl>> parse_entities(std::string_view text) {
    std::vector<Decl> blocks;
    std::vector<DeclItem> pending;
    while (auto token = DeclLexer::next_token(text)) {
        text = token->rest;
        const std::string_view word = token->text;
        if (word == "{" || word == "entity") {
            const bool named = word == "entity";
            auto parsed = parse_block(text, named ? std::optional(word) : std::nullopt, !named, pending);
            if (!parsed.block) return std::unexpected(ReadError::InvalidDecl{});
            blocks.push_back(std::move(*parsed.block));
            text = parsed.rest;
        } else if (word == "Version" || word == "HierarchyVersion") {
            // A missing or malformed number leaves the header block empty; it is consumed anyway.
            Decl header{{}, word};
            if (const auto number = DeclLexer::next_token(text)) {
                text = number->rest;
                if (const auto value = parse_unsigned(number->text, 10)) {
                    add_item(header.items, DeclValue::Integer{*value}, "value", std::nullopt);
                }
            }
            blocks.push_back(std::move(header));
        } else if (word == "properties") {
            // Skipped up to the first "}", whatever nests inside.
            while (const auto skipped = DeclLexer::next_token(text)) {
                text = skipped->rest;
                if (skipped->text == "}") break;
            }
        } else {
            return std::unexpected(ReadError::InvalidDecl{});
        }
    }
    return blocks;
}

}  // namespace ombrel
