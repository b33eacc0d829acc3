#!/usr/bin/python3
"""Compiles sources each on its own, as the batches of the test build hide.

    compile_alone.py BUILD_DIR [--jobs N] [--all [--record FILE] | --changed-since REF]

The test build compiles each target's sources in batches (QUIL_UNITY_BUILD),
and a batch hides what a source compiled alone shows: a header it uses but
does not include, a name that binds to a neighbour's helper, and the
warnings the compiler gives only about the file it compiles (an unused
constant or function of the file's own). Each source of a batch of two or
more is checked here with its batch's own command (compile_commands.json of
BUILD_DIR), its warnings and -Werror kept, syntax only: no code is made.

--all checks every such source; --changed-since REF those the commits since
REF and the uncommitted changes touch, and those that include, at any depth,
a header they touch: a source that compiled alone at REF, and whose text and
headers are the same, compiles alone still. With --record FILE, on a tree
without uncommitted changes, a pass that finds nothing wrong writes the
commit into FILE: every source compiles alone there (with --changed-since,
REF must be a commit at which every source compiled alone, such as FILE's
own). Prints each source that does not compile alone with the compiler's
first lines and exits 1; prints the processor time the compilers took.
"""
import argparse
import json
import os
import pathlib
import re
import resource
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

ROOT = pathlib.Path(__file__).resolve().parents[1]
BATCH_INCLUDE = re.compile(r'^#include "([^"]+)"', re.M)
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"]+)"', re.M)
# What a command says about its output, the batch's file aside.
DROPPED_WITH_VALUE = {"-o", "-MF", "-MT", "-MQ"}
DROPPED = {"-c", "-MD", "-MMD"}


def alone_commands(build):
    """(source, directory, arguments) of every source compiled in a batch of
    two or more, with the batch's command made into one for the source."""
    entries = json.loads((build / "compile_commands.json").read_text())
    for entry in entries:
        batch = pathlib.Path(entry["file"])
        if "/Unity/unity_" not in batch.as_posix():
            continue  # compiled alone already
        sources = BATCH_INCLUDE.findall(batch.read_text())
        if len(sources) < 2:
            continue
        args = entry.get("arguments") or shlex.split(entry["command"])
        kept, skip = [], False
        for arg in args:
            if skip:
                skip = False
            elif arg in DROPPED_WITH_VALUE:
                skip = True
            elif arg not in DROPPED and arg != entry["file"]:
                kept.append(arg)
        for source in sources:
            yield source, entry["directory"], kept + ["-fsyntax-only", source]


def wanted(source, build):
    """A source of the tree, or a generated one that compiles a source of the
    tree under other names (a fuzz target's replay)."""
    path = pathlib.Path(source)
    if not path.is_relative_to(build):
        return True
    return any(name.endswith(".cpp") for name in INCLUDE.findall(path.read_text(errors="replace")))


def changed_files(ref):
    names = subprocess.run(["git", "diff", "--name-only", ref + "...HEAD"], cwd=ROOT, check=True,
                           capture_output=True, text=True).stdout.split()
    names += subprocess.run(["git", "diff", "--name-only", "HEAD"], cwd=ROOT, check=True, capture_output=True,
                            text=True).stdout.split()
    return {name for name in names if (ROOT / name).is_file()}


def tree_includes(path, cache):
    """The files of the tree that path includes, directly or through the
    headers it includes, each found as the compiler finds a quoted include
    (beside the including file, then from the tree's root)."""
    key = path.as_posix()
    if key in cache:
        return cache[key]
    cache[key] = found = set()
    try:
        text = path.read_text(errors="replace")
    except OSError:
        return found
    for name in INCLUDE.findall(text):
        for candidate in (path.parent / name, ROOT / name):
            if candidate.is_file():
                header = candidate.resolve()
                if header.is_relative_to(ROOT):
                    found.add(header.relative_to(ROOT).as_posix())
                    found |= tree_includes(header, cache)
                break
    return found


def touched(source, changed, cache):
    """Whether the source, or a header of the tree it includes at any depth,
    changed."""
    path = pathlib.Path(source).resolve()
    rel = path.relative_to(ROOT).as_posix() if path.is_relative_to(ROOT) else None
    return rel in changed or bool(tree_includes(path, cache) & changed)


def shown(source):
    path = pathlib.Path(source)
    return path.relative_to(ROOT).as_posix() if path.is_relative_to(ROOT) else source


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", type=pathlib.Path)
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    parser.add_argument("--all", action="store_true")
    parser.add_argument("--changed-since")
    parser.add_argument("--record", type=pathlib.Path,
                        help="with --all or --changed-since (a recorded commit), on a tree without "
                        "uncommitted changes: write the commit every source compiles alone at into this file")
    args = parser.parse_args(argv[1:])
    build = args.build.resolve()
    jobs = [job for job in alone_commands(build) if wanted(job[0], build)]
    if not args.all:
        changed = changed_files(args.changed_since or "HEAD")
        cache = {}
        jobs = [job for job in jobs if touched(job[0], changed, cache)]
    failures = []

    def run(job):
        source, directory, command = job
        done = subprocess.run(command, cwd=directory, capture_output=True, text=True)
        if done.returncode != 0:
            failures.append((source, done.stdout + done.stderr))

    with ThreadPoolExecutor(max(1, args.jobs)) as pool:
        list(pool.map(run, jobs))
    used = resource.getrusage(resource.RUSAGE_CHILDREN)
    print(f"compile_alone: {len(jobs)} sources compiled alone in {used.ru_utime + used.ru_stime:.0f} "
          "processor-seconds")
    for source, output in sorted(failures):
        print(f"compile_alone: {shown(source)} does not compile alone:")
        for line in output.splitlines()[:12]:
            print("    " + line)
    if failures:
        print(f"compile_alone: {len(failures)} source(s) compile only inside their batch: "
              + ", ".join(sorted(shown(s) for s, _ in failures)))
        return 1
    if args.record and (args.all or args.changed_since):
        dirty = subprocess.run(["git", "status", "--porcelain", "--untracked-files=no"], cwd=ROOT, check=True,
                               capture_output=True, text=True).stdout.strip()
        if dirty:
            print("compile_alone: uncommitted changes; the commit is not recorded")
        else:
            head = subprocess.run(["git", "rev-parse", "HEAD"], cwd=ROOT, check=True, capture_output=True,
                                  text=True).stdout.strip()
            args.record.write_text(head + "\n")
            print(f"compile_alone: every source compiles alone at {head}, recorded in {args.record}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
