/*
 * Stores a kelp property's values as the bytes the file holds, or as the texts for String, chosen
 * once by type in the constructor. Numeric pushes append native bytes, which the endianness
 * assertion makes little-endian. reserve pre-sizes either kind with overflow checks and reports
 * failure as a WriteError. element_count and value_size derive the record's count and payload
 * length from what was stored, matching what KelpNode writes.
 */
#include "quarn-kelp/kelp_property.hpp"

#include <algorithm>
#include <bit>
#include <new>
#include <stdexcept>

#include "quarn-utils/unicode_case.hpp"

namespace quarn {

// push_raw copies values byte by byte from memory, so on a big-endian target the build stops here
// instead of writing swapped bytes.
static_assert(std::endian::native == std::endian::little, "values are appended as they lie in memory");

// The final return 0 is reached only for a value outside the listed enumerators.
std::uint32_t element_size(KelpPropertyType type) {
    switch (type) {
        case KelpPropertyType::Byte: return 1;
        case KelpPropertyType::Short: return 2;
        case KelpPropertyType::Integer32:
        case KelpPropertyType::Float: return 4;
        case KelpPropertyType::Integer64:
        case KelpPropertyType::Double:
        case KelpPropertyType::Vector2: return 8;
        case KelpPropertyType::Vector3: return 12;
        case KelpPropertyType::Vector4: return 16;
        case KelpPropertyType::String: return 0;
    }
    return 0;
}

// A limit of 255 gives Byte, 256 and 65535 give Short, and 65536 or more give Integer32.
KelpPropertyType index_property_type(std::uint64_t limit) {
    if (limit < 256) return KelpPropertyType::Byte;
    if (limit < 65536) return KelpPropertyType::Short;
    return KelpPropertyType::Integer32;
}

// The variant's alternative is fixed here and never changes, which is why a push of the wrong kind
// is silently dropped.
KelpProperty::KelpProperty(KelpPropertyType type, std::string_view name) : name_(to_lower(name)), type_(type) {
    if (type == KelpPropertyType::String) {
        values_ = std::vector<std::string>{};
    } else {
        values_ = std::vector<std::uint8_t>{};
    }
}

WriteResult<void> KelpProperty::reserve(std::uint64_t count) {
    auto grow = [&](auto& list, std::uint64_t more) -> WriteResult<void> {
        std::uint64_t total = 0;
        // size + more is computed without wrapping, and a total above max_size is refused before
        // reserve would throw. For texts the unit is elements; for bytes it is bytes.
        if (__builtin_add_overflow(list.size(), more, &total) || total > list.max_size()) {
            return std::unexpected(WriteError::reservation("capacity overflow"));
        }
        try {
            list.reserve(total);
        } catch (const std::bad_alloc&) {
            return std::unexpected(WriteError::reservation("memory allocation failed"));
        } catch (const std::length_error&) {
            return std::unexpected(WriteError::reservation("capacity overflow"));
        }
        return {};
    };
    if (auto* texts = std::get_if<std::vector<std::string>>(&values_)) return grow(*texts, count);
    std::uint64_t bytes = 0;
    // Vector4 with a count of 2^62 needs 2^66 bytes, which overflows and fails here before any
    // allocation. String never reaches this point, so the factor is never 0.
    if (__builtin_mul_overflow(count, element_size(type_), &bytes)) {
        return std::unexpected(WriteError::reservation("capacity overflow"));
    }
    return grow(std::get<std::vector<std::uint8_t>>(values_), bytes);
}

void KelpProperty::push_bytes(std::span<const std::uint8_t> bytes) {
    if (auto* stored = std::get_if<std::vector<std::uint8_t>>(&values_)) {
        stored->insert(stored->end(), bytes.begin(), bytes.end());
    }
}

void KelpProperty::push_floats(std::initializer_list<float> values) {
    for (float value : values) push_raw(value);
}

void KelpProperty::push_index(std::uint64_t value) {
    // Narrowing keeps the low bytes: 0x12345678 becomes 0x78 as Byte and 78 56 as Short. Every
    // other type takes four bytes.
    switch (type_) {
        case KelpPropertyType::Byte: push_raw(std::uint8_t(value)); break;
        case KelpPropertyType::Short: push_raw(std::uint16_t(value)); break;
        default: push_raw(std::uint32_t(value)); break;
    }
}

void KelpProperty::push_string(std::string_view text) {
    if (auto* texts = std::get_if<std::vector<std::string>>(&values_)) {
        auto& added = texts->emplace_back(text);
        // "a\0b" is stored as "a_b", so the NUL written after each text is the only one.
        std::replace(added.begin(), added.end(), '\0', '_');
    }
}

std::uint64_t KelpProperty::element_count() const {
    if (const auto* texts = strings()) return texts->size();
    // For example, 24 bytes of Vector3 give 2; String was handled above, so the divisor is
    // nonzero.
    return bytes()->size() / element_size(type_);
}

std::uint64_t KelpProperty::value_size() const {
    if (const auto* texts = strings()) {
        std::uint64_t size = 0;
        // {"", "ab"} gives 1 + 3 = 4.
        for (const auto& text : *texts) size += text.size() + 1;
        return size;
    }
    return bytes()->size();
}

}  // namespace quarn
