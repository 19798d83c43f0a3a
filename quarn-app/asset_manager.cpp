#include "quarn-app/asset_manager.hpp"

namespace quarn {

// Defined here so the interface's vtable lives in one object file.
AssetManager::~AssetManager() = default;

}  // namespace quarn
