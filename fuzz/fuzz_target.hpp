// What every fuzz target in fuzz/ provides: LLVMFuzzerTestOneInput feeds one input to one reader
// of game data, which may refuse it with an error but must never crash, overrun or hang (the
// sanitizers catch the rest); fuzz_seeds gives the inputs to start from, made by the fixture
// builder. Plus helpers for readers that read files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "src/archive/resource_location.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

std::vector<std::vector<std::uint8_t>> fuzz_seeds();

namespace ombrel::fuzz {

// A folder of this process, removed when it ends.
const std::filesystem::path& work_folder();

// Writes `bytes` to the file `name` in the work folder and gives its path.
std::filesystem::path write_input(const std::string& name, std::span<const std::uint8_t> bytes);

// A seed for targets whose first input byte picks what the rest is read as.
std::vector<std::uint8_t> with_kind(std::uint8_t kind, std::vector<std::uint8_t> entry);

// An archive entry stored as is, whose data is `bytes`.
ResourceLocation stored_entry(std::span<const std::uint8_t> bytes);

}  // namespace ombrel::fuzz
