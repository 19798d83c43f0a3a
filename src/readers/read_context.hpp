// ReadContext: what every asset reader reads with. The asset table is the one the job holds for
// reading (readers look up referenced assets in it and never lock the catalogue themselves); the
// stream database index is a snapshot taken when the context was made, read without a lock.
#pragma once

#include <memory>

#include "src/archive/streamdb_cache.hpp"
#include "src/catalogue/catalogue.hpp"

namespace ombrel {

struct ReadContext {
    const AssetTable& assets;  // held by the caller for as long as the context is used
    std::shared_ptr<const StreamDbIndex> streams;

    const StreamDbIndex& stream_index() const { return *streams; }
};

// A context over the held table `assets` and the index `streams` currently publishes.
inline ReadContext make_read_context(const AssetTable& assets, const StreamDbCache& streams) {
    return ReadContext{.assets = assets, .streams = streams.snapshot()};
}

}  // namespace ombrel
