// save_maya_model (model_writers.hpp) writes the Maya ASCII 8.5 scene of a model (".ma") and,
// when the model has bones, the MEL script that binds its meshes to the joints
// ("{model}_BIND.mel" beside it).
//
// The scene holds one transform and mesh shape per mesh (UV sets, colour sets, vertices, edges,
// normals, faces; corners in reverse order), one Lambert material per model material with a file
// texture for its first albedo (else diffuse) image, and the skeleton as joints under "Joints".
// The script gives every mesh a skin cluster over the bones its weight slots name and sets the
// weights of each vertex.
//
// Names: every node name and every name the script puts into a command keeps only A-Z, a-z, 0-9
// and "_" (maya_name), so a hostile name can neither break the scene nor run as a command. The
// names come from model_names.hpp (a material left without a name is "material_" and its
// position; a bone, "quarn_bone_" and its index) and are unique among the materials and among the
// joints after maya_name, as Maya finds nodes by name. A material without a texture has no file
// node and nothing refers to one. Bad parents, weight slots of bones outside the skeleton and
// materials past the list follow writer_rules.hpp. Both files are committed together: both new
// ones are in place, or the older ones are left as they were.
#pragma once

#include <string>
#include <string_view>

namespace quarn {

// `identifier_name` of the name with every character other than A-Z, a-z, 0-9 and "_" made "_";
// never begins with a digit. May be empty.
std::string maya_name(std::string_view name);

}  // namespace quarn
