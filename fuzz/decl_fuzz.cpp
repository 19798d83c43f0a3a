// Declaration text, as a block and as an entities file.
#include <string_view>

#include "fuzz/fuzz_target.hpp"
#include "src/readers/decl.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The bytes are viewed in place as text with no terminator added, so both parsers see exactly
    // size characters.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)ombrel::Decl::parse_block(text, std::nullopt, false);
    (void)ombrel::parse_entities(text);
    return 0;
}

std::vector<std::vector<std::uint8_t>> fuzz_seeds() {
    // Seeds cover a nested block with a number list, an entities file with version lines and an
    // inheriting entity, and a block whose string never closes.
    const std::string_view texts[] = {
        R"({ edit = { renderParms = { diffuse = "textures/a.tga"; } } stages = { 1, 2.5, -3 } })",
        "Version 7\nHierarchyVersion 1\nentity {\n entityDef a { inherit = \"b\"; edit = { spawnPosition = "
        "{ x = 1; y = 2; z = 3; } } }\n}\n",
        "{ // comment\n /* block */ key = \"unterminated }",
    };
    std::vector<std::vector<std::uint8_t>> seeds;
    // Each text is copied byte for byte into its own seed.
    for (const auto text : texts) seeds.emplace_back(text.begin(), text.end());
    return seeds;
}
