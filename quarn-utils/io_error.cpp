/*
 * Builds IoError values. The fixed constructors set a kind and sometimes a message. from_errno
 * maps only ENOENT and ENOMEM to kinds of their own and every other number to Other, keeping the
 * system's text as the message. to_string prefers that message, so a kind's short text shows only
 * for an error made with an empty message, such as out_of_memory or invalid_data.
 */
#include "quarn-utils/io_error.hpp"

#include <cerrno>
#include <cstring>

namespace quarn {

IoError IoError::unexpected_eof() { return {IoErrorKind::UnexpectedEof, "failed to fill whole buffer"}; }

IoError IoError::out_of_memory() { return {IoErrorKind::OutOfMemory, {}}; }

IoError IoError::invalid_data() { return {IoErrorKind::InvalidData, {}}; }

IoError IoError::invalid_seek() {
    return {IoErrorKind::InvalidInput, "invalid seek to a negative or overflowing position"};
}

IoError IoError::from_errno(int error_number) {
    IoErrorKind kind = IoErrorKind::Other;
    if (error_number == ENOENT) kind = IoErrorKind::NotFound;
    if (error_number == ENOMEM) kind = IoErrorKind::OutOfMemory;
    // The system's text is copied into the string at once, since a later strerror call may
    // overwrite the buffer it returned.
    return {kind, std::strerror(error_number)};
}

IoError IoError::from_errno(int error_number, std::string_view context) {
    IoError error = from_errno(error_number);
    // Example: ENOENT with context "cannot create folder out" gives kind NotFound and the message
    // "cannot create folder out: " followed by the system's text.
    error.message = std::string(context) + ": " + error.message;
    return error;
}

std::string IoError::to_string() const {
    if (!message.empty()) return message;
    switch (kind) {
        case IoErrorKind::UnexpectedEof: return "unexpected end of file";
        case IoErrorKind::OutOfMemory: return "out of memory";
        case IoErrorKind::InvalidData: return "stream did not contain valid UTF-8";
        case IoErrorKind::InvalidInput: return "invalid input parameter";
        case IoErrorKind::NotFound: return "entity not found";
        case IoErrorKind::Other: break;
    }
    // Reached for Other, and for a value outside the listed enumerators.
    return "other error";
}

}  // namespace quarn
