#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The page opened from the disk in one engine (chromium, webkit or firefox,
through browsers.py): its picture, rows, pane, saves and messages against
miranekuto-render's, on a desktop and on a phone, and its figures printed.
One browser session (and one for the phone) serves every case.
   engines_test.py ENGINE PAGE.html MIRANEKUTO_RENDER"""

import base64
import faulthandler
import hashlib
import os
import random
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browsers  # noqa: E402

ENGINE = sys.argv[1] if len(sys.argv) > 1 else ""
PAGE = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else ""
RENDER = os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 else ""
# ctest's code for a test that could not run here.
SKIPPED = 77
CONVERT = "/usr/bin/convert"
MAX_BUILD_LINES = 401
ROW = 16
INITIAL = b"Useable words lists\nabcdefghijklmnopqrstuvwxyz\n0123456789\n&\xd2=\xc4\xbb\xb5\xbc\n"
HOOKS = "web/tests/HOOKS.md"
# Engines whose run waits for a fault of the page to be fixed, and the fault.
OFF_BY_DEFAULT = {}


def hard_lines(raw):
    """The text's hard lines as the command line reads them: a zero byte ends
    the text, LF, CR and CR LF end a line, a lead byte shields the byte after
    it, and a last empty line is no line."""
    raw = raw.split(b"\0")[0]
    lines, line, i = [], bytearray(), 0
    while i < len(raw):
        b = raw[i]
        if (0x81 <= b <= 0x9F or 0xE0 <= b <= 0xFC) and i + 1 < len(raw):
            line += raw[i:i + 2]
            i += 2
            continue
        if b in b"\r\n":
            i += 2 if raw[i:i + 2] == b"\r\n" else 1
            lines.append(bytes(line))
            line = bytearray()
            continue
        line.append(b)
        i += 1
    if line:
        lines.append(bytes(line))
    return lines


def joined_rows_mismatch(rows, text):
    """Where the rows, joined, are not the text: each hard line must be the
    concatenation of the next rows (the last one shown may be cut short).
    None when they are."""
    lines = hard_lines(text)
    at = 0
    for n, line in enumerate(lines):
        if at == len(rows):
            return None
        got = rows[at]
        at += 1
        while len(got) < len(line) and at < len(rows):
            got += rows[at]
            at += 1
        if got != line and not (at == len(rows) and line.startswith(got)):
            return f"hard line {n} {line!r} is shown as rows {got!r}"
    if at < len(rows):
        return f"rows past the text: {rows[at:]!r}"
    return None


def raw_rgb(png, crop=None):
    """(width, height, RGB bytes) of a PNG, cropped to (x, y, w, h) if given."""
    args = ["-crop", "%dx%d+%d+%d" % (crop[2], crop[3], crop[0], crop[1]), "+repage"] if crop else []
    ppm = subprocess.run([CONVERT, "png:-", *args, "-depth", "8", "ppm:-"], input=png, capture_output=True,
                         check=True).stdout
    # "P6 W H 255" and one whitespace byte, then the pixels (which may begin with any byte).
    fields, at = [], 0
    while len(fields) < 4:
        while ppm[at:at + 1].isspace():
            at += 1
        end = at
        while not ppm[end:end + 1].isspace():
            end += 1
        fields.append(ppm[at:end])
        at = end
    assert fields[0] == b"P6", fields
    return int(fields[1]), int(fields[2]), ppm[at + 1:]


def bmp_rgba(data):
    """(width, height, RGBA bytes top row first) of a 32-bit BMP as the program writes it."""
    assert data[:2] == b"BM", data[:2]
    offset = int.from_bytes(data[10:14], "little")
    width = int.from_bytes(data[18:22], "little", signed=True)
    height = int.from_bytes(data[22:26], "little", signed=True)
    stride = width * 4
    rows = [data[offset + y * stride: offset + (y + 1) * stride] for y in range(abs(height))]
    if height > 0:
        rows.reverse()
    out = bytearray()
    for row in rows:
        px = bytearray(row)
        px[0::4], px[2::4] = row[2::4], row[0::4]  # BGRX to RGBX
        px[3::4] = b"\xff" * width
        out += px
    return width, abs(height), bytes(out)


def text_of(pieces, rng, count):
    return b"".join(rng.choice(pieces) for _ in range(count))


# Texts that wrap, of every kind the pane holds.
WORDS = [b"a", b"word", b"wrapping", b"x" * 40, b"12,345", b"-", b"  ", b" ", b" ", b"\n"]
JAPANESE = ["ミラネクト", "漢字かな交じり文", "ｶﾀｶﾅ", "長" * 30, "、", "。", "「引用」", " "]
WRAPPING = [
    ("words", b"Useable words lists wrap at the pane's edge like any text " * 4 + b"\nend"),
    ("Japanese", ("ミラネクト文字の仲間たちが作りました。" * 6 + "\n漢字かな交じり文").encode("cp932")),
    ("control bytes", b"bell\x07 and\x01\x02\x03 escape\x1b" * 6 + b"\nnext\x1f"),
    ("tabs", b"col\tumn\t\tand\ttabs " * 8 + b"\n\tindented"),
    ("stand-ins", b"odd \x80\xa0\xfd\xfe\xff bytes " * 8 + b"\nend\xa0"),
    ("a lead byte before a line break", b"A\x81\nB"),
]


_desktop = []


def desktop_browser():
    """The one desktop session every case shares, started at first use."""
    if not _desktop:
        started = time.monotonic()
        browser = browsers.start(ENGINE, 1000, 600)
        _desktop.append(browser)
        if ENGINE == "chromium":  # as a user allows the copy
            browser.cdp("Browser.grantPermissions", origin="file://",
                        permissions=["clipboardReadWrite", "clipboardSanitizedWrite"])
        print(f"{ENGINE}: started in {time.monotonic() - started:.1f} s", file=sys.stderr)
    return _desktop[0]


def tearDownModule():
    for browser in _desktop:
        browser.close()


class EngineTest(unittest.TestCase):
    """The desktop page: one session for every case."""

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix=f"mira-{ENGINE}-test-")
        cls.browser = desktop_browser()
        started = time.monotonic()
        cls.open_page(cls.browser)
        print(f"{ENGINE}: showed the page in {time.monotonic() - started:.1f} s", file=sys.stderr)
        cls.initial = (cls.page_bytes_of(cls.browser, "miranekuto.linesFile()"), cls.canvas_of(cls.browser))

    @staticmethod
    def open_page(browser):
        browser.open("file://" + PAGE)
        browser.wait("return !!(window.miranekuto && window.miranekuto.ready)", limit=30, what="the page's start")

    # --- Reading the page ---------------------------------------------------

    @staticmethod
    def page_bytes_of(browser, expression):
        encoded = browser.run("""return Promise.resolve(%s).then((bytes) => {
              let s = '';
              for (let i = 0; i < bytes.length; i += 0x8000)
                s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
              return btoa(s);
            });""" % expression)
        return base64.b64decode(encoded)

    @classmethod
    def canvas_of(cls, browser):
        w, h = browser.run("const c = document.getElementById('picture'); return [c.width, c.height];")
        return w, h, cls.page_bytes_of(browser, "new Uint8Array(window.miranekuto.picture().buffer)")

    def page_bytes(self, expression):
        return self.page_bytes_of(self.browser, expression)

    def canvas(self):
        return self.canvas_of(self.browser)

    def js(self, body, *args):
        return self.browser.run(body, *args)

    def hook(self, name):
        """Fails with a clear message when the page lacks the hook."""
        if not self.js("return typeof window.miranekuto[arguments[0]] === 'function'", name):
            self.fail(f"the page has no miranekuto.{name}() ({HOOKS})")

    def rows(self):
        """The picture's rows as bytes."""
        data = self.page_bytes("miranekuto.linesFile()")
        return data.split(b"\r\n")[:-1]

    def message(self):
        return self.js("const b = document.getElementById('messageBox');"
                       "return b.open ? [document.getElementById('messageCaption').textContent,"
                       " document.getElementById('messageText').textContent] : null;")

    def close_message(self):
        self.js("const b = document.getElementById('messageBox'); if (b.open) b.close();")

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)
        return self.path(name)

    # --- Driving it ------------------------------------------------------------

    def load(self, raw):
        """The bytes into the pane as a loaded file gives them, then built."""
        self.js("miranekuto.loadTextBytes(Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0)));"
                "miranekuto.buildNow();", base64.b64encode(raw).decode())

    def setUp(self):
        self.started = time.monotonic()
        self.close_message()
        self.js("miranekuto.useCells(16); miranekuto.setColor(0, '#000000'); miranekuto.setColor(1, '#ffffff');")
        self.load(b"ABC")

    def tearDown(self):
        print(f"{ENGINE}: {self._testMethodName} took {time.monotonic() - self.started:.1f} s", file=sys.stderr)

    def render(self, args, out):
        """miranekuto-render over the page's lines, at the page's picture size and cell width."""
        lines = self.write("lines.txt", self.page_bytes("miranekuto.linesFile()"))
        w, h = self.js("const c = document.getElementById('picture'); return [c.width, c.height];")
        cell = self.js("return miranekuto.state.cellWidth")
        run = subprocess.run([RENDER, "--encoding", "cp932", "--size", f"{w}x{h}", "--cell", str(cell), *args,
                              "-o", self.path(out), lines], capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stderr)
        with open(self.path(out), "rb") as f:
            return f.read()

    def assert_picture_is_the_command_lines(self, args, label):
        cli = self.render(args, "cli.bmp")
        cw, ch, crgba = bmp_rgba(cli)
        # The canvas's digest first (the pixels cross the driver only when they differ).
        digest = self.js("""const c = document.getElementById('picture');
            if (!(window.crypto && crypto.subtle)) return null;
            return crypto.subtle.digest('SHA-256', miranekuto.picture()).then((d) =>
              [c.width, c.height, [...new Uint8Array(d)].map((b) => b.toString(16).padStart(2, '0')).join('')]);""")
        if digest == [cw, ch, hashlib.sha256(crgba).hexdigest()]:
            return cli
        w, h, rgba = self.canvas()
        self.assertEqual((w, h), (cw, ch), f"{label}: the picture's size")
        if rgba != crgba:
            first = next(i for i in range(len(rgba)) if rgba[i] != crgba[i]) // 4
            self.fail(f"{label}: the canvas differs from miranekuto-render's picture first at "
                      f"x {first % w}, y {first // w} (row {first // w // ROW}); rows {self.rows()[:12]!r}")
        return cli

    # --- The cases -----------------------------------------------------------

    def test_the_initial_picture_is_the_command_lines(self):
        lines, (w, h, rgba) = self.initial
        self.assertEqual(lines.split(b"\r\n")[:-1][:4], hard_lines(INITIAL), "the initial text's rows")
        path = self.write("initial.txt", lines)
        run = subprocess.run([RENDER, "--encoding", "cp932", "--size", f"{w}x{h}", "-o", self.path("i.bmp"), path],
                             capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stderr)
        with open(self.path("i.bmp"), "rb") as f:
            self.assertEqual(bmp_rgba(f.read()), (w, h, rgba), "the initial picture")

    def test_the_picture_is_the_command_lines_for_every_fill(self):
        char_tile = self.write("char.bmp", tile_bmp(5, 3, 1))
        back_tile = self.write("back.bmp", tile_bmp(7, 9, 2))
        text = "ミラネクト文字 is 漢字 and ｶﾀｶﾅ 12&=\nsecond line\n".encode("cp932")
        for label, script, args in [
            ("colours", "miranekuto.setColor(0, '#12ab5c'); miranekuto.setColor(1, '#fe0310');",
             ["--char-color", "12ab5c", "--back-color", "fe0310"]),
            ("character tile", "miranekuto.loadTile(0, tile(0))", ["--char-tile", char_tile]),
            ("background tile", "miranekuto.loadTile(1, tile(1))", ["--back-tile", back_tile]),
            ("both tiles, 8-pixel cells", "miranekuto.useCells(8); miranekuto.loadTile(0, tile(0));"
                                          "miranekuto.loadTile(1, tile(1));",
             ["--char-tile", char_tile, "--back-tile", back_tile]),
        ]:
            with self.subTest(label):
                self.setUp()
                self.load(text)
                self.js("const tiles = arguments[0].map((t) => Uint8Array.from(atob(t), (c) => c.charCodeAt(0)));"
                        "const tile = (i) => tiles[i];" + script + ";miranekuto.buildNow();",
                        [base64.b64encode(tile_bmp(5, 3, 1)).decode(), base64.b64encode(tile_bmp(7, 9, 2)).decode()])
                self.assertIsNone(self.message())
                self.assert_picture_is_the_command_lines(args, label)

    def test_typing_reaches_the_picture(self):
        self.load(b"")
        typed = "Hello World 0123 " + "wrapping words " * 8 + "\nミラネクト 漢字\nend"
        self.browser.type(typed, "pane")
        self.browser.wait("return miranekuto.lines.join('').includes('end')", what="the typed text in the picture")
        self.assertIsNone(joined_rows_mismatch(self.rows(), typed.encode("cp932")))
        self.assert_picture_is_the_command_lines([], "typed")

    def test_a_loaded_file_of_short_lines(self):
        data = "".join(f"line {i} ミラ\r\n" for i in range(60)).encode("cp932")
        builds = self.js("return miranekuto.state.builds")
        self.browser.set_file("textFile", self.write("short.txt", data))
        self.browser.wait("return miranekuto.state.builds !== arguments[0]", builds, what="the file's load")
        self.assertIsNone(self.message())
        self.assertEqual(self.rows(), hard_lines(data)[:len(self.rows())])
        self.assertGreater(len(self.rows()), 20)
        self.assert_picture_is_the_command_lines([], "loaded file")

    def test_the_rows_joined_are_the_text(self):
        cases = list(WRAPPING)
        rng = random.Random(28)
        for n in range(12):
            pieces = WORDS + [j.encode("cp932") for j in JAPANESE] + [b"\t", b"\x07", b"\x80", b"\xfd", b"\x1b"]
            cases.append((f"random {n}", text_of(pieces, rng, rng.randrange(10, 90))))
        for label, text in cases:
            with self.subTest(label):
                self.load(text)
                rows = self.rows()
                self.assertIsNone(joined_rows_mismatch(rows, text), f"{label}: rows {rows[:20]!r}")
                if not label.startswith("random"):
                    self.assert_picture_is_the_command_lines([], label)
        with self.subTest("a lead byte before a line break is one row, as in the command line"):
            self.load(b"A\x81\nB")
            self.assertEqual(self.rows(), [b"A\x81\nB"])

    def test_the_pane_shows_as_many_lines_as_the_picture_has_rows(self):
        for label, text in WRAPPING[:5]:
            with self.subTest(label):
                self.load(text)
                rows = [r for r in self.rows()]
                shown = self.pane_lines_on_screen()
                self.assertEqual(shown, len(rows), f"{label}: lines seen in the pane against the picture's rows "
                                 f"{rows!r}")

    def pane_geometry(self):
        """Where the pane draws its lines, in CSS pixels: the page's hook, or
        on a page without it whose pane is a text area, that area's content box."""
        if not self.js("return typeof miranekuto.paneGeometry === 'function'") and \
                self.js("return document.getElementById('pane').tagName") == "TEXTAREA":
            return self.js("""const p = document.getElementById('pane'), s = getComputedStyle(p);
                const r = p.getBoundingClientRect();
                const left = r.left + p.clientLeft + parseFloat(s.paddingLeft);
                const top = r.top + p.clientTop + parseFloat(s.paddingTop) - p.scrollTop;
                return {left, top, width: p.clientWidth - parseFloat(s.paddingLeft) - parseFloat(s.paddingRight),
                        height: p.clientHeight - parseFloat(s.paddingTop), lineHeight: parseFloat(s.lineHeight)};""")
        self.hook("paneGeometry")
        return self.js("return miranekuto.paneGeometry()")

    def pane_lines_on_screen(self):
        """The lines with ink in the pane, counted from a screenshot, from its
        first line to the first line without ink."""
        self.js("document.activeElement && document.activeElement.blur && document.activeElement.blur();")
        g = self.pane_geometry()
        ratio = self.js("return devicePixelRatio")
        crop = [round(g["left"] * ratio), round(g["top"] * ratio), int(g["width"] * ratio), int(g["height"] * ratio)]
        w, h, rgb = raw_rgb(self.browser.screenshot(), crop)
        background = rgb[:3]
        step = g["lineHeight"] * ratio
        count = 0
        while (count + 1) * step <= h:
            y0, y1 = round(count * step), round((count + 1) * step)
            band = rgb[y0 * w * 3: y1 * w * 3]
            if band == background * (len(band) // 3):
                break
            count += 1
        return count

    def test_saves_are_the_command_lines(self):
        tile_bytes = tile_bmp(4, 4, 3)
        tile = self.write("t.bmp", tile_bytes)
        for label, setup, args, none in [
            ("colours", "miranekuto.setColor(0, '#3050a0')", ["--char-color", "3050a0"], ""),
            ("tile", "miranekuto.loadTile(1, Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0)))",
             ["--back-tile", tile], ""),
            ("transparent background", "", ["--back-color", "none"], "b_none"),
        ]:
            with self.subTest(label):
                self.setUp()
                self.load("PNG & SVG ミラ\nsecond line".encode("cp932"))
                if setup:
                    self.js(setup + "; miranekuto.buildNow();", base64.b64encode(tile_bytes).decode())
                if none:
                    self.toggle(none)
                try:
                    bmp = self.page_bytes("miranekuto.encodePicture('bmp')")
                    # A BMP has no transparency.
                    self.assertEqual(bmp, self.render([] if none else args, "cli.bmp"), f"{label}: BMP")
                    png = self.page_bytes("miranekuto.encodePicture('png')")
                    self.assertEqual(page_test.png_pixels(png), page_test.png_pixels(self.render(args, "cli.png")),
                                     f"{label}: PNG")
                    svg = self.page_bytes("miranekuto.encodePicture('svg')").decode()
                    cli_svg = self.render(args, "cli.svg").decode()
                    self.assertEqual(page_test.without_embedded_pngs(svg), page_test.without_embedded_pngs(cli_svg),
                                     f"{label}: SVG")
                finally:
                    if none:
                        self.toggle(none)

    def toggle(self, item):
        """A menu item chosen with the pointer: its menu's title, then the item."""
        title = self.js("return document.getElementById(arguments[0]).closest('.menu, [role=menubar] > *')"
                        ".querySelector('button').id || null", item)
        if not title:
            self.js("const t = document.getElementById(arguments[0]).closest('.menu').querySelector('button');"
                    "t.id = t.id || 'menuTitle_' + arguments[0];", item)
            title = "menuTitle_" + item
        self.browser.click(title)
        self.browser.click(item)

    def test_messages_are_the_windows(self):
        with self.subTest("a bad tile"):
            self.js("miranekuto.loadTile(1, new TextEncoder().encode('this is no bitmap'))")
            self.assertEqual(self.message(), ["Miranekuto", "ビットマップイメージが不正です."])
            self.close_message()
        with self.subTest("a text over the pane's capacity"):
            self.load(b"kept")
            self.js("miranekuto.loadTextBytes(new Uint8Array(16 * 1024 * 1024 + 1).fill(65))")
            self.assertEqual(self.message(), ["Miranekuto", "文字列の大きさが メモ の制限を越えました."])
            self.close_message()
            self.js("miranekuto.buildNow()")
            self.assertEqual(self.rows(), [b"kept"])
        with self.subTest("the version box"):
            self.browser.click("About1")
            self.assertEqual(self.message(),
                             ["Miranekuto", "ミラネクト文字変換ツール　Ver 2.0　ミラネクト文字の仲間たちが作りました"])
            self.close_message()
        with self.subTest("a copy of the picture shows no message"):
            self.toggle("copyPicture")
            time.sleep(1)
            self.assertIsNone(self.message())

    def test_zz_no_console_error_and_no_request(self):
        # Last (by name): over everything the cases did.
        self.assertEqual(self.browser.console_errors(), [])
        page = "file://" + PAGE
        self.assertEqual([u for u in self.browser.requests() if u != page and not u.startswith(("data:", "blob:"))],
                         [])

    def test_figures(self):
        """Prints the load of 16 MiB of 80-byte lines and a keystroke after it
        (four lines less, so that the keys fit under the pane's limit)."""
        load = self.js("""
            const line = new TextEncoder().encode('x'.repeat(78) + '\\r\\n');
            const bytes = new Uint8Array(16 * 1024 * 1024 - 4 * 80);
            for (let i = 0; i < bytes.length; i += 80) bytes.set(line.subarray(0, Math.min(80, bytes.length - i)), i);
            const t = performance.now();
            miranekuto.loadTextBytes(bytes);
            const loaded = performance.now() - t;
            return new Promise((done) => requestAnimationFrame(() => done([loaded, performance.now() - t])));""")
        message = self.message()
        self.close_message()
        self.assertIsNone(message, "16 MiB loads")
        self.js("""window.__keys = [];
            document.addEventListener('keydown', (e) => {
              const at = performance.now(), builds = miranekuto.state.builds;
              const frame = () => {
                if (miranekuto.state.builds !== builds) window.__keys.push(performance.now() - at);
                else if (performance.now() - at < 2000) requestAnimationFrame(frame);
              };
              requestAnimationFrame(frame);
            }, true);""")
        self.browser.click("pane")
        self.browser.type("keys")
        keys = self.browser.wait("return window.__keys.length >= 4 && window.__keys", what="the keys' pictures")
        print(f"{ENGINE}: 16 MiB of 80-byte lines: loaded in {load[0]:.0f} ms (shown {load[1]:.0f} ms); "
              f"a keystroke to the frame with its picture: {', '.join(f'{k:.1f}' for k in keys)} ms",
              file=sys.stderr)
        self.assertLess(load[1], 30000, "a generous bound: 16 MiB loads within 30 s")


def tile_bmp(width, height, seed):
    return page_test.tile_bmp(width, height, seed)


class PhoneTest(unittest.TestCase):
    """The page on a 360 × 640 phone: Chromium's phone emulation at ratios 2
    and 3 with touch, WebKit's full-screen window at GDK_SCALE 2, Firefox's
    viewport at ratio 2."""

    RATIOS = {"chromium": [2, 3], "webkit": [2], "firefox": [2]}

    def test_a_phone_sees_every_cell_keeps_its_menu_bar_and_opens_menus_by_touch(self):
        for ratio in self.RATIOS[ENGINE]:
            with self.subTest(ratio=ratio):
                own = not browsers.PHONES_IN_SESSION[ENGINE]
                if own:
                    browser = browsers.start(ENGINE, 360, 640, phone_ratio=ratio)
                else:
                    browser = desktop_browser()
                    browser.emulate_phone(360, 640, ratio)
                try:
                    EngineTest.open_page(browser)
                    self.check_phone(browser, ratio)
                    self.assertEqual(browser.console_errors(), [], "no console error on the phone")
                finally:
                    if own:
                        browser.close()

    def check_phone(self, browser, ratio):
        page = EngineTest("run")
        page.browser, page.dir = browser, tempfile.mkdtemp(prefix="mira-phone-")
        self.assertEqual(browser.run("return [innerWidth, innerHeight, devicePixelRatio]"), [360, 640, ratio])
        forty = b"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabc!\n" + b"second line\n" * 60
        page.load(forty)
        with self.subTest("the last cell of a 40-cell row can be scrolled into view", ratio=ratio):
            self.assertEqual(page.rows()[0], forty[:40], "the 40-cell row is one row of the picture")
            self.scroll_to_the_last_cell(browser, ratio)
        with self.subTest("a tall text scrolled to its end leaves the menu bar in view", ratio=ratio):
            browser.click("pane")
            browser.press("\ue009", "\ue010")  # Control+End
            time.sleep(0.2)
            bar = browser.run("const r = document.getElementById('menubar').getBoundingClientRect();"
                              "return [r.top, r.bottom, scrollY];")
            self.assertTrue(bar[0] >= 0 and 0 < bar[1] <= 640, f"the menu bar at {bar}")
        with self.subTest("a tap opens a menu, also while another is open", ratio=ratio):
            titles = browser.run("""return [...document.querySelectorAll('#menubar [aria-haspopup]')].map((t, i) => {
                t.id = t.id || 'menuTitle' + i; return t.id; });""")
            # Each menu's first item: the menu the title controls, or the one beside it.
            first_items = browser.run("""return arguments[0].map((id) => {
                const t = document.getElementById(id);
                const menu = document.getElementById(t.getAttribute('aria-controls') || '')
                    || t.parentElement.querySelector('[role=menu]');
                return menu.querySelector('[role^=menuitem]').id; });""", titles)
            browser.tap(titles[0])
            self.assertTrue(self.shown(browser, first_items[0]), "a tap opens the first menu")
            browser.tap(titles[2])
            self.assertTrue(self.shown(browser, first_items[2]), "a tap on another title while one is open opens it")
            self.assertFalse(self.shown(browser, first_items[0]), "and closes the first")
            browser.tap(titles[2])

    def scroll_to_the_last_cell(self, browser, ratio):
        # The picture to its right end: a finger's swipes (Chromium's touch), or
        # where the engine's driver has no touch that scrolls, the wheel.
        box = browser.run("const r = document.getElementById('picture').parentElement.getBoundingClientRect();"
                          "return [r.left, r.top, r.width, r.height];")
        where = "return document.getElementById('picture').getBoundingClientRect().left"
        before = browser.run(where)
        for _ in range(3):
            browser.swipe(box[0] + box[2] - 20, box[1] + 40, box[0] + 20, box[1] + 40)
        time.sleep(0.3)
        if ENGINE != "chromium" and browser.run(where) == before:
            for _ in range(3):
                browser.wheel(box[0] + box[2] / 2, box[1] + 40, 400, 0)
            time.sleep(0.3)
        canvas = browser.run("const r = document.getElementById('picture').getBoundingClientRect();"
                             "return [r.left, r.top, r.width];")
        self.assertLessEqual(canvas[0] + 40 * ROW, 360, f"the 40th cell is in view after swiping (canvas at {canvas})")
        # The screenshot shows the picture's own pixels there, one to a CSS pixel.
        w, h, rgba = EngineTest.canvas_of(browser)
        shot_w, shot_h, rgb = raw_rgb(browser.screenshot())
        wrong = 0
        for y in range(ROW):
            for x in range(39 * ROW, 40 * ROW):
                sx, sy = int((canvas[0] + x + 0.5) * ratio), int((canvas[1] + y + 0.5) * ratio)
                inside = 0 <= sx < shot_w and 0 <= sy < shot_h
                wrong += not inside or rgb[(sy * shot_w + sx) * 3:(sy * shot_w + sx) * 3 + 3] != \
                    rgba[(y * w + x) * 4:(y * w + x) * 4 + 3]
        self.assertEqual(wrong, 0, "pixels of the 40th cell not shown as the picture's")

    @staticmethod
    def shown(browser, element_id):
        return browser.run("""const e = document.getElementById(arguments[0]);
            const r = e.getBoundingClientRect();
            return r.width > 0 && r.height > 0 && r.top >= 0 && r.bottom <= innerHeight
                && e.contains(document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2));""", element_id)


if __name__ == "__main__":
    if ENGINE not in browsers.ENGINES or not os.path.isfile(PAGE) or not os.access(RENDER, os.X_OK):
        sys.exit(__doc__)
    why = browsers.missing(ENGINE)
    if why:
        print(f"skipped: {why}")
        sys.exit(SKIPPED)
    if ENGINE in OFF_BY_DEFAULT and os.environ.get("MIRA_ENGINE_TESTS") != "1":
        print(f"skipped until the page is fixed (MIRA_ENGINE_TESTS=1 runs it): {OFF_BY_DEFAULT[ENGINE]}")
        sys.exit(SKIPPED)
    import page_test  # noqa: E402  (its picture readers and tiles)
    # Bounded: past the limit (or on ctest's TERM) it says where it was, ends
    # every browser and exits; unittest would take the exception for a case's.
    limit = int(os.environ.get("MIRA_ENGINE_TEST_LIMIT", "270"))

    def stop(signum, _):
        print(f"{ENGINE}: stopped ({'out of time' if signum == signal.SIGALRM else 'terminated'}) in:",
              file=sys.stderr)
        faulthandler.dump_traceback()
        browsers.kill_all()
        os._exit(1)
    signal.signal(signal.SIGALRM, stop)
    signal.signal(signal.SIGTERM, stop)
    signal.alarm(limit)
    started = time.monotonic()
    program = unittest.main(argv=[sys.argv[0], "-v", *sys.argv[4:]], exit=False)
    print(f"{ENGINE}: every case in {time.monotonic() - started:.1f} s", file=sys.stderr)
    sys.exit(0 if program.result.wasSuccessful() else 1)
