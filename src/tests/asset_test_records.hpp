// Catalogue records made in memory for the catalogue's tests, from a name and the one field that
// changes a kind's naming.
#pragma once

#include <string>

#include "src/asset.hpp"

namespace ombrel::testing {

template <class Record>
Record record_named(std::string name, Locale locale = Locale::None) {
    Record record;
    record.location.name = std::move(name);
    record.location.locale = locale;
    return record;
}

// `flag` is is_hair for a Model, is_hair_material for a Material and is_motion for an Animation
// Set; other kinds ignore it. Images have usage 0 and raw files type "t" here.
inline Asset make_asset(AssetKind kind, std::string name, bool flag = false) {
    switch (kind) {
        case AssetKind::Image: return {record_named<ImageRecord>(std::move(name))};
        case AssetKind::Model: {
            auto model = record_named<ModelRecord>(std::move(name));
            model.is_hair = flag;
            return {model};
        }
        case AssetKind::Skeleton: return {record_named<SkeletonRecord>(std::move(name))};
        case AssetKind::Material: {
            auto material = record_named<MaterialRecord>(std::move(name));
            material.is_hair_material = flag;
            return {material};
        }
        case AssetKind::Animation: return {record_named<AnimationRecord>(std::move(name))};
        case AssetKind::AnimationSet: {
            auto set = record_named<AnimationSetRecord>(std::move(name));
            set.is_motion = flag;
            return {set};
        }
        case AssetKind::RawFile: {
            auto raw_file = record_named<RawFileRecord>(std::move(name));
            raw_file.type_name = "t";
            return {raw_file};
        }
        case AssetKind::World: return {record_named<WorldRecord>(std::move(name))};
        case AssetKind::WorldEntities: return {record_named<WorldEntitiesRecord>(std::move(name))};
    }
    return {record_named<SkeletonRecord>(std::move(name))};
}

inline Asset image_asset(std::string name, std::uint32_t usage) {
    auto image = record_named<ImageRecord>(std::move(name));
    image.usage = usage;
    return {image};
}

inline Asset raw_file_asset(std::string name, std::string type_name, Locale locale = Locale::None) {
    auto raw_file = record_named<RawFileRecord>(std::move(name), locale);
    raw_file.type_name = std::move(type_name);
    return {raw_file};
}

}  // namespace ombrel::testing
