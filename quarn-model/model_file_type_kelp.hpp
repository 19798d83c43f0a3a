// save_kelp_model (model_writers.hpp) writes the kelp model file: a Model as a kelp tree
// (quarn-kelp), whole.
//
// Under "root" a "meta" node and "modl", which holds in this order: "skel" with one "bone" per
// bone, then one "ikhd" per IK handle and one "cnst" per constraint (only when there are bones);
// one "matl" per material, each with a "file" per texture and a "colr" per colour; one "mesh" per
// mesh, each followed by its blend shapes as "blsh" nodes; one "hair" per hair object. Bones,
// materials and meshes are referred to by the hash of their node.
//
// Out-of-range indices follow writer_rules.hpp. Beyond that: an IK handle or constraint whose own
// bones are not in the skeleton is left out, as is an optional bone reference of a handle that
// is not; a weight slot of a bone outside the skeleton is written as an empty slot (bone 0,
// weight 0), so every vertex keeps its slot count.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>

#include "quarn-model/model.hpp"

namespace quarn {

// The property name of a material's texture or value of `usage`: a fixed name per usage the first
// time, otherwise (and for Unknown and Count) "extra" and the material's next extra number.
// `extra_counter` and `used_names` belong to one material and are updated.
std::string material_slot_name(std::uint32_t& extra_counter, std::unordered_set<std::string>& used_names,
                               MaterialTextureRefUsage usage);

}  // namespace quarn
