// The archive index: the input is a whole ".resources" file.
#include "fuzz/fuzz_target.hpp"
#include "src/archive/resource_file.hpp"
#include "src/tests/fixtures/archive_builder.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto path = ombrel::fuzz::write_input("a.resources", {data, size});
    auto index = ombrel::ResourceFile::read_index(path);
    if (index) {
        for (const auto& entry : index->entries()) (void)index->location(entry);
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
    return {ombrel::fixtures::ArchiveBuilder().build(), archive.build()};
}
