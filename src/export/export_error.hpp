// ExportError: why writing one asset's output failed. The export steps return it; the export job
// only turns it into the asset's "Error" status, and the animation reader hands it back inside
// ReadError::Export. Which kind it is matters to tests and to nothing else.
#pragma once

#include <type_traits>
#include <variant>

#include "quarn-texture/texture_error.hpp"
#include "quarn-utils/io_error.hpp"

namespace ombrel {

namespace detail {
// True when K is exactly one of the alternatives of the variant V; keeps the kind constructors of
// the error values from matching anything that merely converts to a kind.
template <class K, class V>
inline constexpr bool is_alternative = false;
template <class K, class... A>
inline constexpr bool is_alternative<K, std::variant<A...>> = (std::is_same_v<K, A> || ...);
}  // namespace detail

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
    // An image conversion or image writer failure.
    struct Texture {
        quarn::TextureError error;
        friend bool operator==(const Texture&, const Texture&) = default;
    };
    // Model::save failed; carries the writer's error.
    struct ModelWrite {
        quarn::IoError error;
        friend bool operator==(const ModelWrite&, const ModelWrite&) = default;
    };
    // Animation::save failed; carries the writer's error.
    struct AnimationWrite {
        quarn::IoError error;
        friend bool operator==(const AnimationWrite&, const AnimationWrite&) = default;
    };

    // The writer of the chosen output format is not part of this build.
    struct WriterUnavailable {
        friend bool operator==(const WriterUnavailable&, const WriterUnavailable&) = default;
    };

    using Kind = std::variant<Io, InvalidName, Texture, ModelWrite, AnimationWrite, WriterUnavailable>;

    template <class K>
        requires detail::is_alternative<K, Kind>
    ExportError(K kind) : kind_(std::move(kind)) {}
    ExportError(quarn::IoError error) : kind_(Io{std::move(error)}) {}
    ExportError(quarn::TextureError error) : kind_(Texture{std::move(error)}) {}

    const Kind& kind() const { return kind_; }
    template <class K>
    bool is() const { return std::holds_alternative<K>(kind_); }
    template <class K>
    const K* get_if() const { return std::get_if<K>(&kind_); }

    friend bool operator==(const ExportError&, const ExportError&) = default;

private:
    Kind kind_;
};

}  // namespace ombrel
