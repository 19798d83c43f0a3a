/*
 * Hashes the model name and inserts that id into the shared queue's ids while holding the queue's
 * mutex.
 */
#include "src/export/queue_export.hpp"

#include <mutex>

#include "src/catalogue/asset_names.hpp"

namespace ombrel {

void queue_export(const std::shared_ptr<ExportQueue>& queue, std::string_view name) {
    if (!queue) return;
    const std::uint64_t id = lowercase_name_hash(name);
    const std::lock_guard lock(queue->mutex);
    queue->ids.insert(id);
}

}  // namespace ombrel
