#!/usr/bin/env python3
"""Names every C++ source file that no CMakeLists.txt lists. The build lists its sources by name
rather than by a pattern, so a file added without its line in the folder's CMakeLists.txt would
silently be left out of the build, and a test file would silently never run.

    tools/check_sources_listed.py     exit 1 and name every source file no CMakeLists.txt lists

A file counts as listed when the CMakeLists.txt of its folder, or of a folder above it, names it
by its path from that folder (a script, by its path from the root); a build script beside it (`*.sh`, as the fuzz target has) counts too. Standard library only, so it runs wherever the build runs.
"""

import re
import sys
from pathlib import Path

from tree_files import tracked_and_new_files

ROOT = Path(__file__).resolve().parent.parent
SOURCE_SUFFIXES = (".cpp", ".cc")
VARIABLE_PATH = re.compile(r"(\$\{?\w+\}?/)?([\w./+-]+\.(?:cpp|cc))\b")


def main():
    files = tracked_and_new_files(ROOT)
    listed = set()
    for cmake in (f for f in files if f.name == "CMakeLists.txt" or f.suffix == ".sh"):
        text = "\n".join(line.split("#")[0] for line in cmake.read_text().splitlines())
        # A path from a variable names its file from the root (the project's or the script's root
        # argument), except the CMake folder's own.
        text = text.replace("${CMAKE_CURRENT_SOURCE_DIR}/", "")
        for from_variable, name in VARIABLE_PATH.findall(text):
            listed.add((ROOT / name).resolve() if from_variable else (cmake.parent / name).resolve())
    problems = [f for f in files if f.suffix in SOURCE_SUFFIXES and f.resolve() not in listed]
    for f in sorted(problems):
        print(f"{f.relative_to(ROOT)}: no CMakeLists.txt lists it, so it is not built")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
