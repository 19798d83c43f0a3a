// The toolkit events the shell reacts to, as plain values: keys that no widget took, and the
// window events opened, closed and file dropped. The Qt layer translates its events into these.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>

namespace quarn {

using WindowId = std::uint64_t;

// Modifier bits as the shell stores them.
inline constexpr std::uint32_t MODIFIER_SHIFT = 0x4;
inline constexpr std::uint32_t MODIFIER_CTRL = 0x20;
inline constexpr std::uint32_t MODIFIER_ALT = 0x100;

enum class Key : std::uint8_t {
    Other,
    Character,  // `UiEvent::character` holds the key's text with no modifier applied, lower case
    ArrowUp,
    ArrowDown,
    ArrowLeft,
    ArrowRight,
    PageUp,
    PageDown,
    Home,
    End,
};

struct UiEvent {
    enum class Kind : std::uint8_t { KeyPressed, KeyReleased, ModifiersChanged, Opened, Closed, FileDropped };

    Kind kind = Kind::KeyPressed;
    Key key = Key::Other;
    std::string character = {};
    std::uint32_t modifiers = 0;      // ModifiersChanged: the new set
    std::filesystem::path path = {};  // FileDropped

    static UiEvent pressed(Key key, std::string character = {}) {
        UiEvent event;
        event.key = key;
        event.character = std::move(character);
        return event;
    }
    static UiEvent modifiers_changed(std::uint32_t bits) {
        UiEvent event;
        event.kind = Kind::ModifiersChanged;
        event.modifiers = bits;
        return event;
    }
    static UiEvent window(Kind kind) {
        UiEvent event;
        event.kind = kind;
        return event;
    }
    static UiEvent dropped(std::filesystem::path file) {
        UiEvent event;
        event.kind = Kind::FileDropped;
        event.path = std::move(file);
        return event;
    }
};

}  // namespace quarn
