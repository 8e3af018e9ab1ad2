#!/usr/bin/env python3
"""The starter configuration the source tree ships (resources/starter.ini) is
what qanmakestarter writes from it: a change made to the generator's objects
and not written into the file, or one made in the file alone, which the next
run of the generator would lose, fails here.

The generator imports the file into a scratch library, adds its objects and
exports everything back, so it runs on a copy. The export stamps each object
with the time it was written (its TimeStamp line, and its LastModified value,
which the object's Data line repeats); those are left out of the comparison.

Usage: starter_is_generated.py <qanmakestarter> <starter.ini>
"""

import difflib
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

TIME = "<time>"


def comparable(text):
    """The file's lines with the times of writing replaced."""
    lines = []
    written = None   # the LastModified value of the object being read
    for line in text.replace("\r\n", "\n").split("\n"):
        if line.startswith("["):
            written = None
        elif line.startswith("TimeStamp="):
            line = "TimeStamp=" + TIME
        elif (m := re.fullmatch(r"LastModified=(\d+)", line)) and m.group(1) != "0":
            written = m.group(1)
            line = "LastModified=" + TIME
        elif line.startswith("Data=") and written:
            line = line.replace(written, TIME)
        lines.append(line)
    return lines


def main():
    generator, shipped = Path(sys.argv[1]), Path(sys.argv[2])
    with tempfile.TemporaryDirectory(prefix="starter-generated-") as folder:
        copy = Path(folder) / "starter.ini"
        shutil.copyfile(shipped, copy)
        run = subprocess.run([str(generator), str(copy)], capture_output=True, text=True, timeout=240)
        if run.returncode != 0:
            print(f"{generator} {copy} failed ({run.returncode}):\n{run.stdout}{run.stderr}")
            return 1
        written = copy.read_text(encoding="utf-8")
    expected = comparable(shipped.read_text(encoding="utf-8"))
    got = comparable(written)
    if expected == got:
        return 0
    print(f"{shipped} is not what qanmakestarter writes from it; run qanmakestarter {shipped} and commit the file:")
    sys.stdout.writelines(line[:300] + "\n" for line in
                          difflib.unified_diff(expected, got, "shipped", "generated", n=1, lineterm=""))
    return 1


if __name__ == "__main__":
    sys.exit(main())
