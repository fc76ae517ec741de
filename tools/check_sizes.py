#!/usr/bin/env python3
"""Holds the C++ and Python code to a size a reader can keep in mind: no file over 600 lines and
no function over 80 (from its first line to its last), so that a long job reads as its steps by
name and a file holds one concept. The few places that are clearer whole, mostly tables of cases,
are listed in ALLOWED below with their reason.

    tools/check_sizes.py          exit 1 and name every file and function over its limit
    tools/check_sizes.py --all    list every file and function over the limits, allowed or not

A C++ function is found by its braces: a block whose head at namespace or class level has a
parameter list and is not an initializer. Lambdas and local classes count as lines of the
function that holds them. Standard library only, so it runs wherever the build runs.
"""

import ast
import re
import sys
from pathlib import Path

from tree_files import tracked_and_new_files

ROOT = Path(__file__).resolve().parent.parent
MAX_FILE_LINES = 600
MAX_FUNCTION_LINES = 80
CPP_SUFFIXES = {".h", ".hpp", ".cpp", ".cc"}

# (file, function as the report names it, or None for the whole file): why it may stay long.
# An entry that no longer applies fails the check too, so the list only ever shrinks.
ALLOWED = {
}


def is_python(path):
    if path.suffix == ".py":
        return True
    if path.suffix:
        return False
    try:
        with path.open("rb") as f:
            first = f.readline(200)
    except OSError:
        return False
    return first.startswith(b"#!") and b"python" in first


def blank_out_comments_and_strings(text):
    """The text with every comment, string, character literal and preprocessor line turned to
    spaces (newlines kept), so that braces and parentheses inside them are not counted."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            open_paren = text.find("(", i + 2)
            delimiter = text[i + 2:open_paren]
            j = text.find(")" + delimiter + '"', open_paren)
            j = n if j < 0 else j + len(delimiter) + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c == "#" and text[text.rfind("\n", 0, i) + 1:i].strip() == "":
            # A preprocessor line, with its continuations.
            j = i
            while True:
                j = text.find("\n", j)
                if j < 0 or text[j - 1] != "\\":
                    break
                j += 1
            j = n if j < 0 else j
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c in "\"'":
            # A digit separator (1'000) is not a character literal.
            if c == "'" and i > 0 and text[i - 1].isalnum() and i + 1 < n and text[i + 1].isalnum():
                out.append(c)
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


SCOPE_HEAD = re.compile(r"^(template\s*<.*>\s*)?(namespace|class|struct|union|enum|extern)\b", re.S)


def function_name(head):
    """The name of the function whose head (signature) this is, for the report."""
    at = head.find("(")
    before = head[:at].rstrip()
    m = re.search(r"((?:[\w~]+(?:<[^()]*?>)?::)*(?:operator\s*\S+|~?\w+))$", before)
    name = m.group(1) if m else before.split()[-1] if before.split() else "?"
    if re.fullmatch(r"[A-Z][A-Z0-9_]{2,}", name):
        # A test macro: its arguments are the test's name.
        name += " " + re.sub(r"\s+", " ", head[at:head.find(")", at) + 1])
    return name


def classify(head):
    """What the block after `head` is at namespace or class level: scope, function or other."""
    head = head.strip()
    if SCOPE_HEAD.match(head) or re.match(r"^(\w+\s+)*(class|struct|union)\b", head):
        return "scope", head
    if "(" not in head:
        return "other", head
    depth = 0
    for c in head:
        if c in "(<[":
            depth += c == "("
        if c == ")":
            depth -= 1
        if c == "=" and depth == 0 and "operator" not in head.split("(")[0]:
            return "other", head
    return "function", head


def cpp_functions(text):
    """(name, first line, last line) of every function defined in the C++ text."""
    code = blank_out_comments_and_strings(text)
    line_at = []
    line = 1
    for c in code:
        line_at.append(line)
        line += c == "\n"
    found = []
    # Each entry of the stack: the kind of the open block and, for a function, where it began.
    stack = [("scope", None, None)]
    head_start = 0
    i, n = 0, len(code)
    while i < n:
        c = code[i]
        kind = stack[-1][0]
        if kind == "scope":
            if c in ";}":
                if c == "}":
                    stack.pop()
                    if not stack:
                        stack = [("scope", None, None)]
                head_start = i + 1
            elif c == "{":
                head = code[head_start:i]
                what, clean = classify(head)
                if what == "function" and re.search(r"\)\s*:[^:]", head) and re.search(r"[\w>]\s*$", head):
                    # A brace initializer of a member in a constructor's initializer list.
                    i = skip_block(code, i)
                    continue
                if what == "function":
                    first = head_start + len(head) - len(head.lstrip())
                    stack.append(("function", function_name(clean), line_at[first]))
                elif what == "scope" and not re.match(r"^(template\s*<.*>\s*)?enum\b", clean, re.S):
                    stack.append(("scope", None, None))
                else:
                    i = skip_block(code, i)
                    head_start = i
                    continue
                head_start = i + 1
        else:
            if c == "{":
                i = skip_block(code, i)
                continue
            if c == "}":
                _, name, first = stack.pop()
                found.append((name, first, line_at[i]))
                head_start = i + 1
        i += 1
    return found


def skip_block(code, at):
    """The index just past the brace that closes the one at `at`."""
    depth = 0
    for j in range(at, len(code)):
        if code[j] == "{":
            depth += 1
        elif code[j] == "}":
            depth -= 1
            if depth == 0:
                return j + 1
    return len(code)


def python_functions(text, path):
    try:
        tree = ast.parse(text, filename=str(path))
    except SyntaxError as e:
        return [("(does not parse: %s)" % e.msg, e.lineno or 1, e.lineno or 1)]
    found = []
    for node in ast.walk(tree):
        if isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef)):
            first = min([node.lineno] + [d.lineno for d in node.decorator_list])
            found.append((node.name, first, node.end_lineno))
    return found


def oversized(files):
    """(file, function or None, lines, where) of everything over its limit."""
    for path in files:
        cpp = path.suffix in CPP_SUFFIXES
        if not cpp and not is_python(path):
            continue
        text = path.read_text(errors="replace")
        rel = str(path.relative_to(ROOT))
        lines = text.count("\n") + (0 if text.endswith("\n") or not text else 1)
        if lines > MAX_FILE_LINES:
            yield rel, None, lines, 1
        for name, first, last in (cpp_functions(text) if cpp else python_functions(text, path)):
            if last - first + 1 > MAX_FUNCTION_LINES:
                yield rel, name, last - first + 1, first


def main(argv):
    show_all = "--all" in argv[1:]
    problems = 0
    seen = set()
    for rel, name, lines, first in oversized(sorted(tracked_and_new_files(ROOT))):
        seen.add((rel, name))
        allowed = (rel, name) in ALLOWED
        if allowed and not show_all:
            continue
        what = f"{rel}: {lines} lines, over {MAX_FILE_LINES}" if name is None else \
            f"{rel}:{first}: {name} is {lines} lines, over {MAX_FUNCTION_LINES}"
        print(what + (f" (allowed: {ALLOWED[(rel, name)]})" if allowed else ""))
        problems += not allowed
    for rel, name in sorted(set(ALLOWED) - seen, key=str):
        print(f"{rel}: {name or 'the file'} is allowed to be long but no longer is: take it off the list")
        problems += 1
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
