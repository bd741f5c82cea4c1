#!/usr/bin/env python3
"""Runs the examples of a documentation page and compares what they print.

    doc_examples_test.py PAGE.md SOURCE_DIR BUILD_DIR

A fenced block whose info string is `sh test` holds commands; the block that
follows it, when its info string is `output`, holds what they print (standard
output and standard error together). Other fenced blocks are not run.

  ```sh test status=N    the last command ends with status N (default 0)
  ```output tolerance=R  numbers may differ by R relative to the shown one

In an output block a line `...` stands for any number of lines, and `...`
inside a line for any text; everything else, numbers included, must match
(blanks at the ends of lines aside).

Every block of a page runs in order, each in its own bash from the top of a
scratch folder made like a checkout after `make run`: examples/ and scripts/
copied from SOURCE_DIR, build/kivo and build/tools/kivo-data from BUILD_DIR,
and build/run-examples made by scripts/run_sample.sh. Both programs are on the
PATH. A block's files stay for the blocks after it. With KIVO_DOC_SHOW=1 in
the environment every block's output is printed, for writing a page.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

FENCE = re.compile(r"^```(.*)$")
NUMBER = re.compile(r"[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?")


def blocks(path):
    """(line, info, text) of every fenced block of the page."""
    found = []
    with open(path, encoding="utf-8") as page:
        lines = page.read().split("\n")
    i = 0
    while i < len(lines):
        match = FENCE.match(lines[i])
        if not match:
            i += 1
            continue
        start, info, body = i + 1, match.group(1).strip(), []
        i += 1
        while i < len(lines) and lines[i].rstrip() != "```":
            body.append(lines[i])
            i += 1
        found.append((start, info, "\n".join(body)))
        i += 1
    return found


def examples(path):
    """(line, commands, status, expected output or None, tolerance)."""
    found = []
    every = blocks(path)
    for k, (line, info, text) in enumerate(every):
        words = info.split()
        if words[:2] != ["sh", "test"]:
            continue
        status = 0
        for word in words[2:]:
            if word.startswith("status="):
                status = int(word[len("status="):])
            else:
                sys.exit(f"{path}:{line}: unknown word {word!r} after sh test")
        expected, tolerance = None, 0.0
        if k + 1 < len(every) and every[k + 1][1].split()[:1] == ["output"]:
            for word in every[k + 1][1].split()[1:]:
                if word.startswith("tolerance="):
                    tolerance = float(word[len("tolerance="):])
                else:
                    sys.exit(f"{path}:{every[k + 1][0]}: unknown word {word!r} after output")
            expected = every[k + 1][2]
        found.append((line, text, status, expected, tolerance))
    return found


def line_matches(shown, printed, tolerance):
    if "..." in shown:
        parts = [re.escape(part) for part in shown.split("...")]
        return re.fullmatch(".*".join(parts), printed) is not None
    if shown == printed:
        return True
    if tolerance == 0.0:
        return False
    # Same text around the numbers, each number within the tolerance.
    if NUMBER.sub("#", shown) != NUMBER.sub("#", printed):
        return False
    for a, b in zip(NUMBER.findall(shown), NUMBER.findall(printed)):
        x, y = float(a), float(b)
        if abs(x - y) > tolerance * max(abs(x), 1e-12):
            return False
    return True


def output_matches(shown, printed, tolerance):
    """Whether the printed lines fit the shown ones, `...` lines matching any run."""
    want = [line.rstrip() for line in shown.split("\n")]
    got = [line.rstrip() for line in printed.rstrip("\n").split("\n")]
    memo = {}

    def fit(i, j):
        if (i, j) in memo:
            return memo[(i, j)]
        if i == len(want):
            result = j == len(got)
        elif want[i] == "...":
            result = any(fit(i + 1, k) for k in range(j, len(got) + 1))
        else:
            result = j < len(got) and line_matches(want[i], got[j], tolerance) and fit(i + 1, j + 1)
        memo[(i, j)] = result
        return result

    return fit(0, 0)


def first_difference(shown, printed, tolerance):
    """The first shown line that no printed line after the last match fits."""
    want = [line.rstrip() for line in shown.split("\n")]
    got = [line.rstrip() for line in printed.rstrip("\n").split("\n")]
    j = 0
    for k, line in enumerate(want):
        if line == "...":
            continue
        later = k > 0 and want[k - 1] == "..."
        hit = next((m for m in range(j, len(got) if later else min(j + 1, len(got)))
                    if line_matches(line, got[m], tolerance)), None)
        if hit is None:
            return k + 1, line, got[j] if j < len(got) else "(no more lines)"
        j = hit + 1
    return None


def scratch(source, build):
    top = tempfile.mkdtemp(prefix="kivo-doc-")
    for folder in ("examples", "scripts"):
        shutil.copytree(os.path.join(source, folder), os.path.join(top, folder))
    os.makedirs(os.path.join(top, "build", "tools"))
    shutil.copy2(os.path.join(build, "kivo"), os.path.join(top, "build", "kivo"))
    shutil.copy2(os.path.join(build, "tools", "kivo-data"),
                 os.path.join(top, "build", "tools", "kivo-data"))
    subprocess.run(["scripts/run_sample.sh", "build"], cwd=top, check=True,
                   stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
    return top


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: doc_examples_test.py PAGE.md SOURCE_DIR BUILD_DIR")
    page, source, build = sys.argv[1:]
    cases = examples(page)
    if not cases:
        sys.exit(f"{page}: no example marked sh test")
    top = scratch(os.path.abspath(source), os.path.abspath(build))
    env = dict(os.environ)
    env["PATH"] = os.pathsep.join([os.path.join(top, "build"),
                                   os.path.join(top, "build", "tools"), env.get("PATH", "")])
    env["LC_ALL"] = "C"
    failures = 0
    for line, commands, status, expected, tolerance in cases:
        run = subprocess.run(["bash", "-o", "pipefail", "-c", commands], cwd=top, env=env,
                             stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, start_new_session=True, timeout=600)
        printed = run.stdout.decode("utf-8", "replace")
        where = f"{page}:{line}"
        if os.environ.get("KIVO_DOC_SHOW"):
            print(f"=== {where} (status {run.returncode})\n{printed}", end="")
        if run.returncode != status:
            failures += 1
            print(f"{where}: the example ended with status {run.returncode}, not {status}:\n"
                  f"{commands}\n--- it printed:\n{printed}")
            continue
        if expected is not None and not output_matches(expected, printed, tolerance):
            failures += 1
            difference = first_difference(expected, printed, tolerance)
            print(f"{where}: the example prints other output than the page shows:\n{commands}")
            if difference:
                print(f"first difference, line {difference[0]} of the output:\n"
                      f"  page:    {difference[1]}\n  printed: {difference[2]}")
            print(f"--- it printed:\n{printed}")
    if failures:
        print(f"{page}: {failures} of {len(cases)} examples failed (scratch folder kept: {top})")
        return 1
    shutil.rmtree(top)
    print(f"{page}: {len(cases)} examples ran as shown")
    return 0


if __name__ == "__main__":
    sys.exit(main())
