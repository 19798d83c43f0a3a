// Load bits: the flags of `Settings::load_settings`. A load catalogues the kinds they name and the
// list shows them; a settings change that alters them makes the shell reload.
#pragma once

#include <cstdint>

namespace quarn {

inline constexpr std::uint32_t LOAD_MODELS = 0x01;  // models, worlds and world entities
inline constexpr std::uint32_t LOAD_IMAGES = 0x02;
inline constexpr std::uint32_t LOAD_MATERIALS = 0x04;
inline constexpr std::uint32_t LOAD_ANIMATIONS = 0x08;  // animations and animation sets
inline constexpr std::uint32_t LOAD_SPARE = 0x10;       // no meaning; set in the default and kept
inline constexpr std::uint32_t LOAD_RAW_FILES = 0x20;   // also catalogue and list raw files
inline constexpr std::uint32_t RAW_FILES_ONLY = 0x40;   // catalogue every entry as a raw file

inline constexpr std::uint32_t LOAD_KINDS = LOAD_MODELS | LOAD_IMAGES | LOAD_MATERIALS | LOAD_ANIMATIONS;
// Either way of getting raw files.
inline constexpr std::uint32_t ANY_RAW_FILES = LOAD_RAW_FILES | RAW_FILES_ONLY;
// A first start: every kind, no raw files.
inline constexpr std::uint32_t DEFAULT_LOAD_SETTINGS = LOAD_KINDS | LOAD_SPARE;

}  // namespace quarn
