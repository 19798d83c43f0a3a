/*
 * Builds WriteError values of each kind, filling only the field that kind uses. It also renders an
 * error for the log: the I/O error's own text, or the detail after a prefix naming the kind.
 */
#include "quarn-utils/write_error.hpp"

#include <utility>

namespace quarn {

WriteError WriteError::from_io(IoError error) { return {WriteErrorKind::Io, std::move(error), {}}; }

WriteError WriteError::invalid_data(std::string detail) { return {WriteErrorKind::InvalidData, {}, std::move(detail)}; }

WriteError WriteError::too_large(std::string detail) { return {WriteErrorKind::TooLarge, {}, std::move(detail)}; }

WriteError WriteError::reservation(std::string detail) { return {WriteErrorKind::Reservation, {}, std::move(detail)}; }

std::string WriteError::to_string() const {
    switch (kind) {
        case WriteErrorKind::Io: return io.to_string();
        case WriteErrorKind::InvalidData: return "invalid data: " + detail;
        case WriteErrorKind::TooLarge: return "too large: " + detail;
        case WriteErrorKind::Reservation: return "memory reservation failed: " + detail;
    }
    // Reached only for a kind value outside the four enumerators; it falls back to the bare
    // detail.
    return detail;
}

}  // namespace quarn
