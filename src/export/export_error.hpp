// ExportError: why exporting one asset failed. The export steps return it; the export job only
// turns it into the asset's "Error" status. Which kind it is matters to tests and to nothing else.
#pragma once

#include <expected>
#include <variant>

#include "quarn-texture/texture_error.hpp"
#include "quarn-utils/io_error.hpp"
#include "quarn-utils/variant_alternative.hpp"
#include "quarn-utils/write_error.hpp"
#include "src/archive/read_error.hpp"

namespace ombrel {

class ExportError {
public:
    // A folder or file that cannot be created, opened or written.
    struct Io {
        quarn::IoError error;
        friend bool operator==(const Io&, const Io&) = default;
    };
    // The output name has no file-name part (empty, or only "." and ".." components).
    struct InvalidName {
        friend bool operator==(const InvalidName&, const InvalidName&) = default;
    };
    // An image that cannot be made from the game's data, or an image conversion or image writer
    // failure.
    struct Texture {
        quarn::TextureError error;
        friend bool operator==(const Texture&, const Texture&) = default;
    };
    // Reading the asset failed.
    struct Read {
        ReadError error;
        friend bool operator==(const Read&, const Read&) = default;
    };
    // Model::save failed; carries the writer's error.
    struct ModelWrite {
        quarn::WriteError error;
        friend bool operator==(const ModelWrite&, const ModelWrite&) = default;
    };
    // Animation::save failed; carries the writer's error.
    struct AnimationWrite {
        quarn::WriteError error;
        friend bool operator==(const AnimationWrite&, const AnimationWrite&) = default;
    };

    using Kind = std::variant<Io, InvalidName, Texture, Read, ModelWrite, AnimationWrite>;

    template <class K>
    requires quarn::is_alternative<K, Kind> ExportError(K kind) : kind_(std::move(kind)) {}
    ExportError(quarn::IoError error) : kind_(Io{std::move(error)}) {}
    ExportError(quarn::TextureError error) : kind_(Texture{std::move(error)}) {}
    // A reference, not a copy by value: through the by-value copy g++ 12 saw the moved-from error's
    // string as maybe uninitialized in every `return std::unexpected(read.error())` of an export.
    ExportError(const ReadError& error) : kind_(Read{error}) {}
    ExportError(ReadError&& error) : kind_(Read{std::move(error)}) {}

    const Kind& kind() const { return kind_; }
    template <class K>
    bool is() const {
        return std::holds_alternative<K>(kind_);
    }
    template <class K>
    const K* get_if() const {
        return std::get_if<K>(&kind_);
    }

    friend bool operator==(const ExportError&, const ExportError&) = default;

private:
    Kind kind_;
};

using ExportResult = std::expected<void, ExportError>;

// Why one asset's export failed: reading it, naming or placing its output, or writing a file.
using AssetExportError = std::variant<ReadError, ExportError, quarn::WriteError>;
using AssetExportResult = std::expected<void, AssetExportError>;

}  // namespace ombrel
