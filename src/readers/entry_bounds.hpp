// The most data one entry of each kind may decode to, checked before its reader reads it
// (ResourceLocation::read_data with a bound), so that a few stored bytes claiming a gigabyte are
// refused before they cost it. Each lies far above what the game ships of its kind. Geist entries
// have a bound of their own: the memory of one geist load (geist_bounds.hpp).
#pragma once

#include <cstdint>

#include "src/archive/oodle_decompress.hpp"
#include "src/archive/resource_location.hpp"

namespace ombrel {

inline constexpr std::uint64_t MAX_ASSET_ENTRY_SIZE = std::uint64_t{256} << 20;

inline constexpr EntryBound IMAGE_ENTRY{MAX_ASSET_ENTRY_SIZE, "an image entry that decodes to more than 256 MiB"};
inline constexpr EntryBound MODEL_ENTRY{MAX_ASSET_ENTRY_SIZE, "a model entry that decodes to more than 256 MiB"};
inline constexpr EntryBound SKELETON_ENTRY{MAX_ASSET_ENTRY_SIZE, "a skeleton entry that decodes to more than 256 MiB"};
inline constexpr EntryBound MATERIAL_ENTRY{MAX_ASSET_ENTRY_SIZE, "a material entry that decodes to more than 256 MiB"};
// An "anim" entry, the embedded file of its keys and the chunks decoded from that file, together.
inline constexpr EntryBound ANIMATION_ENTRY{
    MAX_ASSET_ENTRY_SIZE, "an animation that decodes to more than 256 MiB with its key file and chunks"};
inline constexpr EntryBound WORLD_ENTRY{MAX_ASSET_ENTRY_SIZE, "a world entry that decodes to more than 256 MiB"};
inline constexpr EntryBound WORLD_ENTITIES_ENTRY{MAX_ASSET_ENTRY_SIZE,
                                                 "a world entities entry that decodes to more than 256 MiB"};
// Exported as they are, so any size an entry may have.
inline constexpr EntryBound RAW_FILE_ENTRY{MAX_ENTRY_RAW_SIZE, "a raw file that decodes to more than 1 GiB"};

static_assert(MAX_ASSET_ENTRY_SIZE == 256 << 20 && MAX_ENTRY_RAW_SIZE == 1 << 30, "the refusals name these sizes");

}  // namespace ombrel
