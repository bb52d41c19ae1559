#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""An SVG from miranekuto-render, opened in headless Chromium, gives its text
to a selection: a drag over the picture from its first cell to its last
character, and select-all, copy the text as drawn, row by row; every
character lies over its first cell; the document's title is the first line;
the text layer changes no pixel of the picture."""
import os
import subprocess
import sys
import tempfile

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.common.action_chains import ActionChains

RENDER = sys.argv[1]
LINES = ["Hello World 123", "ｱｲｳ & <b> = ﾒ test", "日本語 x", "zz"]
CASES = [["--scale", "2"], ["--cell", "8", "--scale", "3", "--char-color", "ff0000"], []]

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what, file=sys.stderr)


def start_browser(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for a in ["--headless=new", "--no-sandbox", "--disable-gpu", "--user-data-dir=" + profile,
              "--window-size=1400,900", "--force-device-scale-factor=1"]:
        options.add_argument(a)
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def drag(browser, x0, y0, x1, y1):
    actions = ActionBuilder(browser)
    pointer = actions.pointer_action
    pointer.move_to_location(x0, y0)
    pointer.pointer_down()
    pointer.move_to_location((x0 + x1) // 2, (y0 + y1) // 2)
    pointer.move_to_location(x1, y1)
    pointer.pointer_up()
    actions.perform()
    return browser.execute_script("return getSelection().toString()")


with tempfile.TemporaryDirectory() as tmp:
    text = os.path.join(tmp, "t.txt")
    with open(text, "wb") as f:
        f.write("\n".join(LINES).encode("cp932") + b"\n")
    browser = start_browser(os.path.join(tmp, "profile"))
    try:
        for n, args in enumerate(CASES):
            what = " ".join(args) or "defaults"
            kept, bare = os.path.join(tmp, f"{n}.svg"), os.path.join(tmp, f"{n}-bare.svg")
            subprocess.run([RENDER, "--encoding", "cp932", text, "-o", kept] + args, check=True)
            subprocess.run([RENDER, "--encoding", "cp932", text, "-o", bare, "--no-text"] + args, check=True)
            cell = 8 if "8" in args else 16
            browser.get("file://" + bare)
            bare_shot = browser.get_screenshot_as_png()
            browser.get("file://" + kept)
            check(browser.get_screenshot_as_png() == bare_shot, what + ": the text layer is invisible")
            check(browser.title == LINES[0], what + ": title " + repr(browser.title))
            # Where each character starts, in picture pixels, and where the
            # first and the last character are on the screen.
            starts, first, last = browser.execute_script("""
                const texts = [...document.querySelectorAll('text')];
                const onScreen = (t, i, along) => {
                    const e = t.getExtentOfChar(i), m = t.getScreenCTM();
                    const p = new DOMPoint(e.x + e.width * along, e.y + e.height / 2).matrixTransform(m);
                    return [Math.round(p.x), Math.round(p.y)];
                };
                const lastText = texts[texts.length - 1];
                return [texts.map(t => [...Array(t.getNumberOfChars()).keys()].map(i => t.getStartPositionOfChar(i).x)),
                        onScreen(texts[0], 0, 0.1), onScreen(lastText, lastText.getNumberOfChars() - 1, 0.9)];
            """)
            expected_starts = []
            for line in LINES:
                x, row = 0, []
                for ch in line:
                    row.append(x * cell)
                    x += len(ch.encode("cp932"))
                expected_starts.append(row)
            check(starts == expected_starts, what + ": characters over their cells " + repr(starts))
            dragged = drag(browser, first[0], first[1], last[0], last[1])
            check(dragged == "\n".join(LINES), what + ": a drag selects " + repr(dragged))
            browser.execute_script("getSelection().removeAllRanges()")
            ActionChains(browser).key_down(Keys.CONTROL).send_keys("a").key_up(Keys.CONTROL).perform()
            everything = browser.execute_script("return getSelection().toString()")
            check(everything == "\n".join(LINES), what + ": select-all gives " + repr(everything))
    finally:
        browser.quit()

if failures:
    sys.exit(1)
print("ok:", len(CASES), "pictures")
