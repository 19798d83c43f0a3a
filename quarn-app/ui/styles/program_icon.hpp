// The program's icon, painted by our own code: set on every window when it opens.
#pragma once

#include <QIcon>

namespace quarn::ui {

const QIcon& program_icon();

}  // namespace quarn::ui
