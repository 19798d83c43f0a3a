# Imports each exported model file named in the expectations (argument after "--") into an empty
# scene with Blender's own importers and checks that it has meshes and that the images its
# materials name exist on disk (or, for models exported without textures, that none does). Run as
#   blender -b --factory-startup --python-exit-code 1 --python check_texture_paths.py -- expectations.json
# Any failed check raises, so Blender exits with 1; every failure is printed first.
import json
import os
import sys

import bpy

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def image_files():
    files = set()
    for material in bpy.data.materials:
        if not material.node_tree:
            continue
        for node in material.node_tree.nodes:
            if node.type == 'TEX_IMAGE' and node.image:
                files.add(bpy.path.abspath(node.image.filepath))
    return files


def import_file(case):
    if case["kind"] == "obj":
        bpy.ops.wm.obj_import(filepath=case["path"])
    else:
        # No image search: it would find a texture elsewhere and hide a wrong path.
        bpy.ops.import_scene.fbx(filepath=case["path"], use_image_search=False)


expectations = json.load(open(sys.argv[sys.argv.index("--") + 1]))
for case in expectations["files"]:
    bpy.ops.wm.read_factory_settings(use_empty=True)
    where = case["path"]
    try:
        import_file(case)
    except Exception as error:  # an importer that raises is a failed import
        failures.append(f"{where}: import raised {error!r}")
        continue
    check(any(o.type == 'MESH' for o in bpy.data.objects), f"{where}: no mesh")
    files = image_files()
    if case["textures_exist"]:
        check(files, f"{where}: no image")
        for path in files:
            check(os.path.isfile(path), f"{where}: image {path!r} does not exist")
    else:
        for path in files:
            check(not os.path.isfile(path), f"{where}: image {path!r} exists")

for failure in failures:
    print("FAILED:", failure)
if failures:
    raise RuntimeError(f"{len(failures)} checks failed")
print("all imports checked")
