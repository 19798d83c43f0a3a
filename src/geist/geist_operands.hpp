// Operand reads shared by the opcode executes: absent when the id resolves to no variable, the
// kind's default when the variable holds another kind.
#pragma once

#include <cstdint>
#include <optional>

#include "src/geist/geist_emulator.hpp"

namespace ombrel {

template <class T>
std::optional<T> read_operand(const GeistEmulator& emulator, std::uint32_t id) {
    const GeistValue* value = emulator.lookup(id);
    if (value == nullptr) return std::nullopt;
    return value_or_default<T>(*value);
}

inline bool resolves(const GeistEmulator& emulator, std::uint32_t id) { return emulator.lookup(id) != nullptr; }

}  // namespace ombrel
