/*
 * Checks how a bit mask of model formats becomes a list: one format per known set bit, lowest bit
 * first.
 */
#include <gtest/gtest.h>

#include "quarn-app/model_file_types.hpp"

namespace quarn {
namespace {

TEST(ModelFileTypes, OneFormatPerSetBitInBitOrder) {
    using enum ModelFileType;
    const struct {
        std::uint32_t bits;
        std::vector<ModelFileType> formats;
    } cases[] = {
        {0x00, {}},
        {0x10, {}},  // no format behind this bit
        {0x20, {Kelp}},
        {0xA1, {Obj, Kelp, Fbx}},
        {0xFF, {Obj, ValveSmd, XnaLara, XModel, Kelp, Maya, Fbx}},
        {0xFFFFFF00, {}},
    };
    // 0xA1 sets bits 0, 5 and 7, while bit 4 and every bit from 8 up give nothing.
    for (const auto& c : cases) {
        EXPECT_EQ(model_file_types(c.bits), c.formats) << std::hex << c.bits;
    }
}

}  // namespace
}  // namespace quarn
