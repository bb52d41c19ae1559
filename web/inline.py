#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Makes the one self-contained page: the core's script (with its WebAssembly
inside) and the page's script inlined into the page's markup.
   inline.py PAGE.html CORE.js PAGE.js OUT.html"""
import os
import sys


def script(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    # Nothing in a script may end the element that holds it.
    return text.replace("</script", "<\\/script")


def main():
    page, core, js, out = sys.argv[1:5]
    with open(page, encoding="utf-8") as f:
        html = f.read()
    for marker, path in (("/*CORE*/", core), ("/*PAGE*/", js)):
        if html.count(marker) != 1:
            sys.exit(f"{page}: {marker} must appear once")
        html = html.replace(marker, script(path))
    tmp = out + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(html)
    os.replace(tmp, out)


if __name__ == "__main__":
    main()
