// Asset: one catalogue record, the row behind every entry of the asset list. The game loading
// builds one per catalogued archive entry (the catalogue probes fill the kind's fields), the asset
// table keys it by its id, and readers, previews and exports find the entry's data through its
// location. AssetKind and AssetStatus carry the labels the list shows.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "src/archive/resource_location.hpp"

namespace ombrel {

// The record's variant; the values are the indices of Asset::Record.
enum class AssetKind : std::uint8_t {
    Image = 0,
    Model = 1,
    Skeleton = 2,
    Material = 3,
    Animation = 4,
    AnimationSet = 5,
    RawFile = 6,
    World = 7,
    WorldEntities = 8,
};

// Values outside the named ones can be stored; they show as "<unset>".
enum class AssetStatus : std::uint64_t {
    Loaded = 0,
    Exported = 1,
    Error = 2,
    Placeholder = 3,
    Exporting = 4,
    NotSupported = 5,
};

// "Loaded", "Exported", ...; a value without a name gives "<unset>".
std::string_view asset_status_label(AssetStatus status);

// A record's status. Exports change it while holding only the asset table's read lock, so it is
// an atomic that can be stored through a const record; single loads and stores need no ordering.
// Copying a cell copies the value it holds at that moment.
class StatusCell {
public:
    StatusCell(AssetStatus status = AssetStatus::Loaded) : value_(static_cast<std::uint64_t>(status)) {}
    StatusCell(const StatusCell& other) : value_(other.value_.load(std::memory_order_relaxed)) {}
    StatusCell& operator=(const StatusCell& other) {
        store(other.load());
        return *this;
    }

    AssetStatus load() const { return static_cast<AssetStatus>(value_.load(std::memory_order_relaxed)); }
    void store(AssetStatus status) const {
        value_.store(static_cast<std::uint64_t>(status), std::memory_order_relaxed);
    }

private:
    mutable std::atomic<std::uint64_t> value_;
};

// The kinds' parts of the record, each what its catalogue probe (or the loading) fills.

struct ImageRecord {
    ResourceLocation location{};
    StatusCell status{};
    std::uint32_t usage = 0;  // the image's usage code from its resource header
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The resource type of a model entry; it chooses the model's reader.
enum class ModelResourceKind : std::uint8_t {
    Model = 0,        // "model"
    BaseModel = 1,    // "basemodel"
    DeformModel = 2,  // "deformmodel"
    Hair = 3,         // "hair"
    Breakable = 4,    // "mdbreakable"
};

struct ModelRecord {
    ResourceLocation location{};
    StatusCell status{};
    std::uint32_t mesh_count = 0;
    std::uint16_t bone_count = 0;
    ModelResourceKind resource_kind = ModelResourceKind::Model;
};

struct SkeletonRecord {
    ResourceLocation location{};
    StatusCell status{};
};

struct MaterialRecord {
    ResourceLocation location{};
    StatusCell status{};
    bool is_hair_material = false;  // "hairmaterial"
};

struct AnimationRecord {
    ResourceLocation location{};
    StatusCell status{};
    std::uint16_t frame_rate = 0;
    std::uint16_t frame_count = 0;
};

// A geist graph evaluated into an animation.
struct AnimationSetRecord {
    ResourceLocation location{};
    StatusCell status{};
    std::uint16_t frame_rate = 0;
    std::uint16_t frame_count = 0;
    bool is_motion = false;  // "geistmotion"; a "geistanim" lists as a plain Animation
};

struct RawFileRecord {
    ResourceLocation location{};
    quarn::SharedText type_name{};  // the entry's resource type word, from the archive's text pool
    StatusCell status{};
    bool is_compfile = false;  // a "compfile" container the raw export unpacks before writing
};

struct WorldRecord {
    ResourceLocation location{};
    StatusCell status{};
};

struct WorldEntitiesRecord {
    ResourceLocation location{};
    StatusCell status{};
};

struct Asset {
    // In AssetKind order.
    using Record = std::variant<ImageRecord, ModelRecord, SkeletonRecord, MaterialRecord, AnimationRecord,
                                AnimationSetRecord, RawFileRecord, WorldRecord, WorldEntitiesRecord>;

    Record record;

    AssetKind kind() const { return static_cast<AssetKind>(record.index()); }
    const ResourceLocation& location() const;
    AssetStatus status() const;
    // Safe under the asset table's read lock: only the record's atomic cell changes.
    void set_status(AssetStatus status) const;

    // "Animation Set" for an Animation Set record with is_motion, "Animation" for one without.
    std::string_view kind_label() const;

    // The key of the record in the asset table, and the text the list shows for it; both follow
    // the naming rules of the record's kind (asset_names.hpp).
    std::uint64_t id() const;
    std::string display_name() const;
    // The display name when it is a part of the record's name, as most are; none when a lead or a
    // tail is added to it ("hairs/", a locale, "_cv", a hash), which only display_name gives.
    std::optional<std::string_view> display_name_part() const;

    template <class R>
    const R* get() const {
        return std::get_if<R>(&record);
    }
};

// The catalogue holds one per entry, hundreds of thousands of them.
static_assert(sizeof(Asset) <= 128);

}  // namespace ombrel
