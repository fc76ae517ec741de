"""Writing the files a generator makes, or checking that they are up to date: the one rule every
generator here follows, so that a test fails while a generated file is out of date. Standard
library only."""

import sys


def write_or_check(outputs, check, tool):
    """Writes every (path, text) of `outputs`; with `check`, writes none and names those whose
    file is missing or differs. Returns 1 when any is out of date, else 0."""
    stale = []
    for path, text in outputs:
        if not check:
            path.write_text(text)
        elif not path.exists() or path.read_text() != text:
            stale.append(path.name)
    if stale:
        print(f"{tool}: out of date (run tools/{tool}.py): " + ", ".join(stale), file=sys.stderr)
        return 1
    return 0
