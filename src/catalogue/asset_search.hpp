// Search over the asset list. The shell parses the search field into a SearchQuery; the search
// tests every asset of the visible list against it and stores the positions that pass, in list
// order, as the search result. While a result is present every row is a position in it; clearing
// removes it and the rows are the whole visible list again. The shell searches on its own thread
// after every edit of the field, so the test runs on the worker pool and does its cheap numeric
// checks before it builds any name.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "quarn-app/search_query.hpp"
#include "src/catalogue/catalogue.hpp"

namespace ombrel {

// Whether one asset passes the query. Its numbers are those its kind has (an image's width and
// height, a model's mesh and bone counts, an animation's frame count and rate), 0 otherwise;
// widths, heights and mesh counts beyond 16 bits count as 0, and channels and duration are 0 for
// every asset. Then the lower-cased display name must hold every include term and no exclude
// term, as plain byte substrings; the terms end at the first empty slot.
bool search_filter(const quarn::SearchQuery& query, const Asset& asset);

// The positions of the visible list whose assets pass, ascending. The caller holds the list and
// the table for reading; the test runs on the worker pool. An id missing from the table never
// passes.
std::vector<std::uint64_t> matching_positions(const quarn::SearchQuery& query, const VisibleList& visible_list,
                                              const AssetTable& asset_table);

// A query replaces the catalogue's search result with its matching positions (present, possibly
// empty); none removes the search result. Locks: search result (write), then visible list and
// asset table (read), all held until the result is stored.
void search_catalogue(const Catalogue& catalogue, std::optional<quarn::SearchQuery> query);

}  // namespace ombrel
