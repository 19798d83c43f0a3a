// The input/output error of every binary read: a kind and an optional fixed message.
// Readers of game data wrap it in their own error values; nothing here throws.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace quarn {

enum class IoErrorKind {
    UnexpectedEof,  // a read needs more bytes than remain
    OutOfMemory,    // a buffer cannot be allocated or its byte size overflows
    InvalidData,    // text that is not UTF-8, or data that breaks its own format
    InvalidInput,   // a seek to a negative or overflowing position
    NotFound,       // a file that does not exist
    Other,          // any other operating-system error
};

struct IoError {
    IoErrorKind kind = IoErrorKind::Other;
    std::string message;  // empty when the error has no fixed message

    static IoError unexpected_eof();  // "failed to fill whole buffer"
    static IoError out_of_memory();
    static IoError invalid_data();
    static IoError invalid_seek();
    static IoError from_errno(int error_number);
    // The operating system's error with what it is about in front, such as the file it names:
    // "{context}: {message}".
    static IoError from_errno(int error_number, std::string_view context);

    // The message, or a short text of the kind when there is none.
    std::string to_string() const;

    friend bool operator==(const IoError&, const IoError&) = default;
};

template <class T>
using IoResult = std::expected<T, IoError>;

}  // namespace quarn
