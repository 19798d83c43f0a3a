// Stepping over a sized string (u32 byte length, then the bytes) by its length alone, for the
// probes that only need what lies behind such strings: the bytes are neither read nor checked as
// UTF-8. The position may end up past the end of the data; the next read then fails.
#pragma once

#include "quarn-utils/byte_cursor.hpp"

namespace ombrel {

inline quarn::IoResult<void> skip_sized_string(quarn::ByteCursor& cursor) {
    auto length = cursor.read_u32();
    if (!length) return std::unexpected(length.error());
    auto moved = cursor.skip(*length);
    if (!moved) return std::unexpected(moved.error());
    return {};
}

}  // namespace ombrel
