// Conversions between our UTF-8 texts and paths and Qt's strings, in one place.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <QString>

namespace quarn::ui {

inline QString to_qt(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }
inline std::string from_qt(const QString& text) { return text.toStdString(); }
inline QString path_to_qt(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }
inline std::filesystem::path path_from_qt(const QString& path) { return std::filesystem::path(path.toStdString()); }

}  // namespace quarn::ui
