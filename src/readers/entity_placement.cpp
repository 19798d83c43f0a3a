/*
 * Reads an entity's placement from the block of a parsed declaration item. find_block descends one
 * level by key, and read_vector fills x, y and z from what it finds. Each public reader supplies
 * its own default, so nothing here fails. Orientation goes further: the three matrix rows are read
 * with identity fallbacks, normalised, made right-handed by negating row 0 when their determinant
 * is negative, and then turned into a quaternion by the trace method.
 */
#include "src/readers/entity_placement.hpp"

#include <cmath>

namespace ombrel {
namespace {

// Rows shorter than this (2^-23) are left as they are rather than blown up by the division.
constexpr float SHORTEST_NORMALISED_ROW = 1.1920929e-7f;

const DeclItem* find_item(const Decl& block, std::string_view key) {
    for (const DeclItem& item : block.items) {
        if (item.key == key) return &item;
    }
    return nullptr;
}

// The block under `key` in the block of `item`, or null.
const Decl* find_block(const DeclItem& item, std::string_view key) {
    const Decl* block = item.value.block();
    if (!block) return nullptr;
    const DeclItem* found = find_item(*block, key);
    return found ? found->value.block() : nullptr;
}

// Only Integer and Float values count; text, NULL, Bool or a nested block give the fallback.
// Integers are unsigned 64-bit, so Integer 3 becomes 3.0f, but values above 2^24 lose precision as
// float.
float read_component(const Decl& block, std::string_view key, float fallback) {
    const DeclItem* item = find_item(block, key);
    if (!item) return fallback;
    if (const auto* integer = std::get_if<DeclValue::Integer>(&item->value.kind)) {
        return static_cast<float>(integer->value);
    }
    if (const auto* real = std::get_if<DeclValue::Float>(&item->value.kind)) return real->value;
    return fallback;
}

quarn::Vector3 read_vector(const Decl* block, quarn::Vector3 fallback) {
    if (!block) return fallback;
    return {read_component(*block, "x", fallback.x), read_component(*block, "y", fallback.y),
            read_component(*block, "z", fallback.z)};
}

quarn::Vector3 normalised(quarn::Vector3 row) {
    const float length = std::sqrt(row.x * row.x + row.y * row.y + row.z * row.z);
    // Written as a negated comparison so that a NaN length also returns the row unchanged. A zero
    // row stays (0, 0, 0) instead of dividing by zero. Example: (3, 4, 0) has length 5 and becomes
    // (0.6, 0.8, 0).
    if (!(length > SHORTEST_NORMALISED_ROW)) return row;
    return {row.x / length, row.y / length, row.z / length};
}

// The rows are the rotated axes in the row-vector convention of Matrix4x4.
quarn::Quaternion quaternion_of_rows(const quarn::Vector3& r0, const quarn::Vector3& r1, const quarn::Vector3& r2) {
    // Example: identity rows give trace 3, s = 2, f = 0.25, and the result is (0, 0, 0, 1).
    const float trace = r0.x + r1.y + r2.z;
    if (trace >= 0.0f) {
        const float s = std::sqrt(trace + 1.0f);
        const float f = 0.5f / s;
        return {(r1.z - r2.y) * f, (r2.x - r0.z) * f, (r0.y - r1.x) * f, s / 2.0f};
    }
    // Strict comparisons: ties go to the later branch.
    if (r0.x > r1.y && r0.x > r2.z) {
        // The largest diagonal element picks the component taken from the square root, keeping s
        // away from zero. Example: rows (1,0,0), (0,-1,0), (0,0,-1) give trace -1, s = 2, f =
        // 0.25, and the result is (1, 0, 0, 0).
        const float s = std::sqrt(1.0f + r0.x - r1.y - r2.z);
        const float f = 0.5f / s;
        return {s / 2.0f, (r0.y + r1.x) * f, (r2.x + r0.z) * f, (r1.z - r2.y) * f};
    }
    if (r1.y > r2.z) {
        const float s = std::sqrt(1.0f + r1.y - r0.x - r2.z);
        const float f = 0.5f / s;
        return {(r0.y + r1.x) * f, s / 2.0f, (r1.z + r2.y) * f, (r2.x - r0.z) * f};
    }
    const float s = std::sqrt(1.0f + r2.z - r0.x - r1.y);
    const float f = 0.5f / s;
    return {(r2.x + r0.z) * f, (r1.z + r2.y) * f, s / 2.0f, (r0.y - r1.x) * f};
}

}  // namespace

quarn::Vector3 read_spawn_position(const DeclItem& item) {
    return read_vector(find_block(item, "spawnPosition"), {0.0f, 0.0f, 0.0f});
}

quarn::Vector3 read_spawn_scale(const DeclItem& item) {
    return read_vector(find_block(item, "spawnScale"), {1.0f, 1.0f, 1.0f});
}

quarn::Vector3 read_decl_vector3(const DeclItem& item, std::string_view key, quarn::Vector3 fallback) {
    return read_vector(find_block(item, key), fallback);
}

quarn::Quaternion read_spawn_orientation(const DeclItem& item) {
    const Decl* orientation = find_block(item, "spawnOrientation");
    const DeclItem* matrix = orientation ? find_item(*orientation, "mat") : nullptr;
    // A missing "spawnOrientation" block or "mat" item gives the identity.
    if (!matrix) return {0.0f, 0.0f, 0.0f, 1.0f};

    // The row keys are looked up inside the "mat" item's block. A missing row falls back to the
    // matching identity row, and a missing component falls back to that row's component.
    quarn::Vector3 r0 = normalised(read_decl_vector3(*matrix, "mat[0]", {1.0f, 0.0f, 0.0f}));
    const quarn::Vector3 r1 = normalised(read_decl_vector3(*matrix, "mat[1]", {0.0f, 1.0f, 0.0f}));
    const quarn::Vector3 r2 = normalised(read_decl_vector3(*matrix, "mat[2]", {0.0f, 0.0f, 1.0f}));

    // A mirrored basis is no rotation: flip the first axis to make it right-handed.
    const quarn::Vector3 cross{r0.y * r1.z - r0.z * r1.y, r0.z * r1.x - r0.x * r1.z, r0.x * r1.y - r0.y * r1.x};
    // The determinant is r2 · (r0 × r1). Example: rows x, y, -z give -1, so r0 becomes -x, and
    // (-x, y, -z) is a half turn about y.
    const float determinant = r2.x * cross.x + r2.y * cross.y + r2.z * cross.z;
    if (determinant < 0.0f) r0 = {-r0.x, -r0.y, -r0.z};

    return quaternion_of_rows(r0, r1, r2);
}

}  // namespace ombrel
