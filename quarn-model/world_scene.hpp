// WorldScene: the placed model instances of an exported world, as the world exports build it.
// It holds no geometry: each instance names the kelp file of an exported model, relative to the
// export's "models" folder, and places it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "quarn-model/math.hpp"
#include "quarn-model/model.hpp"
#include "quarn-utils/write_error.hpp"

namespace quarn {

// Which kind of world a scene is, choosing its folder in the export.
enum class WorldCategory : std::uint8_t { Worlds = 0, WorldEntities = 1, WorldPrefabs = 2 };

struct WorldSceneInstance {
    Quaternion rotation;
    std::string model_path;  // the model's kelp file relative to the "models" folder
    std::optional<std::string> name;
    Vector3 position;
    Vector3 scale{1.0f, 1.0f, 1.0f};

    friend bool operator==(const WorldSceneInstance&, const WorldSceneInstance&) = default;
};

struct WorldScene {
    std::vector<WorldSceneInstance> instances;
    // The "models" folder relative to the folder of the scene file, when it can be made relative.
    std::optional<std::string> models_relative_path;
    UpAxis up_axis = UpAxis::Z;
    WorldCategory category = WorldCategory::Worlds;

    // Writes the scene as a kelp file at `path` with its extension replaced by "kelp"
    // (world_scene_file_type_kelp.cpp).
    WriteResult<void> save(std::filesystem::path path) const;

    friend bool operator==(const WorldScene&, const WorldScene&) = default;
};

}  // namespace quarn
