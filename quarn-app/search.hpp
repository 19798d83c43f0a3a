// The search field's query language: up to five comma-separated terms, each a name fragment to
// include, a "!" fragment to exclude, or a range on a count ("width:>=512") or a duration
// ("duration:<2s"). Malformed terms are skipped silently.
#pragma once

#include <string>
#include <string_view>

#include "quarn-app/app.hpp"
#include "quarn-app/core/search_query.hpp"

namespace quarn {

SearchQuery parse_search(std::string_view text);

// Searches with the text (an empty text clears the search), empties the selection and scrolls the
// list to the top.
Task search_assets(std::string_view text, AppDescription& description);
Task clear_search(std::string& text, AppDescription& description);

}  // namespace quarn
