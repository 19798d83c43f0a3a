/*
 * Maps graph signature words to the model ids of four characters with a fixed 19-row table;
 * several words share one model, and lookups scan the rows in order.
 */
#include "src/geist/geist_reference_models.hpp"

namespace ombrel {

namespace {

// These are catalogue asset ids of Model assets, named only by the order of their characters.
constexpr std::uint64_t MAIN_CHARACTER = 0xA1D4A1AB2E628E90;
constexpr std::uint64_t SECOND_CHARACTER = 0xE361EE82EA67C9CD;
constexpr std::uint64_t THIRD_CHARACTER = 0x776A32C6E18C1BD9;
constexpr std::uint64_t FOURTH_CHARACTER = 0x88E870DB1945F190;

}  // namespace

// The signature words the game's geist graphs carry, with the model each belongs to.
const std::array<GeistReferenceModel, 19> GEIST_REFERENCE_MODELS = {{
    {0x026DB75F, MAIN_CHARACTER},   {0x026DBF5F, MAIN_CHARACTER},   {0x026FB75F, MAIN_CHARACTER},
    {0x027DB75F, MAIN_CHARACTER},   {0x037DB71F, MAIN_CHARACTER},   {0x026DB7DF, MAIN_CHARACTER},
    {0x02FFFFDF, MAIN_CHARACTER},   {0x02FFFFFF, MAIN_CHARACTER},   {0x02EFFFDF, MAIN_CHARACTER},
    {0x02EFFFFF, MAIN_CHARACTER},   {0x03FFFFFF, MAIN_CHARACTER},   {0x03FFFFDF, MAIN_CHARACTER},
    {0x037DB75F, MAIN_CHARACTER},   {0x026DB77F, MAIN_CHARACTER},   {0x027DB77F, MAIN_CHARACTER},
    {0x03FB6B7F, SECOND_CHARACTER}, {0x0372497F, SECOND_CHARACTER}, {0x026DB71F, THIRD_CHARACTER},
    {0x037DB77F, FOURTH_CHARACTER},
}};

// Each row is tested against both words at once, so the first row matching either word wins. If
// word_b matches an earlier row than word_a, word_b's model is returned.
std::optional<std::uint64_t> geist_reference_model(std::uint32_t word_a, std::uint32_t word_b) {
    for (const auto& row : GEIST_REFERENCE_MODELS) {
        if (row.signature == word_a || row.signature == word_b) return row.model_id;
    }
    return std::nullopt;
}

}  // namespace ombrel
