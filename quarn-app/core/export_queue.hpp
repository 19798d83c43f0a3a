// ExportQueue: the further assets of one export run. World and world-entities exports add the ids
// of the models their scenes place; the run's scheduler takes them out and exports each id it has
// not accepted before. Created empty per run and shared by the scheduler and every job of it.
#pragma once

#include <cstdint>
#include <mutex>

#include "quarn-utils/seeded_hash.hpp"

namespace quarn {

struct ExportQueue {
    std::mutex mutex;
    HashSet<std::uint64_t> ids;
};

}  // namespace quarn
