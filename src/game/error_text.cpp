#include "src/game/error_text.hpp"

#include <fmt/format.h>

#include "quarn-utils/overloaded.hpp"

namespace ombrel {

namespace {

using quarn::Overloaded;
using quarn::TextureError;

std::string texture_text(const TextureError& error) {
    return std::visit(
        Overloaded{
            [](const TextureError::FormatMismatch& e) {
                return fmt::format("image format {} does not match", int(e.format));
            },
            [](const TextureError::UnsupportedFormat& e) {
                return fmt::format("image format {} is not supported", int(e.format));
            },
            [](const TextureError::InvalidFormat&) { return std::string("the image names no pixel format"); },
            [](const TextureError::InvalidDimensions& e) {
                return fmt::format("invalid image size {} x {}", e.width, e.height);
            },
            [](const TextureError::InvalidMipCount& e) {
                return fmt::format("invalid image level count {}", e.mip_count);
            },
            [](const TextureError::UnsupportedFileFormat& e) {
                return fmt::format("image format {} cannot be stored in this file type", int(e.format));
            },
            [](const TextureError::ConversionFailed&) { return std::string("the image conversion failed"); },
            [](const TextureError::FrameTooShort&) { return std::string("the image data is too short"); },
            [](const TextureError::UnsupportedFileType&) { return std::string("no writer for this image type"); },
            [](const TextureError::Io& e) { return e.error.to_string(); },
            [](const TextureError::PngEncoding& e) { return "PNG encoding: " + e.message; },
            [](const TextureError::Allocation& e) { return fmt::format("cannot allocate {} bytes", e.bytes); },
            [](const TextureError::TiffEncoding& e) { return "TIFF encoding: " + e.message; },
        },
        error.kind);
}

std::string export_text(const ExportError& error) {
    return std::visit(Overloaded{
                          [](const ExportError::Io& e) { return e.error.to_string(); },
                          [](const ExportError::InvalidName&) { return std::string("the output has no file name"); },
                          [](const ExportError::Texture& e) { return texture_text(e.error); },
                          [](const ExportError::Read& e) { return error_text(e.error); },
                          [](const ExportError::ModelWrite& e) { return e.error.to_string(); },
                          [](const ExportError::AnimationWrite& e) { return e.error.to_string(); },
                      },
                      error.kind());
}

}  // namespace

std::string error_text(const ReadError& error) {
    return std::visit(
        Overloaded{
            [](const ReadError::Io& e) { return e.error.to_string(); },
            [](const ReadError::Decompression&) { return std::string("the data does not decompress"); },
            [](const ReadError::StreamMissing&) { return std::string("the stream database holds no such stream"); },
            [](const ReadError::Unsupported&) { return std::string("a layout or version this program does not read"); },
            [](const ReadError::InvalidDecl&) { return std::string("a declaration text is invalid"); },
        },
        error.kind());
}

std::string error_text(const AssetExportError& error) {
    return std::visit(Overloaded{
                          [](const ReadError& e) { return error_text(e); },
                          [](const ExportError& e) { return export_text(e); },
                          [](const quarn::WriteError& e) { return e.to_string(); },
                      },
                      error);
}

}  // namespace ombrel
