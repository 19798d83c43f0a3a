// The reader of every model kind, on the record its probe makes. The first input byte picks the
// kind, the rest is the entry; no geometry block is mounted, so streamed geometry is missing.
#include <array>

#include "fuzz/fuzz_target.hpp"
#include "src/catalogue/catalogue.hpp"
#include "src/readers/models/model_asset.hpp"
#include "src/readers/read_context.hpp"
#include "src/tests/fixtures/model_resources.hpp"
#include "src/tests/fixtures/skinned_model_resources.hpp"

namespace {

using namespace ombrel;

const std::array<ModelResourceKind, 5> KINDS = {
    ModelResourceKind::Model, ModelResourceKind::BaseModel, ModelResourceKind::DeformModel,
    ModelResourceKind::Hair,  ModelResourceKind::Breakable,
};

const ReadContext& context() {
    static const AssetTable no_assets;
    static const ReadContext made = make_read_context(no_assets, StreamDbCache{});
    return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    auto record = probe_model(fuzz::stored_entry({data + 1, size - 1}), KINDS[data[0] % KINDS.size()]);
    if (record) (void)read_model_asset(context(), *record);
    return 0;
}

std::vector<std::vector<std::uint8_t>> fuzz_seeds() {
    using namespace fixtures;
    using fuzz::with_kind;
    return {
        with_kind(0, model_resource({}).entry),        with_kind(1, base_model_resource({}).entry),
        with_kind(2, deform_model_resource({}).entry), with_kind(3, hair_resource({})),
        with_kind(4, breakable_resource({}).entry),
    };
}
