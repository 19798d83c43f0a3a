// The component update of a window: the preview pane's open state, tabs and delivered content,
// and the asset list's messages.
#pragma once

#include "quarn-app/app.hpp"

namespace quarn {

Task component_update(WindowContent& content, AppDescription& description, ComponentMessage message);

// Whether raw data reads as text: valid UTF-8 without control characters other than U+0009 to
// U+000D, U+001F and U+0085.
bool is_text(const std::vector<std::uint8_t>& data);

}  // namespace quarn
