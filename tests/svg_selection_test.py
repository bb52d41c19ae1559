#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""An SVG from miranekuto-render, opened in headless Chromium and Firefox,
gives its text to a selection: a drag over the picture from its first cell
to its last character, and select-all, copy the text as drawn, row by row,
runs of spaces, spaces at a row's ends, rows of spaces and empty rows
included; every character lies over its first cell; the document's title is
the first row that has text; the text layer changes no pixel of the picture.

Firefox is driven through web/tests/browsers.py (its WebDriver BiDi agent);
without that module the test runs in Chromium alone and says so."""
import os
import subprocess
import sys
import tempfile

RENDER = sys.argv[1]
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "web", "tests"))
try:
    import browsers
except ImportError:
    browsers = None

LINES = ["Hello World 123", "ｱｲｳ & <b> = ﾒ test", "", "first  line  with   spaces", "   ",
         "  lead and trail  ", "日本語 x", "zz"]
CASES = [["--scale", "2"], ["--cell", "8", "--scale", "3", "--char-color", "ff0000"], []]
# A text whose first rows hold no text: the title is the first that does.
UNTITLED = ["", "  ", "third"]
CTRL = "\ue009"

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what, file=sys.stderr)


class SeleniumChromium:
    """The few calls of browsers.Browser this test makes, for a machine
    without that module: Chromium through Selenium."""

    def __init__(self, profile):
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for a in ["--headless=new", "--no-sandbox", "--disable-gpu", "--user-data-dir=" + profile,
                  "--window-size=1400,900", "--force-device-scale-factor=1"]:
            options.add_argument(a)
        self.driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)

    def open(self, url):
        self.driver.get(url)

    def run(self, body):
        return self.driver.execute_script(body)

    def perform(self, actions):
        from selenium.webdriver.remote.command import Command
        self.driver.execute(Command.W3C_ACTIONS, {"actions": actions})
        self.driver.execute(Command.W3C_CLEAR_ACTIONS)

    def press(self, *keys):
        self.perform([{"type": "key", "id": "keyboard",
                       "actions": [{"type": "keyDown", "value": k} for k in keys]
                       + [{"type": "keyUp", "value": k} for k in reversed(keys)]}])

    def screenshot(self):
        return self.driver.get_screenshot_as_png()

    def close(self):
        self.driver.quit()


def drag(browser, x0, y0, x1, y1):
    move = lambda x, y: {"type": "pointerMove", "x": x, "y": y, "origin": "viewport", "duration": 0}
    browser.perform([{"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"}, "actions": [
        move(x0, y0), {"type": "pointerDown", "button": 0}, move((x0 + x1) // 2, (y0 + y1) // 2), move(x1, y1),
        {"type": "pointerUp", "button": 0}]}])
    return browser.run("return getSelection().toString()")


def select_all(browser):
    browser.run("getSelection().removeAllRanges()")
    browser.press(CTRL, "a")
    return browser.run("return getSelection().toString()")


def expected_starts(lines, cell):
    starts = []
    for line in lines:
        x, row = 0, []
        for ch in line:
            row.append(x * cell)
            x += len(ch.encode("cp932"))
        starts.append(row)
    return starts


def check_engine(engine, browser, tmp, text, untitled):
    for n, args in enumerate(CASES):
        what = engine + ": " + (" ".join(args) or "defaults")
        kept, bare = os.path.join(tmp, f"{n}.svg"), os.path.join(tmp, f"{n}-bare.svg")
        subprocess.run([RENDER, "--encoding", "cp932", text, "-o", kept] + args, check=True)
        subprocess.run([RENDER, "--encoding", "cp932", text, "-o", bare, "--no-text"] + args, check=True)
        cell = 8 if "8" in args else 16
        browser.open("file://" + bare)
        bare_shot = browser.screenshot()
        browser.open("file://" + kept)
        check(browser.screenshot() == bare_shot, what + ": the text layer is invisible")
        title = browser.run("return document.title")
        check(title == LINES[0], what + ": title " + repr(title))
        # Where each character starts, in picture pixels, and where the
        # first and the last character are on the screen.
        starts, first, last = browser.run("""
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
        check(starts == expected_starts(LINES, cell), what + ": characters over their cells " + repr(starts))
        dragged = drag(browser, first[0], first[1], last[0], last[1])
        check(dragged == "\n".join(LINES), what + ": a drag selects " + repr(dragged))
        everything = select_all(browser)
        check(everything == "\n".join(LINES), what + ": select-all gives " + repr(everything))
    browser.open("file://" + untitled)
    title = browser.run("return document.title")
    check(title == UNTITLED[2], engine + ": the title of a text whose first rows are blank: " + repr(title))
    everything = select_all(browser)
    check(everything == "\n".join(UNTITLED), engine + ": select-all of blank first rows gives " + repr(everything))


with tempfile.TemporaryDirectory() as tmp:
    text = os.path.join(tmp, "t.txt")
    with open(text, "wb") as f:
        f.write("\n".join(LINES).encode("cp932") + b"\n")
    untitled_text = os.path.join(tmp, "u.txt")
    with open(untitled_text, "wb") as f:
        f.write("\n".join(UNTITLED).encode("cp932") + b"\n")
    untitled = os.path.join(tmp, "u.svg")
    subprocess.run([RENDER, untitled_text, "-o", untitled], check=True)
    engines = ["chromium"]
    if browsers is None:
        print("web/tests/browsers.py is not here: Chromium alone")
    elif browsers.missing("firefox"):
        print("Firefox cannot run here (" + browsers.missing("firefox") + "): Chromium alone")
    else:
        engines.append("firefox")
    for engine in engines:
        browser = browsers.start(engine, 1400, 900) if browsers else SeleniumChromium(os.path.join(tmp, "profile"))
        try:
            check_engine(engine, browser, tmp, text, untitled)
        finally:
            browser.close()

if failures:
    sys.exit(1)
print("ok:", len(CASES) + 1, "pictures in", " and ".join(engines))
