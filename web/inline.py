#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Makes the one self-contained page: the core's script (with its WebAssembly
inside) and the page's scripts, in order and in one scope, inlined into the
page's markup.
The page's icon (an .ico) goes in as a data address, so that no browser asks
the server for one.
   inline.py PAGE.html CORE.js ICON.ico OUT.html SCRIPT.js..."""
import base64
import os
import sys


def script(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    # Nothing in a script may end the element that holds it.
    return text.replace("</script", "<\\/script")


def main():
    page, core, icon, out, *scripts = sys.argv[1:]
    with open(icon, "rb") as f:
        icon_data = base64.b64encode(f.read()).decode()
    with open(page, encoding="utf-8") as f:
        html = f.read()
    own = "(() => {\n'use strict';\n" + "".join(script(p) for p in scripts) + "})();\n"
    for marker, text in (("/*ICON*/", icon_data), ("/*CORE*/", script(core)), ("/*PAGE*/", own)):
        if html.count(marker) != 1:
            sys.exit(f"{page}: {marker} must appear once")
        html = html.replace(marker, text)
    tmp = out + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(html)
    os.replace(tmp, out)


if __name__ == "__main__":
    main()
