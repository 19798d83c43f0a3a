/*
 * Matches a path's extension against the filter's list without regard to case, and builds the
 * pattern string a file dialog takes from the description's leading name.
 */
#include "quarn-app/file_filter.hpp"

#include <algorithm>

#include "quarn-utils/unicode_case.hpp"

namespace quarn {

const std::string* FileFilter::extension_of(const std::filesystem::path& path) const {
    const std::string extension = path.extension().string();
    if (extension.empty()) return nullptr;
    // substr(1) drops the dot that path::extension keeps, so for "Game.PAK" the text "pak" is
    // compared with each lowered entry.
    const std::string lower = to_lower(std::string_view(extension).substr(1));
    const auto found = std::ranges::find_if(extensions, [&](const std::string& e) { return to_lower(e) == lower; });
    return found == extensions.end() ? nullptr : &*found;
}

std::string FileFilter::dialog_filter() const {
    // When " (" is absent, find gives npos and the whole description is kept. For "Archives (old)"
    // with pak and dat the result is "Archives (*.pak *.dat)".
    std::string filter = description.substr(0, description.find(" ("));
    filter += " (";
    for (const auto& extension : extensions) {
        if (&extension != &extensions.front()) filter += ' ';
        filter += "*." + extension;
    }
    return filter + ")";
}

}  // namespace quarn
