// ExportProgress: how far an export run is. A run reports before and after each asset and once at
// the end with `finished`; whoever starts the run says where the reports go (the shell turns each
// into a message).
#pragma once

#include <cstdint>
#include <functional>

namespace quarn {

struct ExportProgress {
    std::uint32_t percent = 0;  // 0 to 100
    bool finished = false;

    friend bool operator==(const ExportProgress&, const ExportProgress&) = default;
};

// Takes each report as it is made; export jobs on several threads call it at once.
using ExportProgressReport = std::function<void(ExportProgress)>;

}  // namespace quarn
