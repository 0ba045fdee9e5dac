#!/usr/bin/env python3
"""Every relative link and image in README.md and docs/*.md leads somewhere.

    docs_links_test.py SOURCE_DIR

A link to a file must name one in the tree; a link with a #fragment must name a heading of
its page, by the anchor a Markdown renderer makes of it (lower case, punctuation dropped,
blanks as hyphens, a repeated heading numbered). Addresses with a scheme (https:, mailto:)
are left alone: the tests send nothing out.
"""
import pathlib
import re
import sys
import urllib.parse

# [text](target) and ![alt](target), the target up to a blank or the closing bracket.
LINK = re.compile(r"!?\[(?:[^\[\]]|\[[^\]]*\])*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
FENCE = re.compile(r"^(```|~~~)")
HEADING = re.compile(r"^(#{1,6})\s+(.*?)\s*#*\s*$")
SCHEME = re.compile(r"^[A-Za-z][A-Za-z0-9+.-]*:")


def prose_lines(text: str):
    """The lines outside fenced code blocks, with their numbers."""
    fenced = False
    for number, line in enumerate(text.splitlines(), 1):
        if FENCE.match(line.lstrip()):
            fenced = not fenced
            continue
        if not fenced:
            yield number, line


def slug(heading: str) -> str:
    text = re.sub(r"`([^`]*)`", r"\1", heading)
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", text)
    text = text.strip().lower()
    text = "".join(ch for ch in text if ch.isalnum() or ch in " -_")
    return text.replace(" ", "-")


def anchors(page: pathlib.Path) -> set:
    seen = {}
    found = set()
    for _, line in prose_lines(page.read_text(encoding="utf-8")):
        m = HEADING.match(line)
        if not m:
            continue
        base = slug(m.group(2))
        n = seen.get(base, 0)
        seen[base] = n + 1
        found.add(base if n == 0 else f"{base}-{n}")
    return found


def broken_links(page: pathlib.Path, root: pathlib.Path):
    # The prose as one text, code blanked out, so that a link may break across lines.
    lines = dict(prose_lines(page.read_text(encoding="utf-8")))
    prose = "\n".join(lines.get(n, "") for n in range(1, max(lines, default=0) + 1))
    prose = re.sub(r"`[^`\n]*`", lambda m: " " * len(m.group(0)), prose)  # no links in code
    for m in LINK.finditer(prose):
        target = m.group(1)
        if SCHEME.match(target):
            continue
        path, _, fragment = target.partition("#")
        dest = (page.parent / urllib.parse.unquote(path)).resolve() if path else page
        number = prose.count("\n", 0, m.start(1)) + 1
        where = f"{page.relative_to(root)}:{number}: {target}"
        if not dest.exists():
            yield f"{where}: no such file"
        elif not dest.is_relative_to(root.resolve()):
            yield f"{where}: outside the tree"
        elif fragment and dest.suffix == ".md" and fragment not in anchors(dest):
            yield f"{where}: no heading with that anchor"


def main() -> int:
    root = pathlib.Path(sys.argv[1])
    pages = [root / "README.md", *sorted((root / "docs").glob("*.md"))]
    wrong = [w for page in pages if page.exists() for w in broken_links(page, root)]
    for line in wrong:
        print(line)
    print(f"docs links: {len(pages)} pages, {len(wrong)} broken links")
    return 1 if wrong or not pages[0].exists() else 0


if __name__ == "__main__":
    sys.exit(main())
