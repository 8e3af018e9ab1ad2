#!/usr/bin/env python3
"""Where a build's time went, from ninja's own record (.ninja_log) of what
it last ran:

    scripts/build-times.py [build folder] [--top N]      (default build/test, 25)

prints the compile and link seconds of every target, heaviest first, the
heaviest single steps, and the totals: the CPU-seconds of all steps and the
wall time from the first start to the last end. Only the steps of the last
run of each output count, so run it after a clean build to see the whole
build's cost (a build that recompiled a few files shows only those).
"""

import re
import sys
from collections import defaultdict
from pathlib import Path

TARGET = re.compile(r"CMakeFiles/([^/]+)\.dir/")


def steps(log):
    """(start ms, end ms, output) of the last run of each output."""
    last = {}
    lines = log.read_text(errors="replace").splitlines()
    if not lines or not lines[0].startswith("# ninja log v"):
        raise SystemExit(f"build-times: {log} is not a ninja log")
    for line in lines[1:]:
        fields = line.split("\t")
        if len(fields) < 4:
            continue
        start, end, output = int(fields[0]), int(fields[1]), fields[3]
        last[output] = (start, end, output)
    return sorted(last.values(), key=lambda s: s[0])


def kind_of(output):
    if output.endswith((".o", ".obj")):
        return "pch" if output.endswith((".gch.o", ".hxx.gch")) or "cmake_pch" in output else "compile"
    if output.endswith(".gch"):
        return "pch"
    return "link"


def target_of(output):
    match = TARGET.search(output)
    if match:
        return match.group(1)
    name = Path(output).name
    for prefix, suffix in (("lib", ".so"), ("lib", ".a")):
        if name.startswith(prefix) and name.endswith(suffix):
            return name[len(prefix):-len(suffix)]
    return name


def main():
    args = [a for a in sys.argv[1:]]
    top = 25
    if "--top" in args:
        at = args.index("--top")
        top = int(args[at + 1])
        del args[at:at + 2]
    build = Path(args[0] if args else "build/test")
    all_steps = steps(build / ".ninja_log")
    if not all_steps:
        print("build-times: nothing recorded")
        return 0
    per_target = defaultdict(lambda: defaultdict(float))
    totals = defaultdict(float)
    for start, end, output in all_steps:
        seconds = (end - start) / 1000.0
        kind = kind_of(output)
        per_target[target_of(output)][kind] += seconds
        totals[kind] += seconds

    def total(t):
        return sum(per_target[t].values())

    print(f"{'target':44} {'compile':>9} {'pch':>7} {'link':>7} {'total':>9}")
    for t in sorted(per_target, key=total, reverse=True)[:top]:
        k = per_target[t]
        print(f"{t[:44]:44} {k['compile']:9.1f} {k['pch']:7.1f} {k['link']:7.1f} {total(t):9.1f}")
    print()
    print("heaviest steps:")
    for start, end, output in sorted(all_steps, key=lambda s: s[1] - s[0], reverse=True)[:top]:
        print(f"  {(end - start) / 1000.0:7.1f} s  {output}")
    wall = (max(s[1] for s in all_steps) - min(s[0] for s in all_steps)) / 1000.0
    cpu = sum(totals.values())
    print()
    print(f"{len(all_steps)} steps: compile {totals['compile']:.0f} s, precompiled headers {totals['pch']:.0f} s, "
          f"link and other {totals['link']:.0f} s; {cpu:.0f} CPU-seconds in {wall:.0f} s of wall time")
    return 0


if __name__ == "__main__":
    sys.exit(main())
