#!/usr/bin/env python3
"""Checks that the reference lists the options that --help gives, command by command.

    help_options_test.py REFERENCE.md BUILD_DIR

The reference gives each command a heading `### `kivo`` or
`### `kivo-data vam show``, under which each option is in a bullet that starts
with it: "- `--from YEAR`, `--to YEAR`: ...". For kivo the options are the words starting
with - in the usage lines of `kivo --help` and in its option list; for each
subcommand that `kivo-data --help` lists, those of its usage lines in
`kivo-data SUBCOMMAND --help`.
"""

import re
import subprocess
import sys

OPTION = re.compile(r"(?<![\w-])(--?[a-z][a-z-]*)")
HEADING = re.compile(r"^### `(kivo(?:-data [a-z]+(?: [a-z]+)?)?)`\s*$")
BULLET_OPTION = re.compile(r"`(--?[a-z][a-z-]*)")


def reference_options(path):
    sections, current = {}, None
    with open(path, encoding="utf-8") as page:
        for line in page:
            heading = HEADING.match(line)
            if heading:
                current = heading.group(1)
                sections[current] = set()
            elif line.startswith("#"):
                current = None
            elif current:
                if line.startswith("- `-"):
                    # The options the bullet starts with, before its first ": ".
                    head = line.split(": ", 1)[0]
                    sections[current].update(BULLET_OPTION.findall(head))
    return sections


def help_text(*command):
    run = subprocess.run(list(command) + ["--help"], stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
    if run.returncode != 0:
        sys.exit(f"{' '.join(command)} --help ended with status {run.returncode}")
    return run.stdout.decode()


def usage_options(text):
    """The options of the usage lines: the first line and those indented under it."""
    options, lines = set(), text.split("\n")
    for k, line in enumerate(lines):
        if k == 0 or line.startswith("        "):
            options.update(OPTION.findall(line.split("kivo-data", 1)[-1]))
        else:
            break
    return options


def main():
    reference, build = sys.argv[1:3]
    sections = reference_options(reference)
    kivo, data = f"{build}/kivo", f"{build}/tools/kivo-data"
    wanted = {}

    text = help_text(kivo)
    options = set()
    for line in text.split("\n"):
        if line.startswith("Usage:") or line.startswith("       kivo"):
            options.update(OPTION.findall(line))
        elif re.match(r"^  --", line):
            options.add(OPTION.match(line.strip()).group(1))
    wanted["kivo"] = options

    for line in help_text(data).split("\n"):
        match = re.match(r"^  kivo-data ([a-z]+)( [a-z]+)?", line)
        if not match:
            continue
        words = [match.group(1)] + ([match.group(2).strip()] if match.group(2) else [])
        if match.group(2) and match.group(2).strip().isupper():
            words = words[:1]
        name = "kivo-data " + " ".join(words)
        wanted[name] = usage_options(help_text(data, *words))

    faults = []
    for name, options in sorted(wanted.items()):
        if name not in sections:
            faults.append(f"{reference}: no section ### `{name}` for a command that --help lists")
            continue
        for option in sorted(options - sections[name]):
            faults.append(f"{reference}: `{name}` lacks {option}, which its --help gives")
        for option in sorted(sections[name] - options):
            faults.append(f"{reference}: `{name}` lists {option}, which its --help does not give")
    for name in sorted(set(sections) - set(wanted)):
        faults.append(f"{reference}: section ### `{name}` names no command that --help lists")
    for fault in faults:
        print(fault)
    if faults:
        return 1
    print(f"{reference}: the options of {len(wanted)} commands agree with --help")
    return 0


if __name__ == "__main__":
    sys.exit(main())
