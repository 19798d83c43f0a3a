#include "src/catalogue/asset_search.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <span>
#include <string_view>

#include <oneapi/tbb/blocked_range.h>

#include "quarn-threads/isolated_loop.hpp"

namespace ombrel {
namespace {

using quarn::CountRange;
using quarn::NameTerm;
using quarn::SearchQuery;
using RangeField = CountRange SearchQuery::*;

constexpr std::size_t COUNT_KINDS = static_cast<std::size_t>(RowCounts::Absent) + 1;

constexpr std::array<RangeField, 6> COUNT_RANGES = {
    &SearchQuery::bone_count, &SearchQuery::mesh_count, &SearchQuery::frame_count,
    &SearchQuery::frame_rate, &SearchQuery::width,      &SearchQuery::height,
};

// The ranges of a row's first and second count, by RowCounts; kinds without counts have none.
struct KindRanges {
    RangeField first = nullptr;
    RangeField second = nullptr;
};
constexpr std::array<KindRanges, COUNT_KINDS> KIND_RANGES = {{
    {},                                                     // None
    {&SearchQuery::width, &SearchQuery::height},            // Image
    {&SearchQuery::mesh_count, &SearchQuery::bone_count},   // Model
    {&SearchQuery::frame_count, &SearchQuery::frame_rate},  // Animation
    {},                                                     // Absent
}};

bool in_range(const CountRange& range, std::uint16_t value) { return range.min <= value && value <= range.max; }

// The query's ranges as one kind of row meets them: whether every range of a count the kind
// lacks holds 0, and the ranges of the two counts it has.
struct KindTest {
    bool possible = false;
    CountRange first;
    CountRange second;
};

std::array<KindTest, COUNT_KINDS> kind_tests(const SearchQuery& query) {
    // Every asset has zero channels and a zero duration.
    const bool zero_extras_pass = in_range(query.channels, 0) && query.duration.min == quarn::SearchDuration{};
    std::array<KindTest, COUNT_KINDS> tests{};
    for (std::size_t kind = 0; kind < COUNT_KINDS; ++kind) {
        const KindRanges& ranges = KIND_RANGES[kind];
        KindTest& test = tests[kind];
        test.possible = zero_extras_pass && kind != static_cast<std::size_t>(RowCounts::Absent);
        for (const RangeField field : COUNT_RANGES) {
            if (field != ranges.first && field != ranges.second) test.possible &= in_range(query.*field, 0);
        }
        if (ranges.first != nullptr) test.first = query.*ranges.first;
        if (ranges.second != nullptr) test.second = query.*ranges.second;
    }
    return tests;
}

bool passes_ranges(const std::array<KindTest, COUNT_KINDS>& tests, const VisibleRow& row) {
    const KindTest& test = tests[static_cast<std::size_t>(row.counts)];
    return test.possible && in_range(test.first, row.first_count) && in_range(test.second, row.second_count);
}

// The filled name-term slots: those before the first empty one.
std::span<const NameTerm> name_terms(const SearchQuery& query) {
    const auto end = std::ranges::find(query.names, NameTerm::Kind::Empty, &NameTerm::kind);
    return {query.names.begin(), end};
}

// Tests the names of one block in list order. Each name shares a prefix with the name tested
// before it; an occurrence of a term within that prefix was found then, so a name is searched only
// where an occurrence could be new, and a search costs about the bytes that differ.
class NameTest {
public:
    explicit NameTest(std::span<const NameTerm> terms) : terms_(terms) { first_ends_.fill(NOT_FOUND); }

    // `shared`: how many leading bytes `lowered` has in common with the name tested last, at most.
    bool passes(std::string_view lowered, std::size_t shared) {
        bool pass = true;
        for (std::size_t t = 0; t < terms_.size(); ++t) {
            const std::string& text = terms_[t].text;
            std::size_t& first_end = first_ends_[t];
            if (first_end == NOT_FOUND || first_end > shared) {
                // Occurrences that end within the shared prefix were there in the last name, so
                // its first occurrence ended after that prefix: any occurrence here ends after it too.
                const std::size_t from = !text.empty() && shared >= text.size() ? shared + 1 - text.size() : 0;
                const std::size_t at = lowered.find(text, from);
                first_end = at == std::string_view::npos ? NOT_FOUND : at + text.size();
            }
            pass &= (first_end != NOT_FOUND) == (terms_[t].kind == NameTerm::Kind::Include);
        }
        return pass;
    }

private:
    static constexpr std::size_t NOT_FOUND = std::string_view::npos;
    std::span<const NameTerm> terms_;
    // Where the first occurrence of each term ends in the name tested last.
    std::array<std::size_t, SearchQuery::MAX_NAME_TERMS> first_ends_;
};

}  // namespace

std::vector<std::uint64_t> matching_positions(const SearchQuery& query, const VisibleList& visible_list) {
    const auto tests = kind_tests(query);
    const auto terms = name_terms(query);
    // One flag per position, written by whichever task tests it, then gathered in list order.
    std::vector<std::uint8_t> passed(visible_list.size(), 0);
    // A task per block of names. The caller holds catalogue locks.
    quarn::isolated_parallel_for(
        tbb::blocked_range<std::size_t>(0, visible_list.block_count(), 1), [&](const auto& blocks) {
            for (std::size_t block = blocks.begin(); block != blocks.end(); ++block) {
                const std::size_t first = block * VisibleList::ROWS_PER_BLOCK;
                const std::size_t end = std::min(visible_list.size(), first + VisibleList::ROWS_PER_BLOCK);
                auto names = visible_list.lowered_names(block);
                NameTest name_test(terms);
                // Bytes the current name shares with the one tested last: the least prefix any
                // two neighbours in between share.
                std::size_t shared = 0;
                for (std::size_t p = first; p != end; ++p) {
                    const bool ranges_pass = passes_ranges(tests, visible_list.row(p));
                    if (terms.empty()) {
                        passed[p] = ranges_pass;
                        continue;
                    }
                    // Every name is read: each is stored as its difference from the one before.
                    const std::string_view name = names.next();
                    shared = std::min(shared, names.shared());
                    if (!ranges_pass) continue;
                    passed[p] = name_test.passes(name, shared);
                    shared = std::numeric_limits<std::size_t>::max();
                }
            }
        });

    std::vector<std::uint64_t> positions;
    positions.reserve(static_cast<std::size_t>(std::ranges::count(passed, std::uint8_t{1})));
    for (std::size_t p = 0; p < passed.size(); ++p) {
        if (passed[p] != 0) {
            positions.push_back(p);
        }
    }
    return positions;
}

void search_catalogue(const Catalogue& catalogue, std::optional<SearchQuery> query) {
    auto search_result = catalogue.search_result->write();
    if (!query) {
        search_result->reset();
        return;
    }
    const auto visible_list = catalogue.visible_list->read();
    *search_result = matching_positions(*query, *visible_list);
}

}  // namespace ombrel
