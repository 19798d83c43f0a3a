// Search over the asset list. The shell parses the search field into a SearchQuery; the search
// tests every row of the visible list against it and stores the positions that pass, in list
// order, as the search result. While a result is present every row is a position in it; clearing
// removes it and the rows are the whole visible list again. The shell searches on its own thread
// after every edit of the field, so the test runs on the worker pool, reads only what the list's
// rows hold (display name and counts) and does its cheap numeric checks first.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "quarn-app/core/search_query.hpp"
#include "src/catalogue/catalogue.hpp"

namespace ombrel {

// The positions of the visible list whose rows pass, ascending. A row passes when each of its
// counts lies in its range: those its kind has (an image's width and height, a model's mesh and
// bone counts, an animation's frame count and rate), 0 for every other count, and a zero channel
// count and duration. Then its lower-cased display name must hold every include term and no
// exclude term, as plain byte substrings; the terms end at the first empty slot. A row without a
// record never passes. The caller holds the list for reading; the test runs on the worker pool.
std::vector<std::uint64_t> matching_positions(const quarn::SearchQuery& query, const VisibleList& visible_list);

// A query replaces the catalogue's search result with its matching positions (present, possibly
// empty); none removes the search result. Locks: search result (write), then visible list (read),
// both held until the result is stored; the list holds all the search reads.
void search_catalogue(const Catalogue& catalogue, std::optional<quarn::SearchQuery> query);

}  // namespace ombrel
