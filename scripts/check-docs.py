#!/usr/bin/env python3
"""Checks that the README stays a page a newcomer reads and that the pages it
and docs/ point to are there.

  check-docs.py [source folder]

The README may hold at most 250 lines; every docs/<page>.md named in the
README or in a page of docs/ must exist, and every page of docs/ must be
reachable from the README's list, so that nothing written is out of sight.
"""
import pathlib
import re
import sys

MAX_README_LINES = 250
DOC_REFERENCE = re.compile(r"\bdocs/([A-Za-z0-9_.-]+\.md)\b")
MARKDOWN_LINK = re.compile(r"\]\(([^)#\s]+)(?:#[^)]*)?\)")


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    readme = root / "README.md"
    faults = []

    lines = readme.read_text(encoding="utf-8").splitlines()
    if len(lines) > MAX_README_LINES:
        faults.append(f"README.md has {len(lines)} lines; at most {MAX_README_LINES}")

    pages = sorted(p.name for p in (root / "docs").glob("*.md"))
    named_by_readme = set(DOC_REFERENCE.findall(readme.read_text(encoding="utf-8")))
    for page in sorted(set(pages) - named_by_readme):
        faults.append(f"docs/{page} is not named in README.md")

    for text_file in [readme] + [root / "docs" / p for p in pages]:
        text = text_file.read_text(encoding="utf-8")
        for name in sorted(set(DOC_REFERENCE.findall(text))):
            if not (root / "docs" / name).is_file():
                faults.append(f"{text_file.relative_to(root)} names docs/{name}, which does not exist")
        for target in sorted(set(MARKDOWN_LINK.findall(text))):
            if re.match(r"[a-z]+:", target):
                continue  # an address, not a file of the tree
            if not (text_file.parent / target).exists():
                faults.append(f"{text_file.relative_to(root)} links {target}, which does not exist")

    for fault in faults:
        print(fault)
    if not faults:
        print(f"README.md: {len(lines)} lines; {len(pages)} pages in docs/, all named and present")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
