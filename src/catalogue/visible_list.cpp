#include "src/catalogue/visible_list.hpp"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/enumerable_thread_specific.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_sort.h>

#include <algorithm>
#include <array>
#include <limits>
#include <utility>
#include <variant>

#include "quarn-app/core/load_bits.hpp"
#include "quarn-threads/isolated_loop.hpp"
#include "quarn-utils/overloaded.hpp"
#include "quarn-utils/unicode_case.hpp"

namespace ombrel {
namespace {

constexpr std::size_t KIND_COUNT = std::variant_size_v<Asset::Record>;

// The place of each kind's label in list order, by the record's variant index. An Animation Set
// lists under its own label only as a motion; a geist animation lists as an Animation.
std::size_t label_rank(const Asset& asset) {
    static const std::array<std::size_t, KIND_COUNT> ranks = [] {
        std::array<std::string_view, KIND_COUNT> labels;
        [&]<std::size_t... K>(std::index_sequence<K...>) {
            ((labels[K] = Asset{Asset::Record(std::in_place_index<K>)}.kind_label()), ...);
        }
        (std::make_index_sequence<KIND_COUNT>{});
        labels[static_cast<std::size_t>(AssetKind::AnimationSet)] =
            Asset{AnimationSetRecord{.is_motion = true}}.kind_label();
        std::array<std::size_t, KIND_COUNT> by_kind{};
        for (std::size_t k = 0; k < KIND_COUNT; ++k) {
            by_kind[k] = static_cast<std::size_t>(std::ranges::count_if(labels, [&](auto l) { return l < labels[k]; }));
        }
        return by_kind;
    }();
    if (const auto* set = asset.get<AnimationSetRecord>(); set != nullptr && !set->is_motion) {
        return ranks[static_cast<std::size_t>(AssetKind::Animation)];
    }
    return ranks[asset.record.index()];
}

// Counts that do not fit 16 bits count as 0 rather than being cut to their low bits.
std::uint16_t fit_16(std::uint32_t value) {
    return value > std::numeric_limits<std::uint16_t>::max() ? 0 : static_cast<std::uint16_t>(value);
}

VisibleRow make_row(std::uint64_t id, const Asset& asset) {
    const auto row = [id](RowCounts counts, std::uint16_t first, std::uint16_t second) {
        return VisibleRow{.id = id, .counts = counts, .first_count = first, .second_count = second};
    };
    return std::visit(
        quarn::Overloaded{
            [&](const ImageRecord& image) { return row(RowCounts::Image, fit_16(image.width), fit_16(image.height)); },
            [&](const ModelRecord& model) { return row(RowCounts::Model, fit_16(model.mesh_count), model.bone_count); },
            [&](const AnimationRecord& animation) {
                return row(RowCounts::Animation, animation.frame_count, animation.frame_rate);
            },
            [&](const AnimationSetRecord& set) { return row(RowCounts::Animation, set.frame_count, set.frame_rate); },
            [&](const auto&) { return row(RowCounts::None, 0, 0); },
        },
        asset.record);
}

// Composed display names, in chunks that never move once written. A name longer than a chunk
// gets a chunk of its own size, which it fills.
class ComposedNames {
public:
    std::string_view keep(std::string_view name) {
        if (name.size() > room_.size()) {
            const std::size_t size = std::max(CHUNK_SIZE, name.size());
            chunks_.push_back(std::make_unique<char[]>(size));
            room_ = {chunks_.back().get(), size};
        }
        char* at = room_.data();
        std::copy(name.begin(), name.end(), at);
        room_ = room_.subspan(name.size());
        return {at, name.size()};
    }

private:
    static constexpr std::size_t CHUNK_SIZE = 64 * 1024;
    std::vector<std::unique_ptr<char[]>> chunks_;
    std::span<char> room_;  // what the last chunk has left
};

// The display name a key views: a part of the record's own name, or a text composed for it.
std::string_view key_name(const Asset& asset, ComposedNames& composed) {
    const auto part = asset.display_name_part();
    return part ? *part : composed.keep(asset.display_name());
}

void lower_case(std::string_view name, std::string& lowered) {
    if (!quarn::is_ascii(name)) {
        lowered = quarn::to_lower(name);
        return;
    }
    lowered.assign(name);
    for (char& c : lowered) c = quarn::ascii_lower(c);
}

// Records per task while the list is built from the table.
constexpr std::size_t RECORDS_PER_TASK = 4096;

// Records are fetched this many rows ahead while the sorted keys turn into rows: they lie in
// table order, not in list order, so many of those cache misses are in flight at once.
constexpr std::size_t RECORD_PREFETCH_DISTANCE = 8;

}  // namespace

VisibleList::VisibleList(std::size_t size) : slots_(std::make_unique_for_overwrite<Slot[]>(size)), size_(size) {}

VisibleList::VisibleList(const AssetTable& table, std::span<const std::uint64_t> ids) : VisibleList(ids.size()) {
    ComposedNames composed;
    for (std::size_t p = 0; p < size_; ++p) {
        const auto found = table.find(ids[p]);
        if (found == table.end()) {
            slots_[p].key = {.name = "", .name_size = 0, .table_position = ABSENT};
            continue;
        }
        const std::string_view name = key_name(found->second, composed);
        slots_[p].key = {
            .name = name.data(),
            .name_size = static_cast<std::uint32_t>(name.size()),
            .table_position = static_cast<std::uint32_t>(found.index()),
        };
    }
    finish_rows(table);
    for (std::size_t p = 0; p < size_; ++p) {
        if (slots_[p].row.counts == RowCounts::Absent) slots_[p].row.id = ids[p];
    }
}

void VisibleList::finish_rows(const AssetTable& table) {
    name_blocks_.resize((size_ + ROWS_PER_BLOCK - 1) / ROWS_PER_BLOCK);
    struct Scratch {
        quarn::FrontCodedWriter names;
        std::string lowered;
    };
    tbb::enumerable_thread_specific<Scratch> scratch;
    // The caller holds the table's read lock.
    quarn::isolated_parallel_for(tbb::blocked_range<std::size_t>(0, name_blocks_.size(), 1), [&](const auto& blocks) {
        Scratch& local = scratch.local();
        for (std::size_t block = blocks.begin(); block != blocks.end(); ++block) {
            const std::size_t end = std::min(size_, (block + 1) * ROWS_PER_BLOCK);
            for (std::size_t p = block * ROWS_PER_BLOCK; p != end; ++p) {
                // Only keys of this block: the next block's slots may be rows already.
                if (p + RECORD_PREFETCH_DISTANCE < end) {
                    const NameKey& ahead = slots_[p + RECORD_PREFETCH_DISTANCE].key;
                    __builtin_prefetch(ahead.name);
                    if (ahead.table_position != ABSENT) __builtin_prefetch(&table.entry(ahead.table_position));
                }
                const NameKey key = slots_[p].key;
                lower_case({key.name, key.name_size}, local.lowered);
                local.names.add(local.lowered);
                if (key.table_position == ABSENT) {
                    slots_[p].row =
                        VisibleRow{.id = 0, .counts = RowCounts::Absent, .first_count = 0, .second_count = 0};
                } else {
                    const auto& [id, asset] = table.entry(key.table_position);
                    slots_[p].row = make_row(id, asset);
                }
            }
            name_blocks_[block] = local.names.take();
        }
    });
}

bool is_listed(const Asset& asset, std::uint32_t load_settings) {
    switch (asset.kind()) {
        case AssetKind::Image: return (load_settings & quarn::LOAD_IMAGES) != 0;
        case AssetKind::Model:
        case AssetKind::World:
        case AssetKind::WorldEntities: return (load_settings & quarn::LOAD_MODELS) != 0;
        case AssetKind::Material: return (load_settings & quarn::LOAD_MATERIALS) != 0;
        case AssetKind::Animation:
        case AssetKind::AnimationSet: return (load_settings & quarn::LOAD_ANIMATIONS) != 0;
        case AssetKind::RawFile: return (load_settings & quarn::ANY_RAW_FILES) != 0;
        case AssetKind::Skeleton: return false;
    }
    return false;
}

VisibleList build_visible_list(const AssetTable& table, std::uint32_t load_settings) {
    using Slot = VisibleList::Slot;
    const std::size_t tasks = (table.size() + RECORDS_PER_TASK - 1) / RECORDS_PER_TASK;
    const auto each_task = [&](const auto& body) {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, tasks, 1), [&](const auto& range) {
            for (std::size_t task = range.begin(); task != range.end(); ++task) {
                body(task, task * RECORDS_PER_TASK, std::min(table.size(), (task + 1) * RECORDS_PER_TASK));
            }
        });
    };
    const auto key_before = [&](const Slot& a, const Slot& b) {
        const std::string_view a_name(a.key.name, a.key.name_size);
        if (const auto by_name = a_name.compare({b.key.name, b.key.name_size}); by_name != 0) return by_name < 0;
        // Ids are unique: a total order, so the unstable sort gives one result.
        return table.entry(a.key.table_position).first < table.entry(b.key.table_position).first;
    };

    // Each task's listed records by kind label, then where each task's records of each label go:
    // labels in order, within a label the tasks in table order.
    std::vector<std::array<std::size_t, KIND_COUNT>> places(tasks, std::array<std::size_t, KIND_COUNT>{});
    std::array<std::size_t, KIND_COUNT + 1> label_starts{};
    tbb::enumerable_thread_specific<ComposedNames> composed;
    VisibleList list;
    // The caller holds the table's read lock.
    quarn::run_isolated([&] {
        each_task([&](std::size_t task, std::size_t first, std::size_t end) {
            for (std::size_t i = first; i != end; ++i) {
                const Asset& asset = table.entry(i).second;
                if (is_listed(asset, load_settings)) ++places[task][label_rank(asset)];
            }
        });
        std::size_t listed = 0;
        for (std::size_t rank = 0; rank < KIND_COUNT; ++rank) {
            label_starts[rank] = listed;
            for (auto& task_places : places) listed += std::exchange(task_places[rank], listed);
        }
        label_starts[KIND_COUNT] = listed;

        // Keys are first written by the pool threads that make them, so their page faults run
        // in parallel too.
        list = VisibleList(listed);
        each_task([&](std::size_t task, std::size_t first, std::size_t end) {
            auto& next = places[task];
            for (std::size_t i = first; i != end; ++i) {
                const Asset& asset = table.entry(i).second;
                if (!is_listed(asset, load_settings)) continue;
                const std::string_view name = key_name(asset, composed.local());
                list.slots_[next[label_rank(asset)]++].key = {
                    .name = name.data(),
                    .name_size = static_cast<std::uint32_t>(name.size()),
                    .table_position = static_cast<std::uint32_t>(i),
                };
            }
        });
        for (std::size_t rank = 0; rank < KIND_COUNT; ++rank) {
            tbb::parallel_sort(list.slots_.get() + label_starts[rank], list.slots_.get() + label_starts[rank + 1],
                               key_before);
        }
    });
    list.finish_rows(table);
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
