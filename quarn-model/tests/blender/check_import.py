# Imports each file named in the expectations (argument after "--") into an empty scene with
# Blender's own importers and checks what arrived. The "by_position" kinds read the hostile-names
# model: which bone and material a vertex belongs to is told by where it lies, not by any name. Run as
#   blender -b --factory-startup --python-exit-code 1 --python check_import.py -- expectations.json
# Any failed check raises, so Blender exits with 1; every failure is printed first.
import json
import math
import sys

import bpy
from mathutils import Vector

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def clear():
    bpy.ops.wm.read_factory_settings(use_empty=True)


def image_paths(material):
    paths = set()
    if material.node_tree:
        for node in material.node_tree.nodes:
            if node.type == 'TEX_IMAGE' and node.image:
                paths.add(node.image.filepath.replace('\\', '/'))
    return paths


def check_materials(where, expected):
    for name, images in expected.items():
        material = bpy.data.materials.get(name)
        check(material is not None, f"{where}: no material {name!r} in {[m.name for m in bpy.data.materials]}")
        if material is None:
            continue
        found = image_paths(material)
        for image in images:
            check(any(path.endswith(image) for path in found), f"{where}: material {name!r} lacks image {image!r}: {found}")


def meshes():
    return [o for o in bpy.data.objects if o.type == 'MESH']


def check_obj(case):
    bpy.ops.wm.obj_import(filepath=case["path"])
    where = case["path"]
    polygons = sum(len(o.data.polygons) for o in meshes())
    check(polygons == case["polygons"], f"{where}: {polygons} polygons, expected {case['polygons']}")
    check(any(o.data.uv_layers for o in meshes()), f"{where}: no UV layer")
    check_materials(where, case["materials"])


def check_fbx(case):
    bpy.ops.import_scene.fbx(filepath=case["path"], use_image_search=False, global_scale=100.0)
    where = case["path"]
    armatures = [o for o in bpy.data.objects if o.type == 'ARMATURE']
    bones = case["bones"]
    check(len(armatures) == (1 if bones else 0), f"{where}: {len(armatures)} armatures")
    if bones and armatures:
        armature = armatures[0]
        found = armature.data.bones
        check(len(found) == len(bones), f"{where}: {len(found)} bones, expected {len(bones)}")
        for name, expected in bones.items():
            bone = found.get(name)
            check(bone is not None, f"{where}: no bone {name!r} in {[b.name for b in found]}")
            if bone is None:
                continue
            parent = bone.parent.name if bone.parent else None
            check(parent == expected["parent"], f"{where}: bone {name!r} has parent {parent!r}, expected {expected['parent']!r}")
            head = armature.matrix_world @ bone.head_local
            check((head - Vector(expected["head"])).length < 1e-4,
                  f"{where}: bone {name!r} rests at {tuple(head)}, expected {expected['head']}")
    objects = {o.name: o for o in meshes()}
    check(len(objects) == len(case["meshes"]), f"{where}: meshes {sorted(objects)}")
    for name, expected in case["meshes"].items():
        mesh_object = objects.get(name)
        check(mesh_object is not None, f"{where}: no mesh {name!r}")
        if mesh_object is None:
            continue
        mesh = mesh_object.data
        check(len(mesh.polygons) == expected["polygons"], f"{where}: {name} has {len(mesh.polygons)} polygons")
        check([uv.name for uv in mesh.uv_layers] == expected["uv"], f"{where}: {name} UV layers {[uv.name for uv in mesh.uv_layers]}")
        colours = [c.name for c in mesh.color_attributes]
        check(colours == expected["colours"], f"{where}: {name} colour layers {colours}")
        groups = {g.index: g.name for g in mesh_object.vertex_groups}
        weights = {}
        for vertex in mesh.vertices:
            for g in vertex.groups:
                weights.setdefault(groups[g.group], {})[vertex.index] = g.weight
        for bone, vertex_weights in expected["weights"].items():
            got = weights.get(bone, {})
            want = {int(v): w for v, w in vertex_weights.items()}
            check(set(got) == set(want) and all(abs(got[v] - want[v]) < 1e-5 for v in want),
                  f"{where}: {name} group {bone!r} holds {got}, expected {want}")
        check(set(weights) <= set(expected["weights"]), f"{where}: {name} unexpected groups {sorted(weights)}")
        check(bool(expected["weights"]) == any(m.type == 'ARMATURE' for m in mesh_object.modifiers),
              f"{where}: {name} armature modifier")
    check_materials(where, case["materials"])


def source_of(x, case):
    """The bone a vertex of the hostile-names model was weighted to, and its mesh, from where it lies."""
    bone = int(math.floor(x / case["bone_spacing"] + 1e-4))
    return bone, bone % len(case["mesh_images"])


def check_images_by_position(where, case):
    for mesh_object in meshes():
        mesh = mesh_object.data
        for polygon in mesh.polygons:
            x = (mesh_object.matrix_world @ polygon.center).x
            _, source = source_of(x, case)
            expected = case["mesh_images"][source]
            slots = mesh_object.material_slots
            material = slots[polygon.material_index].material if polygon.material_index < len(slots) else None
            found = image_paths(material) if material else set()
            if expected:
                ok = any(path.endswith(expected) for path in found)
            else:
                ok = not found
            check(ok, f"{where}: a face of mesh {source} shows {found}, expected {expected!r}")


def check_fbx_by_position(case):
    bpy.ops.import_scene.fbx(filepath=case["path"], use_image_search=False, global_scale=100.0)
    where = case["path"]
    armatures = [o for o in bpy.data.objects if o.type == 'ARMATURE']
    check(len(armatures) == 1, f"{where}: {len(armatures)} armatures")
    if not armatures:
        return
    armature = armatures[0]
    bones = armature.data.bones
    check(len(bones) == case["bone_count"], f"{where}: {len(bones)} bones, expected {case['bone_count']}")
    weighing = set()
    for mesh_object in meshes():
        groups = {g.index: g.name for g in mesh_object.vertex_groups}
        for vertex in mesh_object.data.vertices:
            x = (mesh_object.matrix_world @ vertex.co).x
            bone_index, _ = source_of(x, case)
            total = 0.0
            for g in vertex.groups:
                total += g.weight
                name = groups[g.group]
                weighing.add(name)
                bone = bones.get(name)
                check(bone is not None, f"{where}: group {name!r} has no bone")
                if bone is None or g.weight < 0.5:
                    continue
                head = (armature.matrix_world @ bone.head_local).x
                check(abs(head - bone_index * case["bone_spacing"]) < 1e-3,
                      f"{where}: bone {name!r} rests at x {head} but weighs the vertex at x {x}")
            check(abs(total - 1.0) < 1e-4, f"{where}: the vertex at x {x} weighs {total} in all")
    check(len(weighing) == case["bone_count"], f"{where}: {len(weighing)} groups, expected {case['bone_count']}")
    check_images_by_position(where, case)


def check_obj_by_position(case):
    bpy.ops.wm.obj_import(filepath=case["path"])
    check_images_by_position(case["path"], case)


expectations = json.load(open(sys.argv[sys.argv.index("--") + 1]))
for case in expectations["files"]:
    clear()
    try:
        {"obj": check_obj, "fbx": check_fbx, "fbx_by_position": check_fbx_by_position,
         "obj_by_position": check_obj_by_position}[case["kind"]](case)
    except Exception as error:  # an importer that raises is a failed import
        failures.append(f"{case['path']}: import raised {error!r}")

for failure in failures:
    print("FAILED:", failure)
if failures:
    raise RuntimeError(f"{len(failures)} checks failed")
print("all imports checked")
