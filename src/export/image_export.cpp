#include "src/export/image_export.hpp"

namespace ombrel {

std::string_view image_file_extension(quarn::ImageFileType type) {
    switch (type) {
        case quarn::ImageFileType::Dds: return "dds";
        case quarn::ImageFileType::Png: return "png";
        case quarn::ImageFileType::Tiff: return "tiff";
        case quarn::ImageFileType::Tga: return "tga";
        case quarn::ImageFileType::Pvr: return "pvr";
    }
    return "pvr";
}

ExportResult export_image_asset(const ExportContext&, const ReadContext&, const ImageRecord&,
                                const std::optional<std::filesystem::path>&) {
    return std::unexpected(ExportError::WriterUnavailable{});
}

}  // namespace ombrel
