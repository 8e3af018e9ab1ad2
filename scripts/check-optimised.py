#!/usr/bin/env python3
"""Compiles the translation units that a change touches as the optimised
build does (-O2, no sanitizers, the suite's warnings as errors), without
linking, so that a warning that only the optimiser's passes find (a copy
that may be cut, a value that may be used unset) fails here as it would
fail `cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo`, not after the change landed.

    scripts/check-optimised.py [build folder]    (default build/test)

`make test` runs it after the sanitizer build, whose compile_commands.json it
reads: every changed source file is compiled, on its own where the others of
its unity batch did not change (as -DQAN_UNITY_BUILD=OFF compiles it), else
with its batch, and the batches that include a changed header, up to
QAN_OPTIMISED_CHECK_LIMIT of them (default 16; 0: no limit). A change is what
differs from QAN_CHANGE_BASE, else from where the branch left origin/main
(or main); on main itself, from the last commit's first parent when that
commit is a merge (the merged branch), else from the previous merge on the
first-parent line, so that a fast-forward of several commits is checked
whole. QAN_OPTIMISED_CHECK=all compiles every unit; =off skips.
JOBS sets how many compile at once (default: the processors).

Why not the whole tree: at -O2 every unit costs about what it costs in the
sanitizer build, so a whole second compile would double CI's build, and the
optimiser's passes cannot run without optimising (g++ runs them at -O1 and
above only, and with the sanitizers -O1 costs two to three times -O0).
"""

import json
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

SOURCE_SUFFIXES = {".cpp", ".cc", ".cxx", ".c"}
HEADER_SUFFIXES = {".h", ".hpp", ".hxx", ".inc"}
DROPPED = {"-g", "-O0", "-Og", "-Winvalid-pch", "-fno-omit-frame-pointer"}
DROPPED_PREFIXES = ("-fsanitize", "-fno-sanitize", "--param=asan-")


def git(root, *args):
    result = subprocess.run(["git", "-C", str(root), *args], capture_output=True, text=True)
    return result.stdout.strip() if result.returncode == 0 else None


def change_base(root):
    given = os.environ.get("QAN_CHANGE_BASE")
    if given:
        return given
    head = git(root, "rev-parse", "HEAD")
    for main in ("origin/main", "main"):
        if git(root, "rev-parse", "--verify", "-q", main):
            base = git(root, "merge-base", "HEAD", main)
            if base and base != head:
                return base
    # On main itself: a merge brought the branch its first parent does not
    # hold; otherwise every commit since the previous merge came in together.
    parents = (git(root, "rev-list", "--parents", "-n", "1", "HEAD") or "").split()
    if len(parents) <= 2:
        merge = git(root, "rev-list", "--first-parent", "--merges", "-n", "1", "HEAD")
        if merge:
            return merge
    return git(root, "rev-parse", "-q", "--verify", "HEAD^1")


def changed_files(root):
    base = change_base(root)
    if base is None:
        return None
    names = (git(root, "diff", "--name-only", base) or "").splitlines()
    names += (git(root, "ls-files", "--others", "--exclude-standard") or "").splitlines()
    return {(root / n).resolve() for n in names if n and (root / n).exists()}


def unity_sources(tu):
    """The files a unity batch includes (itself for a plain source)."""
    if "/Unity/unity_" not in str(tu):
        return [tu]
    sources = []
    for line in tu.read_text(errors="replace").splitlines():
        line = line.strip()
        if line.startswith("#include"):
            name = line.split(None, 1)[1].strip().strip('"<>')
            sources.append(Path(name).resolve())
    return sources


def header_users(build, headers):
    """Outputs (relative to the build folder) whose recorded dependencies hold one of the headers."""
    if not headers or shutil.which("ninja") is None:
        return {}
    listing = subprocess.run(["ninja", "-C", str(build), "-t", "deps"], capture_output=True, text=True).stdout
    users, output = {}, None
    for line in listing.splitlines():
        if line and not line[0].isspace():
            output = line.split(":", 1)[0]
        elif line.strip() and output:
            path = Path(line.strip())
            if not path.is_absolute():
                path = build / path
            path = path.resolve()
            if path in headers:
                users.setdefault(output, set()).add(path)
    return users


def unit_output(entry):
    """The object file the unit compiles to, as ninja names it: the entry's
    "output" where the database holds one (the build's does not), else its
    command's -o."""
    if entry.get("output"):
        return entry["output"]
    args = entry.get("arguments") or shlex.split(entry["command"])
    return next((args[i + 1] for i, a in enumerate(args[:-1]) if a == "-o"), None)


def is_test_unit(entry):
    """Whether the unit is a test program's (it uses the tests' precompiled header)."""
    return "QanTestPch" in (entry.get("command") or " ".join(entry.get("arguments", [])))


def optimised_command(entry, out):
    args = entry.get("arguments") or shlex.split(entry["command"])
    result, skip = [], False
    for i, a in enumerate(args):
        if skip:
            skip = False
            continue
        if a == "-o":
            result += ["-o", str(out)]
            skip = True
        elif a == "-c" and "source" in entry:
            result += ["-c", str(entry["source"])]
            skip = True
        elif a == "-include" and i + 1 < len(args) and args[i + 1].endswith("cmake_pch.hxx"):
            # The precompiled header was made for the sanitizer build: its
            # text is included instead.
            for line in Path(args[i + 1]).read_text().splitlines():
                if line.startswith("#include"):
                    result += ["-include", line.split(None, 1)[1].strip().strip('"<>')]
            skip = True
        elif a in DROPPED or a.startswith(DROPPED_PREFIXES):
            continue
        else:
            result.append(a)
    compiler = result[0]
    launcher = [shutil.which("ccache")] if shutil.which("ccache") else []
    return launcher + [compiler, "-O2", "-DNDEBUG"] + result[1:]


def main():
    root = Path(__file__).resolve().parent.parent
    build = Path(sys.argv[1] if len(sys.argv) > 1 else root / "build" / "test").resolve()
    mode = os.environ.get("QAN_OPTIMISED_CHECK", "changed")
    if mode == "off":
        return 0
    database = build / "compile_commands.json"
    if not database.exists():
        print(f"check-optimised: no {database}; build first", file=sys.stderr)
        return 1
    entries = [e for e in json.loads(database.read_text())
               if Path(e["file"]).suffix in SOURCE_SUFFIXES | {".cxx"}
               and not e["file"].endswith(("_version.cpp", "Pch.cpp"))]

    chosen, reasons = [], {}
    if mode == "all":
        chosen = entries
    else:
        changed = changed_files(root)
        if changed is None:
            print("check-optimised: no git history to tell what changed; nothing checked")
            return 0
        sources = {p for p in changed if p.suffix in SOURCE_SUFFIXES}
        headers = {p for p in changed if p.suffix in HEADER_SUFFIXES}
        by_output = {}
        alone_at = {}
        for e in entries:
            tu = Path(e["directory"], e["file"]).resolve()
            held = unity_sources(tu)
            touched = [s for s in held if s in sources]
            if touched and len(held) > 1 and 2 * len(touched) <= len(held):
                # A batch mostly of files that did not change: the changed
                # ones alone, with the batch's flags, cost a fraction of it.
                for source in touched:
                    # A source that several targets compile (a program that
                    # builds a library's sources in) is compiled once, as
                    # the product compiles it where a product target holds it.
                    alone = dict(e, source=source)
                    if source in alone_at:
                        if is_test_unit(chosen[alone_at[source]]) and not is_test_unit(e):
                            reasons[id(alone)] = reasons.pop(id(chosen[alone_at[source]]))
                            chosen[alone_at[source]] = alone
                        continue
                    alone_at[source] = len(chosen)
                    chosen.append(alone)
                    reasons[id(alone)] = "changed source, on its own"
            elif touched:
                chosen.append(e)
                reasons[id(e)] = "changed source"
            elif unit_output(e):
                by_output[unit_output(e)] = e
        limit = int(os.environ.get("QAN_OPTIMISED_CHECK_LIMIT", "16"))
        users = sorted(header_users(build, headers).items())
        extra = [by_output[o] for o, _ in users if o in by_output]
        if limit and len(extra) > limit:
            print(f"check-optimised: {len(extra) - limit} more units include a changed header and are "
                  f"left out (QAN_OPTIMISED_CHECK_LIMIT=0 takes them all)")
            extra = extra[:limit]
        for e in extra:
            reasons[id(e)] = "changed header"
        chosen += extra
    if not chosen:
        print("check-optimised: the change touches no compiled unit")
        return 0

    jobs = int(os.environ.get("JOBS") or os.cpu_count() or 2)
    started = time.monotonic()
    with tempfile.TemporaryDirectory(prefix="qan-optimised-") as scratch:
        def compile_one(numbered):
            n, entry = numbered
            command = optimised_command(entry, Path(scratch) / f"{n}.o")
            done = subprocess.run(command, cwd=entry["directory"], capture_output=True, text=True)
            return entry, done

        failures = 0
        with ThreadPoolExecutor(max_workers=jobs) as pool:
            for entry, done in pool.map(compile_one, enumerate(chosen)):
                name = os.path.relpath(entry.get("source", entry["file"]), build)
                if done.returncode != 0:
                    failures += 1
                    print(f"check-optimised: {name} fails at -O2:\n{done.stderr}", file=sys.stderr)
                else:
                    print(f"check-optimised: {name} ({reasons.get(id(entry), 'all')}) builds at -O2")
    seconds = time.monotonic() - started
    print(f"check-optimised: {len(chosen)} units at -O2 in {seconds:.0f} s, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
