#include "src/catalogue/asset_search.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <string>

#include <oneapi/tbb/blocked_range.h>

#include "quarn-threads/isolated_loop.hpp"
#include "quarn-utils/overloaded.hpp"
#include "quarn-utils/unicode_case.hpp"

namespace ombrel {
namespace {

// The counts a query ranges over, as the search sees them; channels and duration are always 0.
struct SearchNumbers {
    std::uint16_t bone_count = 0;
    std::uint16_t mesh_count = 0;
    std::uint16_t frame_count = 0;
    std::uint16_t frame_rate = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
};

// Counts that do not fit a 16-bit range count as 0 rather than being cut to their low bits.
std::uint16_t fit_16(std::uint32_t value) {
    return value > std::numeric_limits<std::uint16_t>::max() ? 0 : static_cast<std::uint16_t>(value);
}

SearchNumbers search_numbers(const Asset& asset) {
    return std::visit(
        quarn::Overloaded{
            [](const ImageRecord& image) {
                return SearchNumbers{.width = fit_16(image.width), .height = fit_16(image.height)};
            },
            [](const ModelRecord& model) {
                return SearchNumbers{.bone_count = model.bone_count, .mesh_count = fit_16(model.mesh_count)};
            },
            [](const AnimationRecord& animation) {
                return SearchNumbers{.frame_count = animation.frame_count, .frame_rate = animation.frame_rate};
            },
            [](const AnimationSetRecord& set) {
                return SearchNumbers{.frame_count = set.frame_count, .frame_rate = set.frame_rate};
            },
            [](const auto&) { return SearchNumbers{}; },
        },
        asset.record);
}

bool in_range(const quarn::CountRange& range, std::uint16_t value) { return range.min <= value && value <= range.max; }

bool passes_ranges(const quarn::SearchQuery& query, const Asset& asset) {
    // Every asset has zero channels and a zero duration.
    if (!in_range(query.channels, 0) || query.duration.min != quarn::SearchDuration{}) {
        return false;
    }
    const SearchNumbers numbers = search_numbers(asset);
    return in_range(query.bone_count, numbers.bone_count) && in_range(query.mesh_count, numbers.mesh_count) &&
           in_range(query.frame_count, numbers.frame_count) && in_range(query.frame_rate, numbers.frame_rate) &&
           in_range(query.width, numbers.width) && in_range(query.height, numbers.height);
}

bool has_name_terms(const quarn::SearchQuery& query) {
    return query.names.front().kind != quarn::NameTerm::Kind::Empty;
}

bool passes_names(const quarn::SearchQuery& query, const Asset& asset) {
    const std::string name = quarn::to_lower(asset.display_name());
    for (const quarn::NameTerm& term : query.names) {
        if (term.kind == quarn::NameTerm::Kind::Empty) {
            break;
        }
        const bool contains = name.find(term.text) != std::string::npos;
        if (contains != (term.kind == quarn::NameTerm::Kind::Include)) {
            return false;
        }
    }
    return true;
}

// Positions per task: large enough that a task outweighs its scheduling, small enough that a
// few slow names do not hold up the others.
constexpr std::size_t POSITIONS_PER_TASK = 2048;

// Table lookups are cache misses. Done in a tight loop of their own, many of them are in flight
// at once; interleaved with the name tests, each one would stall the thread in turn.
constexpr std::size_t LOOKUP_BATCH = 64;

void test_positions(const quarn::SearchQuery& query, const VisibleList& visible_list, const AssetTable& asset_table,
                    const tbb::blocked_range<std::size_t>& positions, std::vector<std::uint8_t>& passed) {
    std::array<const Asset*, LOOKUP_BATCH> assets{};
    for (std::size_t first = positions.begin(); first < positions.end(); first += LOOKUP_BATCH) {
        const std::size_t count = std::min(LOOKUP_BATCH, positions.end() - first);
        for (std::size_t i = 0; i < count; ++i) {
            const auto found = asset_table.find(visible_list[first + i]);
            assets[i] = found == asset_table.end() ? nullptr : &found->second;
            if (assets[i] != nullptr) {
                __builtin_prefetch(assets[i]->location().name.data());  // the display name's source
            }
        }
        for (std::size_t i = 0; i < count; ++i) {
            passed[first + i] = assets[i] != nullptr && search_filter(query, *assets[i]);
        }
    }
}

}  // namespace

bool search_filter(const quarn::SearchQuery& query, const Asset& asset) {
    return passes_ranges(query, asset) && (!has_name_terms(query) || passes_names(query, asset));
}

std::vector<std::uint64_t> matching_positions(const quarn::SearchQuery& query, const VisibleList& visible_list,
                                              const AssetTable& asset_table) {
    // One flag per position, written by whichever task tests it, then gathered in list order.
    std::vector<std::uint8_t> passed(visible_list.size(), 0);
    // The caller holds catalogue locks.
    quarn::isolated_parallel_for(tbb::blocked_range<std::size_t>(0, visible_list.size(), POSITIONS_PER_TASK),
                                 [&](const tbb::blocked_range<std::size_t>& positions) {
                                     test_positions(query, visible_list, asset_table, positions, passed);
                                 });

    std::vector<std::uint64_t> positions;
    positions.reserve(static_cast<std::size_t>(std::count(passed.begin(), passed.end(), std::uint8_t{1})));
    for (std::size_t p = 0; p < passed.size(); ++p) {
        if (passed[p] != 0) {
            positions.push_back(p);
        }
    }
    return positions;
}

void search_catalogue(const Catalogue& catalogue, std::optional<quarn::SearchQuery> query) {
    auto search_result = catalogue.search_result->write();
    if (!query) {
        search_result->reset();
        return;
    }
    const auto visible_list = catalogue.visible_list->read();
    const auto asset_table = catalogue.asset_table->read();
    *search_result = matching_positions(*query, *visible_list, *asset_table);
}

}  // namespace ombrel
