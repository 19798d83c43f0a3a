#include "src/catalogue/visible_list.hpp"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/enumerable_thread_specific.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_sort.h>

#include "quarn-app/settings.hpp"
#include "quarn-threads/isolated_loop.hpp"

namespace ombrel {
namespace {

// Display names live in the text of the thread that computed them; a key views its name there,
// so the keys sort as small plain values and no name is freed one by one.
struct SortKey {
    std::string_view label;
    std::string_view display_name;
    std::uint64_t id;
};

// One pool thread's keys. While gathering, the text still grows, so a key's name is only an
// offset into it until every thread is done.
struct GatheredKeys {
    struct Pending {
        std::string_view label;
        std::size_t name_offset;
        std::size_t name_size;
        std::uint64_t id;
    };
    std::vector<Pending> keys;
    std::string text;
};

bool key_before(const SortKey& a, const SortKey& b) {
    if (const auto by_label = a.label.compare(b.label); by_label != 0) {
        return by_label < 0;
    }
    if (const auto by_name = a.display_name.compare(b.display_name); by_name != 0) {
        return by_name < 0;
    }
    return a.id < b.id;  // ids are unique: a total order, so the unstable sort gives one result
}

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
    // The sort order is total (ids are unique), so the keys may be gathered in any order: each
    // pool thread takes whole buckets of the table and computes their keys.
    tbb::enumerable_thread_specific<GatheredKeys> gathered;
    std::vector<SortKey> keys;

    // The caller holds the table's read lock.
    quarn::run_isolated([&] {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, table.bucket_count()),
                          [&](const tbb::blocked_range<std::size_t>& buckets) {
                              GatheredKeys& out = gathered.local();
                              for (std::size_t b = buckets.begin(); b != buckets.end(); ++b) {
                                  for (auto it = table.begin(b); it != table.end(b); ++it) {
                                      const Asset& asset = it->second;
                                      if (!is_listed(asset, load_settings)) {
                                          continue;
                                      }
                                      const std::string name = asset.display_name();
                                      out.keys.push_back({asset.kind_label(), out.text.size(), name.size(), it->first});
                                      out.text += name;
                                  }
                              }
                          });
        std::size_t total = 0;
        for (const GatheredKeys& part : gathered) {
            total += part.keys.size();
        }
        keys.reserve(total);
        for (const GatheredKeys& part : gathered) {
            for (const auto& key : part.keys) {
                keys.push_back({key.label, std::string_view(part.text).substr(key.name_offset, key.name_size), key.id});
            }
        }
        tbb::parallel_sort(keys.begin(), keys.end(), key_before);
    });

    VisibleList list;
    list.reserve(keys.size());
    for (const SortKey& key : keys) {
        list.push_back(key.id);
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
