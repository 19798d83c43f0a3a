// A world-entities entry: its compressed header, and its text walked for the models it places.
#include <string_view>

#include "fuzz/fuzz_target.hpp"
#include "src/readers/world_entities.hpp"
#include "src/tests/fixtures/world_resources.hpp"

// The same bytes take two paths: read_entities_text reads them as an entry, and parse_entities
// reads them as plain text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quarn::ByteCursor cursor(std::vector<std::uint8_t>(data, data + size));
    (void)ombrel::read_entities_text(cursor);

    const auto blocks = ombrel::parse_entities(std::string_view(reinterpret_cast<const char*>(data), size));
    // Text that fails to parse ends the run; otherwise each placed entity's model string is fed to
    // entity_model_candidates.
    if (!blocks) return 0;
    for (const auto& entity : ombrel::entity_models(*blocks)) (void)ombrel::entity_model_candidates(entity.model);
    return 0;
}

std::vector<std::vector<std::uint8_t>> fuzz_seeds() {
    using ombrel::fixtures::entities_text;
    // The first text has three entities: a model with spawn position and scale edits, a named
    // class with a model, and an all-default one. The second has an empty model and a nested
    // orientation matrix.
    const std::string texts[] = {
        entities_text({{.model = "md6def/props/barrel_breakable.idasset",
                        .edit = "spawnPosition = { x = 1; y = 2; z = 3; }\nspawnScale = { x = 2; }\n"},
                       {.class_name = "idStaticEntity", .model = "a.lwo"},
                       {}}),
        entities_text({{.model = "", .edit = "spawnOrientation = { mat = { mat[0] = { x = 0; y = 1; z = 0; } } }\n"}}),
    };
    // The seeds are both texts as raw bytes, then the first text wrapped by entities_entry.
    std::vector<std::vector<std::uint8_t>> seeds;
    for (const auto& text : texts) seeds.emplace_back(text.begin(), text.end());
    seeds.push_back(ombrel::fixtures::entities_entry(texts[0]));
    return seeds;
}
