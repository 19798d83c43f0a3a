// ErrorReport: a failure the shell shows. The text is what its message box says; the details say
// what caused it (the file and the reader's error, an exception's text), for the box's details
// and standard error, so that a user can report it.
#pragma once

#include <string>

namespace quarn {

struct ErrorReport {
    std::string text;
    std::string details;  // empty when nothing more is known

    friend bool operator==(const ErrorReport&, const ErrorReport&) = default;
};

}  // namespace quarn
