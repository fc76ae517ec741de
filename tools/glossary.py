#!/usr/bin/env python3
"""Writes docs/glossary.md: every field of the game's components and records (component, file,
field, meaning), taken from the one-line comments beside their declarations. The scenes and the
code keep the short names the components were given (`sj.t`, `kz1.sl`); the glossary is where a
reader looks one up.

    tools/glossary.py            write docs/glossary.md
    tools/glossary.py --check    exit 1 when docs/glossary.md is out of date

A field's meaning is its `///<` comment, or the `///` lines just above it; a field with neither
is listed as undocumented, which is worth mending where the name does not say it. Standard
library only, so it runs wherever the build runs.
"""

import argparse
import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
OUT = ROOT / "docs" / "glossary.md"
# The game folders: their components carry the short names.
FOLDERS = ["records", "frontend", "bike", "race", "presentation", "online"]

CLASS = re.compile(r"^(class|struct)\s+(\w+)\s*(?:final\s*)?(?::\s*([^{]*))?\{")
COMPONENT = re.compile(r"MOTO_COMPONENT\((\w+)\)|kTypeName\s*=\s*\"(\w+)\"")


def strip_templates(text):
    """The text with every <...> taken out, so commas and parentheses inside types do not count."""
    out, depth = [], 0
    for ch in text:
        if ch == "<":
            depth += 1
        elif ch == ">":
            depth = max(0, depth - 1)
        elif depth == 0:
            out.append(ch)
    return "".join(out)


def field_names(declaration):
    """The names a member declaration declares (`int lb = 0, lb1 = 0;` gives lb and lb1); none for
    a method, a constant or a type."""
    code = declaration.split("//")[0].strip()
    if not code.endswith(";") or code.startswith(("static", "using", "friend", "typedef", "enum", "//")):
        return []
    code = strip_templates(code[:-1])
    if "(" in code.split("=")[0] or "operator" in code:
        return []
    names = []
    for part in code.split(","):
        part = re.sub(r"\{.*\}|=.*", "", part).strip()
        m = re.search(r"(\w+)\s*(\[[^\]]*\])?$", part)
        if m:
            names.append(m.group(1))
    # The first part also holds the type: only its last word is a name.
    return names if len(code.split("=")[0].split()) > 1 or len(names) > 1 else []


def classes_of(path):
    """(class name, scene name or None, [(field, meaning)], base words) for each class the header
    declares."""
    lines = path.read_text().splitlines()
    found = []
    i = 0
    while i < len(lines):
        m = CLASS.match(lines[i])
        if not m:
            i += 1
            continue
        name, depth, body, j = m.group(2), 0, [], i
        while j < len(lines):
            depth += lines[j].count("{") - lines[j].count("}")
            body.append(lines[j])
            if depth <= 0 and j > i or (depth == 0 and lines[j].rstrip().endswith("};")):
                break
            j += 1
        scene, fields, above, private = None, [], [], False
        nested = open_parens = 0
        for line in body[1:]:
            s = line.strip()
            inside_call, open_parens = open_parens > 0, open_parens + s.count("(") - s.count(")")
            if inside_call:  # the rest of a declaration that began on an earlier line
                above = []
                continue
            if nested or (s.startswith(("struct ", "class ", "enum ")) and "{" in s):
                nested += line.count("{") - line.count("}")
                continue
            c = COMPONENT.search(s)
            if c:
                scene = scene or c.group(1) or c.group(2)
            if s in ("private:", "protected:"):
                private = True
            elif s == "public:":
                private = False
            if s.startswith("///") and not s.startswith("///<"):
                above.append(s[3:].strip())
                continue
            names = [] if private else field_names(s)
            if names:
                meaning = s.split("///<", 1)[1].strip() if "///<" in s else " ".join(above)
                for n in names:
                    fields.append((n, meaning))
            above = []
        bases = re.findall(r"\w+", m.group(3) or "")
        if fields or bases:
            found.append((name, scene, fields, bases))
        i = j + 1
    return found


def render():
    classes = [(header, *c) for folder in FOLDERS for header in sorted((ROOT / folder).glob("*.h"))
               for c in classes_of(header)]
    # Components, and the field blocks they are built from (a record, the bikes' drive fields).
    # A block may come through a base of its own (the bikes' drive fields through RiddenBike).
    wanted = {name for _, name, scene, _, _ in classes if scene}
    while True:
        more = {b for _, name, scene, _, bases in classes if name in wanted for b in bases} - wanted
        if not more:
            break
        wanted |= more
    rows = []
    for header, name, scene, fields, _ in classes:
        if name not in wanted:
            continue
        label = f"`{name}`" if scene in (None, name) else f"`{name}` (`{scene}`)"
        for field, meaning in fields:
            rows.append((label, str(header.relative_to(ROOT)), f"`{field}`",
                         (meaning or "*undocumented*").replace("|", "\\|")))
    out = ["# Glossary of the game's fields", "",
           "Generated by `tools/glossary.py` from the comments beside the declarations; do not edit by hand.",
           "A record's fields are listed under the record, with the scene component that carries it.", "",
           "| component | file | field | meaning |", "|---|---|---|---|"]
    out += [f"| {c} | `{f}` | {n} | {m} |" for c, f, n, m in rows]
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true", help="exit 1 when the glossary is out of date")
    args = parser.parse_args()
    text = render()
    if args.check:
        if not OUT.exists() or OUT.read_text() != text:
            print(f"{OUT.relative_to(ROOT)} is out of date: run tools/glossary.py")
            return 1
        return 0
    OUT.parent.mkdir(exist_ok=True)
    OUT.write_text(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
