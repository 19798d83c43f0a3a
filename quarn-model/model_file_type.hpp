// ModelFileType: the formats a model can be exported to. Model::save (model.hpp) writes one.
#pragma once

#include <cstdint>

namespace quarn {

enum class ModelFileType : std::uint8_t {
    Obj = 0,       // .obj and its .mtl
    ValveSmd = 1,  // .smd reference file
    XnaLara = 2,   // .mesh.ascii
    XModel = 3,    // .xmodel_export (CoD)
    Kelp = 4,      // .kelp
    Maya = 5,      // .ma and, with bones, {model}_BIND.mel
    Fbx = 6,       // binary FBX 7400
};

}  // namespace quarn
