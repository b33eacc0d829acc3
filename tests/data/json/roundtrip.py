#!/usr/bin/python3
"""Oracle for the JSON library's round trips.

  roundtrip.py generate DIR COUNT  writes COUNT random valid documents DIR/gen-N.json
  roundtrip.py compare DIR         for every DIR/X.json with DIR/X.json.out*, checks
                                   that python's parse of each output equals its
                                   parse of X.json; prints the mismatches.
"""
import glob
import json
import math
import os
import random
import sys


def random_text(rng):
    pools = [
        "abcdefghijklmnopqrstuvwxyz ",
        "\"\\/\b\f\n\r\t",
        "".join(chr(c) for c in range(0, 32)),
        "áéíóúçãõ€中文😀𝄞",
    ]
    return "".join(rng.choice(rng.choice(pools)) for _ in range(rng.randint(0, 12)))


def random_float(rng):
    while True:
        value = float("%.*g" % (rng.randint(1, 15), rng.uniform(-10, 10) * 10.0 ** rng.randint(-300, 300)))
        if math.isfinite(value) and (value == 0 or 1e-300 < abs(value) < 1e300):
            return value


def random_value(rng, depth):
    kind = rng.randint(0, 9 if depth < 6 else 6)
    if kind == 0:
        return None
    if kind == 1:
        return rng.choice([True, False])
    if kind == 2:
        return rng.randint(-2**63 + 1, 2**64 - 1)
    if kind == 3:
        return rng.randint(-1000, 1000)
    if kind == 4:
        return random_float(rng)
    if kind in (5, 6):
        return random_text(rng)
    if kind in (7, 8):
        return {random_text(rng): random_value(rng, depth + 1) for _ in range(rng.randint(0, 6))}
    return [random_value(rng, depth + 1) for _ in range(rng.randint(0, 6))]


def generate(folder, count):
    rng = random.Random(20240229)
    for n in range(count):
        root = random_value(rng, 1)
        if not isinstance(root, (dict, list)):
            root = [root]
        text = json.dumps(root, ensure_ascii=rng.choice([True, False]), indent=rng.choice([None, 1, "\t"]))
        with open(os.path.join(folder, "gen-%03d.json" % n), "w", encoding="utf-8") as out:
            out.write(text)


def compare(folder):
    failures = 0
    checked = 0
    for original in sorted(glob.glob(os.path.join(folder, "*.json"))):
        with open(original, encoding="utf-8") as f:
            expected = json.load(f)
        for output in sorted(glob.glob(original + ".out*")):
            with open(output, encoding="utf-8") as f:
                actual = json.load(f)
            checked += 1
            if actual != expected:
                failures += 1
                print("MISMATCH %s" % os.path.basename(output))
    print("checked %d" % checked)
    return 1 if failures or checked == 0 else 0


if __name__ == "__main__":
    if sys.argv[1] == "generate":
        generate(sys.argv[2], int(sys.argv[3]))
    else:
        sys.exit(compare(sys.argv[2]))
