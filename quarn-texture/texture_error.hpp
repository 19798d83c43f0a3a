// TextureError: the error value of every image operation (creation, conversion, pixel transforms,
// the image writers). Each kind carries what the caller needs to say what went wrong: the
// offending format or dimensions, and a plain text of it for a log or an error box's details.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "quarn-texture/image_file_type.hpp"
#include "quarn-texture/image_format.hpp"
#include "quarn-utils/io_error.hpp"

namespace quarn {

struct TextureError {
    // Relabelling to a format of another size; a swizzle pair that cannot be reordered; the
    // game's format code 0.
    struct FormatMismatch {
        ImageFormat format;
        friend bool operator==(const FormatMismatch&, const FormatMismatch&) = default;
    };
    // No GPU counterpart, or a route that refuses the format.
    struct UnsupportedFormat {
        ImageFormat format;
        friend bool operator==(const UnsupportedFormat&, const UnsupportedFormat&) = default;
    };
    // An image that names no pixel format (format 0).
    struct InvalidFormat {
        ImageFormat format;
        friend bool operator==(const InvalidFormat&, const InvalidFormat&) = default;
    };
    // A zero side where pixels must exist, a size beyond what we hold in memory, or a size a file
    // type cannot store.
    struct InvalidDimensions {
        std::uint32_t width;
        std::uint32_t height;
        friend bool operator==(const InvalidDimensions&, const InvalidDimensions&) = default;
    };
    struct InvalidMipCount {
        std::uint32_t mip_count;
        friend bool operator==(const InvalidMipCount&, const InvalidMipCount&) = default;
    };
    // A writer cannot store this format in this file type.
    struct UnsupportedFileFormat {
        ImageFileType file_type;
        ImageFormat format;
        friend bool operator==(const UnsupportedFileFormat&, const UnsupportedFileFormat&) = default;
    };
    // No conversion route, or the GPU could not deliver the converted pixels.
    struct ConversionFailed {
        friend bool operator==(const ConversionFailed&, const ConversionFailed&) = default;
    };
    // A conversion that needs the GPU found no Vulkan device it can use; `reason` says why, as
    // the GPU instance reported it. The text names the kind of image that needed the device.
    struct NoDevice {
        bool block_compressed;  // the source format
        std::string reason;
        friend bool operator==(const NoDevice&, const NoDevice&) = default;
    };
    // A frame holds fewer bytes than its format and size need.
    struct FrameTooShort {
        friend bool operator==(const FrameTooShort&, const FrameTooShort&) = default;
    };
    // A file type without a writer.
    struct UnsupportedFileType {
        friend bool operator==(const UnsupportedFileType&, const UnsupportedFileType&) = default;
    };
    struct Io {
        IoError error;
        friend bool operator==(const Io&, const Io&) = default;
    };
    struct PngEncoding {
        std::string message;
        friend bool operator==(const PngEncoding&, const PngEncoding&) = default;
    };
    // A frame or pixel buffer could not be allocated; carries the requested byte count.
    struct Allocation {
        std::uint64_t bytes;
        friend bool operator==(const Allocation&, const Allocation&) = default;
    };
    struct TiffEncoding {
        std::string message;
        friend bool operator==(const TiffEncoding&, const TiffEncoding&) = default;
    };

    using Kind = std::variant<FormatMismatch, UnsupportedFormat, InvalidFormat, InvalidDimensions, InvalidMipCount,
                              UnsupportedFileFormat, ConversionFailed, FrameTooShort, UnsupportedFileType, Io,
                              PngEncoding, Allocation, TiffEncoding, NoDevice>;
    Kind kind;

    template <class K>
    requires(!std::is_same_v<std::remove_cvref_t<K>, TextureError> && std::is_constructible_v<Kind, K>)
        TextureError(K&& k)
        : kind(std::forward<K>(k)) {}

    template <class K>
    bool is() const {
        return std::holds_alternative<K>(kind);
    }
    template <class K>
    const K* get_if() const {
        return std::get_if<K>(&kind);
    }

    std::string to_string() const;

    friend bool operator==(const TextureError&, const TextureError&) = default;
};

template <class T>
using TextureResult = std::expected<T, TextureError>;

}  // namespace quarn
