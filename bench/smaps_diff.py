#!/usr/bin/env python3
"""Where two processes' resident memory differs, mapping by mapping.

    smaps_diff.py APP_SMAPS BASE_SMAPS [ROWS]

Sums each file's Rss by mapped file (libraries by name), the heap, the stacks and the
other anonymous memory, and prints the largest differences, APP minus BASE, in KiB.
"""
import collections
import re
import sys

MAPPING = re.compile(r"^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$")


def resident_by_mapping(path):
    sums = collections.Counter()
    name = None
    with open(path) as f:
        for line in f:
            m = MAPPING.match(line)
            if m:
                target = m.group(1).strip()
                name = target.rsplit("/", 1)[-1] if target.startswith("/") else target or "[anonymous]"
            elif line.startswith("Rss:"):
                sums[name] += int(line.split()[1])
    return sums


def main():
    app, base = resident_by_mapping(sys.argv[1]), resident_by_mapping(sys.argv[2])
    rows = int(sys.argv[3]) if len(sys.argv) > 3 else 15
    diffs = sorted(((app[k] - base[k], k) for k in set(app) | set(base)), reverse=True)
    for kib, name in diffs[:rows]:
        if kib > 0:
            print(f"  {kib:+7d} KiB  {name}")


main()
