// The shared writer fixture is what the writer tests take it for: clean as the readers would
// leave a model, and each fault breaking the model.
#include "quarn-model/tests/fixtures/model_fixture.hpp"

#include <gtest/gtest.h>

namespace quarn::fixtures {
namespace {

// A model without bones keeps its weight slots: writers then leave skinning out.
bool holds_reader_guarantees(const Model& model) {
    const auto bone_count = model.skeleton.bones.size();
    for (std::size_t i = 0; i < bone_count; ++i) {
        if (model.skeleton.bones[i].parent >= std::int32_t(i)) return false;
    }
    for (const auto& handle : model.skeleton.ik_handles) {
        if (handle.start_bone >= bone_count || handle.end_bone >= bone_count) return false;
    }
    for (const auto& constraint : model.skeleton.constraints) {
        if (constraint.constraint_bone >= bone_count || constraint.target_bone >= bone_count) return false;
    }
    for (const auto& mesh : model.meshes) {
        if (!mesh.indices_in_range() || !model.material(mesh.material) != !mesh.material) return false;
        for (std::uint64_t v = 0; v < mesh.vertices.len(); ++v) {
            for (std::uint64_t slot = 0; slot < mesh.vertices.max_weights(); ++slot) {
                if (bone_count > 0 && mesh.vertices.weight(v, slot).bone >= bone_count) return false;
            }
        }
        if (mesh.name && mesh.name->find('\0') != std::string::npos) return false;
    }
    for (const auto& hair : model.hairs) {
        if (!model.material(hair.material) != !hair.material) return false;
    }
    return true;
}

TEST(ModelFixture, CleanModelHoldsWhatReadersGuaranteeAndEveryFaultBreaksIt) {
    EXPECT_TRUE(holds_reader_guarantees(fixture_model()));
    EXPECT_TRUE(holds_reader_guarantees(fixture_model_without_bones()));
    for (auto fault : ALL_MODEL_FAULTS) {
        EXPECT_FALSE(holds_reader_guarantees(fixture_model(fault))) << fault_name(fault);
    }
}

}  // namespace
}  // namespace quarn::fixtures
