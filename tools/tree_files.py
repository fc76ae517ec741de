"""The files of the tree that the checks read: those git knows of or would add (ignored ones,
such as build folders, left out), or outside a checkout every file but the build's. Standard
library only."""

import subprocess


def tracked_and_new_files(root):
    try:
        out = subprocess.run(["git", "-C", str(root), "ls-files", "--cached", "--others", "--exclude-standard"],
                             capture_output=True, text=True, check=True).stdout
        return [root / line for line in out.splitlines() if line and (root / line).is_file()]
    except (OSError, subprocess.CalledProcessError):
        return [p for p in root.rglob("*") if p.is_file() and "build" not in p.relative_to(root).parts]
