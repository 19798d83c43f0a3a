// Parsing a large generated entities file, as the world-entities export does with a level's.
#include <benchmark/benchmark.h>

#include <string>

#include "src/readers/decl.hpp"
#include "src/readers/entity_placement.hpp"

namespace {

// About `bytes` of entities text in the shape of a level: headers, then entities with a
// definition, inherited class, flags, an edit block with placement, a model and a quoted list.
std::string generated_entities(std::size_t bytes) {
    // The two header lines come before the first entity.
    std::string text = "Version 7\nHierarchyVersion 1\n";
    // The loop checks the size only before each entity, so the text passes `bytes` by less than
    // one entity's text.
    for (std::size_t i = 0; text.size() < bytes; ++i) {
        const std::string n = std::to_string(i);
        text += "entity {\n\tentityDef prop_" + n + " {\n\t\tinherit = \"props/base/static\";\n";
        text += "\t\tclass = \"idStaticEntity\";\n\t\texpandInheritance = false;\n\t\tpoolCount = 0;\n";
        text += "\t\tpoolGranularity = 2;\n\t\tnetworkReplicated = false;\n\t\tedit = {\n";
        // Decimal, negative and exponent numbers side by side: entity 12 gets x = 12.25, y =
        // -12.5, z = 3e2.
        text += "\t\t\tspawnPosition = {\n\t\t\t\tx = " + n + ".25;\n\t\t\t\ty = -" + n +
                ".5;\n\t\t\t\tz = 3e2;\n\t\t\t}\n";
        text += "\t\t\tspawnOrientation = {\n\t\t\t\tmat = {\n";
        text += "\t\t\t\t\tmat[0] = { x = 0.70710677; y = 0.70710677; z = 0; }\n";
        text += "\t\t\t\t\tmat[1] = { x = -0.70710677; y = 0.70710677; z = 0; }\n";
        text += "\t\t\t\t\tmat[2] = { x = 0; y = 0; z = 1; }\n\t\t\t\t}\n\t\t\t}\n";
        // Here z is written in the `$0x` hexadecimal form instead of a decimal literal.
        text += "\t\t\tspawnScale = { x = 1.5; y = 1.5; z = $0x3ff8000000000000; }\n";
        text += "\t\t\trenderModelInfo = {\n\t\t\t\tmodel = \"models/props/crate_" + n + ".lwo\";\n\t\t\t}\n";
        // A counted list whose second item is the bare NULL and not a quoted string.
        text += "\t\t\ttargets = {\n\t\t\t\tnum = 2;\n\t\t\t\titem[0] = \"door_" + n +
                "\";\n\t\t\t\titem[1] = NULL;\n\t\t\t}\n";
        text += "\t\t}\n\t}\n}\n";
    }
    return text;
}

void BM_ParseEntities(benchmark::State& state) {
    // 20u << 20 is 20,971,520 bytes.
    const std::string text = generated_entities(20u << 20);
    for (auto _ : state) {
        // Each iteration parses the whole text again, so only parsing is timed.
        auto blocks = ombrel::parse_entities(text);
        if (!blocks) state.SkipWithError("the generated text did not parse");
        benchmark::DoNotOptimize(blocks);
    }
    // Uses the text's real size, which is a little larger than the 20 MiB it asked for.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseEntities)->Unit(benchmark::kMillisecond);

// The placement of every entity of the parsed file.
void BM_ReadPlacements(benchmark::State& state) {
    const std::string text = generated_entities(20u << 20);
    // Parsed once, outside the timed loop, so only the placement reads are measured.
    const auto blocks = ombrel::parse_entities(text);
    if (!blocks) {
        state.SkipWithError("the generated text did not parse");
        return;
    }
    std::int64_t entities = 0;
    for (auto _ : state) {
        for (const ombrel::Decl& block : *blocks) {
            if (block.name != "entity") continue;
            // Each generated entity's first item is its entityDef, whose value is a block; this
            // relies on that shape and does not check it.
            const ombrel::DeclItem& definition = block.items.front();
            const ombrel::Decl& body = *definition.value.block();
            for (const ombrel::DeclItem& item : body.items) {
                if (item.key != "edit") continue;
                benchmark::DoNotOptimize(ombrel::read_spawn_position(item));
                benchmark::DoNotOptimize(ombrel::read_spawn_orientation(item));
                benchmark::DoNotOptimize(ombrel::read_spawn_scale(item));
            }
            // Runs on through all iterations, so the count given at the end is the total entities
            // read over every iteration.
            ++entities;
        }
    }
    state.SetItemsProcessed(entities);
}
BENCHMARK(BM_ReadPlacements)->Unit(benchmark::kMillisecond);

}  // namespace
