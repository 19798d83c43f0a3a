// The reference models of geist graphs: a geist graph names the character it drives only by two
// 32-bit signature words. This table turns a signature word into the catalogue id of the character's
// Model asset. The catalogue probe uses it to tell usable geist entries from unknown ones, and the
// geist loader to find the model whose skeleton the graph runs over.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace ombrel {

struct GeistReferenceModel {
    std::uint32_t signature;
    std::uint64_t model_id;  // asset id of a Model asset
};

// Row order matters: the first matching row wins.
extern const std::array<GeistReferenceModel, 19> GEIST_REFERENCE_MODELS;

// The model of the first row whose signature equals word_a or word_b; none when no row does.
std::optional<std::uint64_t> geist_reference_model(std::uint32_t word_a, std::uint32_t word_b);

}  // namespace ombrel
