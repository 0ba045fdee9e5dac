#!/usr/bin/env python3
"""Every quoted include under src/ points down the layer table or stays in its own layer.

    layers_test.py SRC_DIR

The table is the one in docs/architecture.md ("Layers"); CMake links the layers the same way. A
service's folder holds three layers: its data (fetch, snapshot, card rules, set-up's check
and save, its record), its face (screen.*, form.*), which alone may draw, and its module
(module.*), which declares the service over both; the registry lists the modules.
"""
import pathlib
import re
import sys

# The services are the folders holding a module.h (views/module.h declares what a module
# is): a new one is in the table as it lands.
SERVICES = tuple(
    sorted(
        p.parent.name
        for p in pathlib.Path(sys.argv[1]).glob("*/module.h")
        if p.parent.name != "views"
    )
)
DATA = {"verdict", "config", "platform"}
FACE = {"views", "ui", "history"} | DATA
ALLOWED = {
    "platform": set(),
    "ui": {"platform"},
    "ui/qt": {"ui", "platform"},
    "verdict": {"platform"},
    "config": {"platform"},
    "history": {"verdict", "config", "platform"},
    "views": {"ui", "history", "verdict", "config", "platform"},
    **{s: DATA for s in SERVICES},
    **{f"{s}/face": FACE | {s} for s in SERVICES},
    "map": set(SERVICES) | DATA,
    "map/face": FACE | set(SERVICES) | {"map"},
    **{f"{s}/module": FACE | {s, f"{s}/face"} for s in SERVICES},
    "monitor": {"map", "views"} | set(SERVICES) | {f"{s}/module" for s in SERVICES} | DATA,
    "headless": {"monitor", "map", "history"} | set(SERVICES) | DATA,
    "desktop": {"views", "history", "verdict", "config", "ui/qt", "ui", "platform"},
    "shell": None,  # the top: anything
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
FACE_FILE = re.compile(r"^(screen|form)\.")
MODULE_FILE = re.compile(r"^module\.")


def layer_of(path: str) -> str:
    """The layer of a path below src/: its folder, with ui/qt apart from ui and a service's
    face and module apart from its data (the map's screen, too, apart from its join)."""
    if path.startswith("ui/qt/"):
        return "ui/qt"
    folder, _, name = path.partition("/")
    if (folder in SERVICES or folder == "map") and FACE_FILE.match(name):
        return f"{folder}/face"
    if folder in SERVICES and MODULE_FILE.match(name):
        return f"{folder}/module"
    return folder


def main() -> int:
    src = pathlib.Path(sys.argv[1])
    files = sorted(p for p in src.rglob("*") if p.suffix in {".h", ".cpp", ".in"})
    wrong = []
    for path in files:
        rel = path.relative_to(src).as_posix()
        layer = layer_of(rel)
        if layer not in ALLOWED:
            wrong.append(f"{rel}: folder {layer} is in no layer")
            continue
        allowed = ALLOWED[layer]
        for target in INCLUDE.findall(path.read_text(encoding="utf-8")):
            if "/" not in target:  # generated next to the file (a moc output)
                continue
            to = layer_of(target)
            if allowed is not None and to != layer and to not in allowed:
                wrong.append(f"{rel}: includes {target} ({layer} may not use {to})")
    for line in wrong:
        print(line)
    print(f"layers: {len(files)} files, {len(wrong)} includes against the table")
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
