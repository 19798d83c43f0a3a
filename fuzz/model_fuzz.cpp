// The reader of every model kind, on the record its probe makes. The first input byte picks the
// kind, the rest is the entry; no geometry block is mounted, so streamed geometry is missing.
#include <array>
#include <functional>

#include "fuzz/fuzz_target.hpp"
#include "src/catalogue/catalogue.hpp"
#include "src/readers/model_probe.hpp"
#include "src/readers/models/base_model_asset.hpp"
#include "src/readers/models/character_model_asset.hpp"
#include "src/readers/models/hair_asset.hpp"
#include "src/readers/models/static_model_asset.hpp"
#include "src/readers/read_context.hpp"
#include "src/tests/fixtures/model_resources.hpp"
#include "src/tests/fixtures/skinned_model_resources.hpp"

namespace {

using namespace ombrel;

using Reader = ReadResult<quarn::Model> (*)(const ReadContext&, const ModelRecord&);

struct Kind {
    ModelResourceKind kind;
    Reader read;
};

const std::array<Kind, 5> KINDS = {{
    {ModelResourceKind::Model, read_model},
    {ModelResourceKind::BaseModel, read_base_model},
    {ModelResourceKind::DeformModel, read_deform_model},
    {ModelResourceKind::Hair, read_hair_model},
    {ModelResourceKind::Breakable, read_breakable_model},
}};

const ReadContext& context() {
    static const AssetTable no_assets;
    static const ReadContext made = make_read_context(no_assets, StreamDbCache{});
    return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const Kind& kind = KINDS[data[0] % KINDS.size()];
    auto record = probe_model(fuzz::stored_entry({data + 1, size - 1}), kind.kind);
    if (record) (void)kind.read(context(), *record);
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
