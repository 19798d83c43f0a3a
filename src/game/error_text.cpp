/*
 * Turns the readers' and writers' errors into plain texts by visiting each error's alternatives,
 * one lambda per alternative. Export errors that wrap a read error go through error_text, so a
 * read failure gives the same text whether it came from a load or an export.
 */
#include "src/game/error_text.hpp"

#include "quarn-utils/overloaded.hpp"

namespace ombrel {

namespace {

using quarn::Overloaded;
// Reached only through error_text(const AssetExportError&), which hands it the ExportError
// alternative.
std::string export_text(const ExportError& error) {
    return std::visit(Overloaded{
                          [](const ExportError::Io& e) { return e.error.to_string(); },
                          [](const ExportError::InvalidName&) { return std::string("the output has no file name"); },
                          [](const ExportError::Texture& e) { return e.error.to_string(); },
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
            [](const ReadError::Unsupported& e) {
                // An empty bound falls back to a generic text; otherwise the bound itself is the
                // whole message.
                return std::string(e.bound.empty() ? "a layout or version this program does not read" : e.bound);
            },
            [](const ReadError::InvalidDecl&) { return std::string("a declaration text is invalid"); },
        },
        error.kind());
}

// The error holds a ReadError, an ExportError or a quarn::WriteError, and each is sent to its own
// text.
std::string error_text(const AssetExportError& error) {
    return std::visit(Overloaded{
                          [](const ReadError& e) { return error_text(e); },
                          [](const ExportError& e) { return export_text(e); },
                          [](const quarn::WriteError& e) { return e.to_string(); },
                      },
                      error);
}

}  // namespace ombrel
