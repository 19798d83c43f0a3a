// The archive index: the input is a whole ".resources" file. An index that reads is catalogued,
// every kind and raw files too, and its visible list built, as a load does.
#include <string>

#include "fuzz/fuzz_target.hpp"
#include "quarn-app/core/load_bits.hpp"
#include "src/archive/resource_file.hpp"
#include "src/catalogue/visible_list.hpp"
#include "src/game/game_loader.hpp"
#include "src/tests/fixtures/archive_builder.hpp"

namespace {

constexpr std::uint32_t LOAD_SETTINGS = quarn::LOAD_KINDS | quarn::LOAD_RAW_FILES;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto path = ombrel::fuzz::write_input("a.resources", {data, size});
    auto index = ombrel::ResourceFile::read_index(path);
    if (index) {
        for (const auto& entry : index->entries()) (void)index->location(entry);
        ombrel::AssetTable table;
        if (ombrel::catalogue_archive(*index, LOAD_SETTINGS, table)) {
            (void)ombrel::build_visible_list(table, LOAD_SETTINGS);
        }
    }
    return 0;
}

std::vector<std::vector<std::uint8_t>> fuzz_seeds() {
    using ombrel::CompressionKind;
    ombrel::fixtures::ArchiveBuilder archive;
    archive.add({.type = "rawfile", .name = "a.txt", .stored = {1, 2, 3}, .raw_size = 3});
    archive.add(
        {.type = "image", .name = "b.tga", .stored = {4, 5}, .raw_size = 9, .compression = CompressionKind::Oodle});
    archive.add({.type = "model", .name = "c.lwo", .stored = {6}, .raw_size = 1});
    // Display names the list composes (a prefix, a locale), two of them longer than 64 KiB.
    ombrel::fixtures::ArchiveBuilder long_names;
    long_names.add_stored("hairmaterial", std::string(70'000, 'a'), {1});
    long_names.add_stored("hairmaterial", std::string(70'000, 'b'), {2});
    long_names.add({.type = "rawfile", .name = "c.txt", .stored = {3}, .raw_size = 1, .qualifier = 400});
    return {ombrel::fixtures::ArchiveBuilder().build(), archive.build(), long_names.build()};
}
