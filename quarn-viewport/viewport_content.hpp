// ViewportContent: what the renderer draws besides the grid. One value, replaced as a whole;
// replacing it releases the GPU objects of the old one.
#pragma once

#include <variant>

namespace quarn {

namespace viewport_content {
struct Empty {};  // only the grid
}  // namespace viewport_content

using ViewportContent = std::variant<viewport_content::Empty>;

}  // namespace quarn
