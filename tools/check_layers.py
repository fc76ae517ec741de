#!/usr/bin/env python3
"""Holds the code folders to the dependency order of the top CMakeLists.txt (its MOTO_FOLDERS
list): a folder's sources include headers only of itself and of the folders before it, and its
libraries link only libraries of those folders. An include or a link that goes back up the list
would let two folders know each other again, so it fails the build's tests.

    tools/check_layers.py         exit 1 and name every include and link that goes back up

Standard library only, so it runs wherever the build runs.
"""

import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
LIBRARY_NAME = re.compile(r"\bmoto_\w+")


def folder_order(root):
    text = (root / "CMakeLists.txt").read_text()
    m = re.search(r"set\(MOTO_FOLDERS\s+([^)]*)\)", text)
    if not m:
        sys.exit("check_layers: CMakeLists.txt has no set(MOTO_FOLDERS ...) list")
    words = [w for line in m.group(1).splitlines() for w in line.split("#")[0].split()]
    return words


def owner(path, folders):
    """The listed folder that holds `path` (a path relative to the root), the deepest one."""
    best = None
    for f in folders:
        if path == f or path.startswith(f + "/"):
            if best is None or len(f) > len(best):
                best = f
    return best


def cmake_calls(text, command):
    """The argument text of every call of `command` in a CMake file (comments dropped)."""
    text = "\n".join(line.split("#")[0] for line in text.splitlines())
    return re.findall(r"\b" + command + r"\s*\(([^)]*)\)", text)


def main():
    folders = folder_order(ROOT)
    rank = {f: i for i, f in enumerate(folders)}
    problems = []

    # Which folder defines each library.
    library_folder = {}
    for f in folders:
        for cmake in sorted((ROOT / f).rglob("CMakeLists.txt")):
            for args in cmake_calls(cmake.read_text(), "add_library"):
                name = args.split()[0]
                library_folder[name] = owner(str(cmake.parent.relative_to(ROOT)), folders)

    for f in folders:
        base = ROOT / f
        if not base.is_dir():
            continue
        for file in sorted(base.rglob("*")):
            rel = str(file.relative_to(ROOT))
            if owner(rel, folders) != f:
                continue
            if file.suffix in SOURCE_SUFFIXES:
                for number, line in enumerate(file.read_text(errors="replace").splitlines(), 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target = owner(m.group(1), folders)
                    if target is not None and rank[target] > rank[f]:
                        problems.append(f"{rel}:{number}: includes {m.group(1)} of {target}/, "
                                        f"which comes after {f}/ in the dependency order")
            elif file.name == "CMakeLists.txt":
                for args in cmake_calls(file.read_text(), "target_link_libraries"):
                    for name in LIBRARY_NAME.findall(args):
                        target = library_folder.get(name)
                        if target is not None and rank[target] > rank[f]:
                            problems.append(f"{rel}: links {name} of {target}/, "
                                            f"which comes after {f}/ in the dependency order")

    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
