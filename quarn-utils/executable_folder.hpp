// The folder of the running program, where it keeps what belongs beside it.
#pragma once

#include <filesystem>

namespace quarn {

// Empty when the system cannot say where the program is.
std::filesystem::path executable_folder();

}  // namespace quarn
