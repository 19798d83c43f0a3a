// SearchQuery: the parsed text of the search field that the shell hands to AssetManager::search.
// An asset is shown when it passes every condition: its lower-cased display name contains every
// include term and no exclude term, and each of its counts lies in the matching range. Kinds that
// have no such count count 0, so a range starting above 0 keeps only the kinds that have it.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <limits>
#include <string>

namespace quarn {

struct NameTerm {
    enum class Kind : std::uint8_t { Empty, Include, Exclude };
    Kind kind = Kind::Empty;
    std::string text;  // lower case and not empty for Include and Exclude

    friend bool operator==(const NameTerm&, const NameTerm&) = default;
};

// An inclusive range of 16-bit counts; the default restricts nothing.
struct CountRange {
    std::uint16_t min = 0;
    std::uint16_t max = std::numeric_limits<std::uint16_t>::max();

    friend bool operator==(const CountRange&, const CountRange&) = default;
};

// A playing time of whole seconds and nanoseconds; seconds span the full 64 bits, which no
// std::chrono duration of nanoseconds can hold.
struct SearchDuration {
    std::uint64_t seconds = 0;
    std::uint32_t nanoseconds = 0;  // below 1,000,000,000

    friend auto operator<=>(const SearchDuration&, const SearchDuration&) = default;
};

struct DurationRange {
    SearchDuration min;
    SearchDuration max{std::numeric_limits<std::uint64_t>::max(), 999'999'999};

    friend bool operator==(const DurationRange&, const DurationRange&) = default;
};

struct SearchQuery {
    static constexpr std::size_t MAX_NAME_TERMS = 5;

    std::array<NameTerm, MAX_NAME_TERMS> names;  // filled in query order
    DurationRange duration;
    CountRange bone_count;
    CountRange mesh_count;
    CountRange frame_count;
    CountRange frame_rate;
    CountRange width;
    CountRange height;
    CountRange channels;

    friend bool operator==(const SearchQuery&, const SearchQuery&) = default;
};

}  // namespace quarn
