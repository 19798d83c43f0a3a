/*
 * Parses search text into a SearchQuery and applies it. The text is lowercased and split on commas
 * into at most five terms; each term is a count filter (bonecount:, width: and the others), a
 * duration filter, or a name to include or, after "!", exclude. search_assets and clear_search
 * both clear the selection, give the query or none to the asset manager and return a message that
 * resets the asset list's scroll.
 */
#include "quarn-app/search.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <optional>
#include <utility>

#include "quarn-utils/unicode_case.hpp"

namespace quarn {

namespace {

constexpr std::size_t MAX_TERMS = 5;

// An unsigned decimal: optional "+", then digits only.
template <class T>
std::optional<T> parse_unsigned(std::string_view text) {
    // E.g. "+12" gives 12; a minus sign, blanks, any other character or an empty rest give
    // nothing.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    T value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars reports numbers too large for T, such as 70000 for a uint16_t, which are then
    // ignored.
    if (error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

enum class Comparison { AtLeast, AtMost, Below, Above, Exactly };

// Two-character operators are tested before their one-character prefixes, so ">=5" is not read as
// ">" followed by "=5".
std::pair<Comparison, std::string_view> comparison(std::string_view rest) {
    if (rest.starts_with(">=")) return {Comparison::AtLeast, rest.substr(2)};
    if (rest.starts_with("<=")) return {Comparison::AtMost, rest.substr(2)};
    if (rest.starts_with('<')) return {Comparison::Below, rest.substr(1)};
    if (rest.starts_with('>')) return {Comparison::Above, rest.substr(1)};
    return {Comparison::Exactly, rest};
}

void apply_count(CountRange& range, std::string_view rest) {
    auto [kind, number] = comparison(rest);
    auto value = parse_unsigned<std::uint16_t>(number);
    // A term whose number does not parse leaves the range as it was.
    if (!value) {
        return;
    }
    constexpr std::uint16_t MAX = std::numeric_limits<std::uint16_t>::max();
    switch (kind) {
        case Comparison::AtLeast: range.min = *value; break;
        case Comparison::AtMost: range.max = *value; break;
        // Strict bounds become inclusive: "<10" gives max 9 and ">10" gives min 11, held at 0 and
        // 65535 at the ends.
        case Comparison::Below: range.max = *value == 0 ? 0 : *value - 1; break;
        case Comparison::Above: range.min = *value == MAX ? MAX : *value + 1; break;
        case Comparison::Exactly: range.min = range.max = *value; break;
    }
}

SearchDuration from_milliseconds(std::uint64_t milliseconds) {
    // E.g. 1500 ms gives 1 s and 500000000 ns; the nanoseconds stay below 1000000000 and fit in 32
    // bits.
    return {milliseconds / 1000, static_cast<std::uint32_t>(milliseconds % 1000) * 1'000'000};
}

void apply_duration(DurationRange& range, std::string_view rest) {
    std::uint64_t unit = 1;
    // "ms" is tested before "s", so "5ms" is not read as seconds; a bare number counts in
    // milliseconds.
    if (rest.ends_with("ms")) {
        rest.remove_suffix(2);
    } else if (rest.ends_with('m')) {
        unit = 60'000;
        rest.remove_suffix(1);
    } else if (rest.ends_with('s')) {
        unit = 1'000;
        rest.remove_suffix(1);
    } else if (rest.ends_with('h')) {
        unit = 3'600'000;
        rest.remove_suffix(1);
    }
    // The unit is taken off first, so ">=2m" reads as at least 2 × 60000 = 120000 ms, which is 120
    // s.
    auto [kind, number] = comparison(rest);
    auto value = parse_unsigned<std::uint64_t>(number);
    if (!value) {
        return;
    }
    // A product past 64 bits of milliseconds holds at the largest count.
    std::uint64_t milliseconds = 0;
    if (__builtin_mul_overflow(*value, unit, &milliseconds)) {
        milliseconds = std::numeric_limits<std::uint64_t>::max();
    }
    const SearchDuration largest = DurationRange{}.max;
    switch (kind) {
        case Comparison::AtLeast: range.min = from_milliseconds(milliseconds); break;
        case Comparison::AtMost: range.max = from_milliseconds(milliseconds); break;
        // E.g. "<1s" gives a maximum of 999 ms.
        case Comparison::Below: range.max = from_milliseconds(milliseconds == 0 ? 0 : milliseconds - 1); break;
        case Comparison::Above: {
            // The largest millisecond count plus 1 ms still fits in the seconds field.
            SearchDuration above = from_milliseconds(milliseconds);
            above.nanoseconds += 1'000'000;
            if (above.nanoseconds >= 1'000'000'000) {
                above.nanoseconds -= 1'000'000'000;
                ++above.seconds;
            }
            // The result is held at the default maximum of a DurationRange.
            range.min = std::min(above, largest);
            break;
        }
        case Comparison::Exactly: range.min = range.max = from_milliseconds(milliseconds); break;
    }
}

std::string_view trim(std::string_view text) {
    constexpr std::string_view BLANKS = " \t\n\v\f\r";
    const auto first = text.find_first_not_of(BLANKS);
    if (first == std::string_view::npos) {
        return {};
    }
    // Only ASCII blanks are trimmed; text of blanks alone becomes empty.
    return text.substr(first, text.find_last_not_of(BLANKS) - first + 1);
}

struct CountKey {
    std::string_view key;
    // A member pointer into SearchQuery, so one table drives all count filters.
    CountRange SearchQuery::*range;
};

constexpr std::array<CountKey, 7> COUNT_KEYS{{
    {"bonecount:", &SearchQuery::bone_count},
    {"meshcount:", &SearchQuery::mesh_count},
    {"framecount:", &SearchQuery::frame_count},
    {"framerate:", &SearchQuery::frame_rate},
    {"width:", &SearchQuery::width},
    {"height:", &SearchQuery::height},
    {"channels:", &SearchQuery::channels},
}};

Task reset_scroll() {
    return {Message{message::MainWindow{main_window::Content{component::AssetList{list::ResetScroll{}}}}}};
}

}  // namespace

SearchQuery parse_search(std::string_view text) {
    const std::string lower = to_lower(text);
    SearchQuery query;
    std::size_t names = 0;
    std::string_view rest = lower;
    for (std::size_t term_index = 0; term_index < MAX_TERMS; ++term_index) {
        std::string_view term = rest;
        // Only the first four terms end at a comma; the fifth takes the rest, so "a,b,c,d,e,f"
        // gives "e,f" as its last name term.
        if (term_index + 1 < MAX_TERMS) {
            const auto comma = rest.find(',');
            term = rest.substr(0, comma);
            rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
            if (comma == std::string_view::npos) {
                // Setting the index to MAX_TERMS ends the loop after this term.
                term_index = MAX_TERMS;  // no further terms
            }
        }
        const auto count_key =
            std::ranges::find_if(COUNT_KEYS, [&](const CountKey& k) { return term.starts_with(k.key); });
        if (count_key != COUNT_KEYS.end()) {
            apply_count(query.*(count_key->range), term.substr(count_key->key.size()));
            continue;
        }
        if (term.starts_with("duration:")) {
            apply_duration(query.duration, term.substr(9));
            continue;
        }
        const bool exclude = term.starts_with('!');
        const auto name = trim(exclude ? term.substr(1) : term);
        // Terms empty after trimming, such as "!" or the gap between two commas, add no name.
        if (name.empty()) {
            continue;
        }
        query.names[names++] = NameTerm{exclude ? NameTerm::Kind::Exclude : NameTerm::Kind::Include, std::string(name)};
    }
    return query;
}

Task search_assets(std::string_view text, AppDescription& description) {
    if (text.empty()) {
        // Empty text clears the search; the scratch string only fills clear_search's parameter.
        std::string empty;
        return clear_search(empty, description);
    }
    description.selection.clear();
    description.asset_manager->search(parse_search(text));
    return reset_scroll();
}

Task clear_search(std::string& text, AppDescription& description) {
    text.clear();
    description.selection.clear();
    description.asset_manager->search(std::nullopt);
    return reset_scroll();
}

}  // namespace quarn
