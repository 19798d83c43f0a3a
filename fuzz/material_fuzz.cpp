// The material reader on a declaration entry, in a catalogue with a parent material and the
// images both name, so texture lookups and parents are followed. The first input byte picks
// a plain or a hair material, the rest is the declaration text.
#include "fuzz/fuzz_target.hpp"
#include "src/readers/material_asset.hpp"
#include "src/tests/fixtures/declaration_entries.hpp"
#include "src/tests/fixtures/game_folder.hpp"

namespace {

using namespace ombrel;

const char* const DECLARATION =
    "inherit = \"parent\"\n"
    "albedo = {\n filePath = \"tex/a.tga\";\n}\n"
    "rockbase1smoothness = {\n filePath = \"tex/s.tga\";\n}\n"
    "rockbase1normal = {\n filePath = \"tex/n.tga\";\n}\n"
    "rootAlbedo = {\n r = 0.5;\n g = -1e2;\n b = INF ;\n a = +-1;\n}\n";

struct Catalogue {
    fixtures::GameFolder folder;
    AssetTable assets = fixtures::declaration_catalogue(
        folder, {{"parent", "BaseBlendLayer = \"parent\"\nnormal = {\n filePath = \"tex/n.tga\";\n}\n"}},
        {{"tex/a.tga$mtlkind=albedo", 0},
         {"tex/n.tga$mtlkind=normal", 3},
         {"tex/s.tga$smoothnessnormal=tex/n.tga", 4},
         {"tex/h.tga$mtlkind=hairalbedomap", 0}});
};

const AssetTable& assets() {
    static const Catalogue made;
    return made.assets;
}

std::vector<std::uint8_t> seed(std::uint8_t hair, std::string_view text) {
    return fuzz::with_kind(hair, std::vector<std::uint8_t>(text.begin(), text.end()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const MaterialRecord record{.location = fuzz::stored_entry({data + 1, size - 1}),
                                .is_hair_material = (data[0] & 1) != 0};
    (void)read_material(make_read_context(assets(), StreamDbCache{}), record);
    return 0;
}

std::vector<std::vector<std::uint8_t>> fuzz_seeds() {
    return {seed(0, DECLARATION), seed(1, "hairalbedomap = {\n filePath = \"tex/h.tga\";\n}\n")};
}
