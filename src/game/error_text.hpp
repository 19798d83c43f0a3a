// Plain texts of the readers' and writers' errors: the cause a failed load or export reports in
// the error box's details and on standard error, so that a user can report it.
#pragma once

#include <string>

#include "src/archive/read_error.hpp"
#include "src/export/export_error.hpp"

namespace ombrel {

std::string error_text(const ReadError& error);
std::string error_text(const AssetExportError& error);

}  // namespace ombrel
