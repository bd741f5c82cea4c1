#!/usr/bin/env python3
"""Checks that every link between the documentation pages lands: the file is
there and, for PAGE.md#anchor, a heading of PAGE.md has that anchor.

    doc_links_test.py PAGE.md...

Anchors are made from headings as the usual Markdown renderers make them:
lower case, punctuation other than - and _ dropped, blanks turned into -.
"""

import os
import re
import sys

LINK = re.compile(r"\]\(([^)\s]+)\)")


def anchors(path):
    found, fenced = set(), False
    with open(path, encoding="utf-8") as page:
        for line in page:
            if line.startswith("```"):
                fenced = not fenced
            elif not fenced and line.startswith("#"):
                title = line.lstrip("#").strip().lower()
                slug = re.sub(r"[^\w\- ]", "", title).replace(" ", "-")
                while slug in found:
                    slug += "-1"
                found.add(slug)
    return found


def main():
    faults = []
    for page in sys.argv[1:]:
        with open(page, encoding="utf-8") as text:
            body = re.sub(r"```.*?```", "", text.read(), flags=re.S)
        for target in LINK.findall(body):
            if re.match(r"[a-z]+://", target):
                continue
            name, _, anchor = target.partition("#")
            path = os.path.normpath(os.path.join(os.path.dirname(page), name)) if name else page
            if not os.path.exists(path):
                faults.append(f"{page}: the link {target} names {path}, which is not there")
            elif anchor and path.endswith(".md") and anchor not in anchors(path):
                faults.append(f"{page}: the link {target} names no heading of {path}")
    for fault in faults:
        print(fault)
    if not faults:
        print(f"every link of {len(sys.argv) - 1} pages lands")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
