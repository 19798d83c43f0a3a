// FileFilter: which files the program takes as game files, for the file dialog and for drops
// alike. A file belongs to a filter when its extension is one of the filter's, letters compared in
// either case as file dialogs compare their patterns: what the dialog offers, a drop also takes.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quarn {

struct FileFilter {
    std::string description;              // a name, then the patterns in parentheses
    std::vector<std::string> extensions;  // without dots

    // The filter's extension that `path` carries, or null when it carries none of them.
    const std::string* extension_of(const std::filesystem::path& path) const;

    // The filter as a dialog takes it: the description's name, then "*.extension" for each
    // extension, separated by blanks, in parentheses.
    std::string dialog_filter() const;
};

}  // namespace quarn
