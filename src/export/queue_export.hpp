// Adding a referenced model to the running export: world and world-entities exports queue every
// model their scene places, so the model's files exist beside the scene when the run ends. The
// run's scheduler takes the ids from the queue and exports each id once.
#pragma once

#include <memory>
#include <string_view>

#include "src/export/export_context.hpp"

namespace ombrel {

// Adds the asset id of the model entry `name` (its lower-cased name hash) to the queue; nothing
// when there is no queue (an export outside a run).
void queue_export(const std::shared_ptr<ExportQueue>& queue, std::string_view name);

}  // namespace ombrel
