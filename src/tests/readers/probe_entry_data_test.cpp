// What every catalogue probe shares: it reads its entry through the location, so compressed
// entries probe like stored ones and the errors of the read come back unchanged.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "src/archive/oodle_decompress.hpp"
#include "src/geist/geist_probe.hpp"
#include "src/readers/animation_probe.hpp"
#include "src/readers/image_probe.hpp"
#include "src/readers/models/model_asset.hpp"
#include "src/tests/fixtures/game_folder.hpp"
#include "src/tests/fixtures/probe_payloads.hpp"
#include "src/tests/fixtures/stand_in_decoder.hpp"

namespace ombrel {
namespace {

using namespace fixtures;

// A probe's outcome reduced to what these tests compare: the status it decided, or its error.
using Outcome = std::expected<AssetStatus, ReadError>;

// Collapses any probe's ReadResult to the same Outcome type, so probes with different record types
// can share one table and one comparison.
template <class Record>
Outcome outcome(const ReadResult<Record>& result) {
    if (!result) return std::unexpected(result.error());
    return result->status.load();
}

// Each case pairs an entry type with a valid payload and a lambda that runs the matching probe.
// The lambda takes the location by value and moves it into the probe.
struct ProbeCase {
    const char* type;
    std::vector<std::uint8_t> data;
    std::function<Outcome(ResourceLocation)> probe;
};

// The table is rebuilt on each call, so every test gets fresh payload vectors. The "hair" case
// runs the model probe with ModelResourceKind::Hair. The two geist cases differ only in the bool
// passed to probe_geist_asset.
std::vector<ProbeCase> probe_cases() {
    return {
        {"image", image_payload({}), [](ResourceLocation l) { return outcome(probe_image(std::move(l))); }},
        {"model", model_payload(2), [](ResourceLocation l) { return outcome(probe_model(std::move(l), {})); }},
        {"hair", hair_payload(),
         [](ResourceLocation l) { return outcome(probe_model(std::move(l), ModelResourceKind::Hair)); }},
        {"anim", anim_payload("rig", 10, 30),
         [](ResourceLocation l) { return outcome(animation_probe(std::move(l))); }},
        {"geistanim", geistanim_payload({.word_a = 0x026DB75F}),
         [](ResourceLocation l) { return outcome(probe_geist_asset(std::move(l), false)); }},
        {"geistmotion", geistmotion_payload(0x026DB75F, 0),
         [](ResourceLocation l) { return outcome(probe_geist_asset(std::move(l), true)); }},
    };
}

TEST(ProbeEntryData, CompressedEntriesProbeLikeStoredOnes) {
    // The decoder stays installed while this object lives, which is the whole test body.
    ScopedOodleDecoder decoder(stand_in_decoder());
    GameFolder folder;
    for (const auto& c : probe_cases()) {
        // Every probe must reach Loaded for each of the three compressed layouts, just as it would
        // for a stored entry.
        for (auto kind : {CompressionKind::Oodle, CompressionKind::OodleAfterHeader, CompressionKind::Oodle5}) {
            SCOPED_TRACE(std::string(c.type) + " kind " + std::to_string(int(kind)));
            EXPECT_EQ(c.probe(probe_entry(folder, c.type, c.data, kind)), Outcome(AssetStatus::Loaded));
        }
    }
}

TEST(ProbeEntryData, ErrorsOfTheEntryReadComeBackUnchanged) {
    // With a decoder that always fails, an Oodle entry must surface as Decompression, not as a
    // probe-specific parse error.
    ScopedOodleDecoder decoder(failing_decoder());
    GameFolder folder;
    for (const auto& c : probe_cases()) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(c.probe(probe_entry(folder, c.type, c.data, CompressionKind::Oodle)),
                  Outcome(std::unexpected(ReadError::Decompression{})));
        // Unhandled1 gives Unsupported even though a decoder is installed.
        EXPECT_EQ(c.probe(probe_entry(folder, c.type, c.data, CompressionKind::Unhandled1)),
                  Outcome(std::unexpected(ReadError::Unsupported{})));

        // With no kind given the entry is stored. Deleting its archive file makes the read fail
        // with an Io error, and only that error's kind is compared.
        auto missing = probe_entry(folder, c.type, c.data);
        std::filesystem::remove(missing.archive->path);
        auto result = c.probe(std::move(missing));
        ASSERT_FALSE(result.has_value());
        const auto* io = result.error().get_if<ReadError::Io>();
        ASSERT_NE(io, nullptr);
        EXPECT_EQ(io->error.kind, quarn::IoErrorKind::NotFound);
    }
}

}  // namespace
}  // namespace ombrel
