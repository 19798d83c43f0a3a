// ReadError: the one error value of archive reads, stream database reads and every asset reader.
// Input/output errors of the byte readers convert to it implicitly, so a reader can pass a cursor
// error on with `return std::unexpected(result.error());`.
#pragma once

#include <expected>
#include <string_view>
#include <variant>

#include "quarn-utils/io_error.hpp"
#include "quarn-utils/variant_alternative.hpp"

namespace ombrel {

class ReadError {
public:
    // Opening, positioning or reading a file; a short read of game data
    // ("failed to fill whole buffer"); text that is not UTF-8.
    struct Io {
        quarn::IoError error;
        friend bool operator==(const Io&, const Io&) = default;
    };
    // The decoder failed or produced fewer bytes than the raw size.
    struct Decompression {
        friend bool operator==(const Decompression&, const Decompression&) = default;
    };
    // A stream database key that no mounted file holds.
    struct StreamMissing {
        friend bool operator==(const StreamMissing&, const StreamMissing&) = default;
    };
    // A compression kind, layout or version this program does not read; or data past a bound that
    // real game files stay under, which `bound` then names (a text of static storage).
    struct Unsupported {
        std::string_view bound;
        friend bool operator==(const Unsupported&, const Unsupported&) = default;
    };
    // An entities text that does not follow the declaration grammar.
    struct InvalidDecl {
        friend bool operator==(const InvalidDecl&, const InvalidDecl&) = default;
    };
    using Kind = std::variant<Io, Decompression, StreamMissing, Unsupported, InvalidDecl>;

    template <class K>
    requires quarn::is_alternative<K, Kind> ReadError(K kind) : kind_(std::move(kind)) {}
    ReadError(quarn::IoError error) : kind_(Io{std::move(error)}) {}

    const Kind& kind() const { return kind_; }
    template <class K>
    bool is() const {
        return std::holds_alternative<K>(kind_);
    }
    // The payload of kind K, or null when the error is of another kind.
    template <class K>
    const K* get_if() const {
        return std::get_if<K>(&kind_);
    }

    friend bool operator==(const ReadError&, const ReadError&) = default;

private:
    Kind kind_;
};

template <class T>
using ReadResult = std::expected<T, ReadError>;

}  // namespace ombrel
