// WriteError: why a model, animation or scene file could not be written. The operating system's
// error for a failed create, write, flush or rename; or a model the writer refused before it
// created any file (data that would make it index past its arrays, sizes its format cannot hold).
#pragma once

#include <expected>
#include <string>

#include "quarn-utils/io_error.hpp"

namespace quarn {

enum class WriteErrorKind {
    Io,           // creating, writing, flushing or renaming the file failed
    InvalidData,  // the data would make the writer index past its own arrays
    TooLarge,     // a size or offset of the file would not fit its 32-bit field
    Reservation,  // memory for the in-memory tree could not be reserved
};

struct WriteError {
    WriteErrorKind kind = WriteErrorKind::Io;
    IoError io;          // Io: the operating system's error and message
    std::string detail;  // the other kinds: what was wrong, for the log

    static WriteError from_io(IoError error);
    static WriteError invalid_data(std::string detail);
    static WriteError too_large(std::string detail);
    static WriteError reservation(std::string detail);

    std::string to_string() const;

    friend bool operator==(const WriteError&, const WriteError&) = default;
};

template <class T = void>
using WriteResult = std::expected<T, WriteError>;

}  // namespace quarn
