// Writing a Raw File asset: its entry's bytes as read, or for a "compfile" entry the bytes its
// container unpacks to, under "raw_files" by the entry's name.
#pragma once

#include "src/catalogue/asset.hpp"
#include "src/export/export_context.hpp"
#include "src/export/export_error.hpp"

namespace ombrel {

// Writes the raw file at its raw_file_folder path (category "raw_files"), whose parent folder is
// created first; a file is only written whole.
// Errors: Io when the folder or the file cannot be made; Read with the errors of the entry read and
// of unpack_compfile (a raw size above an entry's cap is refused before it sizes a buffer).
ExportResult export_raw_file_asset(const ExportContext& context, const RawFileRecord& raw_file);

}  // namespace ombrel
