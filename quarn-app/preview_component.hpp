// The component update of a window: the preview pane's open state, tabs and delivered content,
// and the asset list's messages.
#pragma once

#include "quarn-app/app.hpp"

namespace quarn {

Task component_update(WindowContent& content, AppDescription& description, ComponentMessage message);

}  // namespace quarn
