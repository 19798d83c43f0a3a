#include "src/catalogue/visible_list.hpp"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/enumerable_thread_specific.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_sort.h>

#include <algorithm>
#include <memory>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "quarn-app/settings.hpp"
#include "quarn-threads/isolated_loop.hpp"

namespace ombrel {
namespace {

// Every kind label, in list order; a key holds its label's rank in this list.
std::vector<std::string_view> labels_in_order() {
    std::vector<std::string_view> labels;
    [&]<std::size_t... K>(std::index_sequence<K...>) {
        (labels.push_back(Asset{Asset::Record(std::in_place_index<K>)}.kind_label()), ...);
    }
    (std::make_index_sequence<std::variant_size_v<Asset::Record>>{});
    // A geist animation lists as an Animation; only a motion shows its record's own label.
    labels.push_back(Asset{AnimationSetRecord{.is_motion = true}}.kind_label());
    std::ranges::sort(labels);
    labels.erase(std::ranges::unique(labels).begin(), labels.end());
    return labels;
}

constexpr std::uint8_t NOT_LISTED = 0xFF;  // sorts after every label

// 24 bytes, so the keys of half a million records cost little beside the table. The name is a
// view into the record's own name, or into the text of the thread that composed it.
// No member initialisers: the keys are first written by the pool threads that compute them.
struct SortKey {
    const char* name;
    std::uint32_t name_size;
    std::uint8_t label_rank;
    std::uint64_t id;

    std::string_view display_name() const { return {name, name_size}; }
};

bool key_before(const SortKey& a, const SortKey& b) {
    if (a.label_rank != b.label_rank) {
        return a.label_rank < b.label_rank;
    }
    if (const auto by_name = a.display_name().compare(b.display_name()); by_name != 0) {
        return by_name < 0;
    }
    return a.id < b.id;  // ids are unique: a total order, so the unstable sort gives one result
}

// Composed display names of one pool thread, in chunks that never move once written.
class ComposedNames {
public:
    std::string_view keep(std::string_view name) {
        if (chunks_.empty() || name.size() > CHUNK_SIZE - used_) {
            chunks_.push_back(std::make_unique<char[]>(std::max(CHUNK_SIZE, name.size())));
            used_ = 0;
        }
        char* at = chunks_.back().get() + used_;
        std::copy(name.begin(), name.end(), at);
        used_ += name.size();
        return {at, name.size()};
    }

private:
    static constexpr std::size_t CHUNK_SIZE = 64 * 1024;
    std::vector<std::unique_ptr<char[]>> chunks_;
    std::size_t used_ = 0;
};

}  // namespace

bool is_listed(const Asset& asset, std::uint32_t load_settings) {
    switch (asset.kind()) {
        case AssetKind::Image: return (load_settings & quarn::LOAD_IMAGES) != 0;
        case AssetKind::Model:
        case AssetKind::World:
        case AssetKind::WorldEntities: return (load_settings & quarn::LOAD_MODELS) != 0;
        case AssetKind::Material: return (load_settings & quarn::LOAD_MATERIALS) != 0;
        case AssetKind::Animation:
        case AssetKind::AnimationSet: return (load_settings & quarn::LOAD_ANIMATIONS) != 0;
        case AssetKind::RawFile: return (load_settings & (quarn::LOAD_RAW_FILES | quarn::RAW_FILES_ONLY)) != 0;
        case AssetKind::Skeleton: return false;
    }
    return false;
}

VisibleList build_visible_list(const AssetTable& table, std::uint32_t load_settings) {
    static const std::vector<std::string_view> labels = labels_in_order();
    const auto rank_of = [](std::string_view label) {
        return static_cast<std::uint8_t>(std::ranges::find(labels, label) - labels.begin());
    };

    // One key per record, at the record's position; records not listed sort to the end.
    const std::size_t count = table.size();
    const auto keys = std::make_unique_for_overwrite<SortKey[]>(count);
    tbb::enumerable_thread_specific<ComposedNames> composed;
    // The caller holds the table's read lock.
    quarn::run_isolated([&] {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, table.size()), [&](const auto& range) {
            for (std::size_t i = range.begin(); i != range.end(); ++i) {
                const auto& [id, asset] = table.entry(i);
                if (!is_listed(asset, load_settings)) {
                    keys[i] = {nullptr, 0, NOT_LISTED, id};
                    continue;
                }
                const auto part = asset.display_name_part();
                const std::string_view name = part ? *part : composed.local().keep(asset.display_name());
                keys[i] = {name.data(), static_cast<std::uint32_t>(name.size()), rank_of(asset.kind_label()), id};
            }
        });
        tbb::parallel_sort(keys.get(), keys.get() + count, key_before);
    });

    const std::span<const SortKey> sorted(keys.get(), count);
    const auto listed_end = std::ranges::find(sorted, NOT_LISTED, &SortKey::label_rank);
    VisibleList list;
    list.reserve(static_cast<std::size_t>(listed_end - sorted.begin()));
    for (auto key = sorted.begin(); key != listed_end; ++key) {
        list.push_back(key->id);
    }
    return list;
}

std::optional<KindLabel> asset_kind_label(const AssetTable& table, std::uint64_t id) {
    const auto found = table.find(id);
    if (found == table.end()) {
        return std::nullopt;
    }
    return KindLabel{found->second.kind_label(), found->second.display_name()};
}

bool compare_asset_ids(const AssetTable& table, std::uint64_t a, std::uint64_t b) {
    return asset_kind_label(table, a) < asset_kind_label(table, b);
}

}  // namespace ombrel
