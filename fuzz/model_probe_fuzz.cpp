// The model probe of every model kind. The first input byte picks the kind, the rest is the entry.
#include <array>

#include "fuzz/fuzz_target.hpp"
#include "src/readers/models/model_asset.hpp"
#include "src/tests/fixtures/probe_payloads.hpp"

namespace {

using ombrel::ModelResourceKind;

// Indexed by the first input byte modulo five, so every byte value maps to a kind; the seeds' kind
// numbers follow this order.
const std::array<ModelResourceKind, 5> KINDS = {
    ModelResourceKind::Model, ModelResourceKind::BaseModel, ModelResourceKind::DeformModel,
    ModelResourceKind::Hair,  ModelResourceKind::Breakable,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An empty input has no kind byte, so it is skipped.
    if (size == 0) return 0;
    (void)ombrel::probe_model(ombrel::fuzz::stored_entry({data + 1, size - 1}), KINDS[data[0] % KINDS.size()]);
    return 0;
}

std::vector<std::vector<std::uint8_t>> fuzz_seeds() {
    using namespace ombrel::fixtures;
    using ombrel::fuzz::with_kind;
    // One seed per kind, each prefixed with its index in KINDS.
    return {
        with_kind(0, model_payload(2)),
        with_kind(1, base_model_payload(3, 1, 2)),
        with_kind(2, deform_model_payload({"root", "arm"}, 1, {"extra"})),
        with_kind(3, hair_payload()),
        with_kind(4, breakable_payload(2, 1)),
    };
}
