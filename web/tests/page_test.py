#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The page in a real browser (Debian's Chromium through Selenium and
chromium-driver), opened from the disk: its picture, saved files and messages
against miranekuto-render's.
   page_test.py PAGE.html MIRANEKUTO_RENDER"""

import base64
import json
import os
import random
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By

PAGE = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else ""
RENDER = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else ""


def start_browser(width, height, downloads=None, mobile=False, url=None, scale=1):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for arg in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                f"--window-size={width},{height}", f"--force-device-scale-factor={scale}", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync"):
        options.add_argument(arg)
    if mobile:
        options.add_experimental_option("mobileEmulation", {
            "deviceMetrics": {"width": width, "height": height, "pixelRatio": 2, "touch": True}})
    options.set_capability("goog:loggingPrefs", {"performance": "ALL", "browser": "ALL"})
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    if downloads:
        driver.execute_cdp_cmd("Page.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
    driver.get(url or "file://" + PAGE)
    for _ in range(200):
        if driver.execute_script("return window.miranekuto && window.miranekuto.ready"):
            break
        time.sleep(0.05)
    else:
        raise AssertionError("the page did not start: " + json.dumps(driver.get_log("browser")))
    return driver


def requested_urls(driver):
    """Every URL the browser asked for since the last call."""
    urls = []
    for entry in driver.get_log("performance"):
        message = json.loads(entry["message"])["message"]
        if message["method"] == "Network.requestWillBeSent":
            urls.append(message["params"]["request"]["url"])
    return urls


def bmp_pixels(data):
    """(width, height, rows of 0xRRGGBB) of a 32-bit BMP as the program writes it."""
    assert data[:2] == b"BM", data[:2]
    offset, = struct.unpack_from("<I", data, 10)
    width, height, _, bpp = struct.unpack_from("<iiHH", data, 18)
    assert bpp == 32, bpp
    rows = []
    for y in range(abs(height)):
        src = y if height < 0 else abs(height) - 1 - y
        row = data[offset + src * width * 4: offset + (src + 1) * width * 4]
        rows.append([int.from_bytes(row[i:i + 3], "little") for i in range(0, len(row), 4)])
    return width, abs(height), rows


def png_pixels(data):
    """(width, height, rows of 0xAARRGGBB) of a non-interlaced PNG of 8 bits a channel or a palette."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat, palette, alpha = 8, b"", [], b""
    while pos < len(data):
        length, kind = struct.unpack_from(">I4s", data, pos)
        body = data[pos + 8: pos + 8 + length]
        assert zlib.crc32(data[pos + 4: pos + 8 + length]) == struct.unpack_from(">I", data, pos + 8 + length)[0]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack_from(">IIBB", body)
        elif kind == b"PLTE":
            palette = [int.from_bytes(body[i:i + 3], "big") for i in range(0, len(body), 3)]
        elif kind == b"tRNS":
            alpha = body
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    channels = {3: 1, 2: 3, 6: 4}[colour]
    stride = (width * channels * depth + 7) // 8
    step = max(1, channels * depth // 8)
    rows = []
    previous = bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1: (y + 1) * (stride + 1)])
        for i in range(stride):  # the filters other encoders (the clipboard's) choose
            left = line[i - step] if i >= step else 0
            up, corner = previous[i], previous[i - step] if i >= step else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
        previous = line
        row = []
        for x in range(width):
            if colour == 3:
                bit = x * depth
                index = (line[bit // 8] >> (8 - depth - bit % 8)) & ((1 << depth) - 1)
                a = alpha[index] if index < len(alpha) else 255
                row.append(a << 24 | palette[index])
            else:
                p = line[x * channels: (x + 1) * channels]
                a = p[3] if channels == 4 else 255
                row.append(a << 24 | int.from_bytes(p[:3], "big"))
        rows.append(row)
    return width, height, rows


def without_embedded_pngs(svg):
    """The SVG's text with every embedded PNG replaced by its pixels."""
    parts = svg.split("data:image/png;base64,")
    out = [parts[0]]
    for part in parts[1:]:
        end = part.index('"')
        out.append(repr(png_pixels(base64.b64decode(part[:end]))) + part[end:])
    return "".join(out)


def tile_bmp(width, height, seed):
    """A 24-bit BMP tile of random colours."""
    rng = random.Random(seed)
    stride = (width * 3 + 3) & ~3
    pixels = b"".join(bytes(rng.randrange(256) for _ in range(width * 3)) + b"\0" * (stride - width * 3)
                      for _ in range(height))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 0, 0, 0, 0)
    return header + info + pixels


def png_description(data):
    """The text an iTXt Description chunk of a PNG keeps, or None."""
    pos = 8
    while pos < len(data):
        length, kind = struct.unpack_from(">I4s", data, pos)
        body = data[pos + 8: pos + 8 + length]
        if kind == b"iTXt" and body.startswith(b"Description\0"):
            return body[len(b"Description\0") + 4:].decode()
        pos += 12 + length
    return None


class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="mira-page-")
        cls.driver = start_browser(1000, 600, downloads=cls.dir)
        cls.urls = requested_urls(cls.driver)

    @classmethod
    def tearDownClass(cls):
        urls = cls.urls + requested_urls(cls.driver)
        cls.driver.quit()
        # Checked last, over everything the tests did.
        cls.network = [u for u in urls if not u.startswith(("file:", "data:", "blob:"))]

    def setUp(self):
        self.js("window.miranekuto.useCells(16); window.miranekuto.setColor(0, '#000000');"
                "window.miranekuto.setColor(1, '#ffffff');"
                "window.miranekuto.setText('ABC'); window.miranekuto.buildNow();")
        self.js("const b = document.getElementById('messageBox'); if (b.open) b.close();")

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)
        return self.path(name)

    def page_bytes(self, expression):
        """The bytes a promise or value of the page gives, through base64."""
        encoded = self.driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            Promise.resolve(%s).then((bytes) => {
              let s = '';
              for (let i = 0; i < bytes.length; i += 0x8000)
                s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
              done(btoa(s));
            }, (e) => done('error:' + e.message));""" % expression)
        self.assertFalse(encoded.startswith("error:"), encoded)
        return base64.b64decode(encoded)

    def canvas(self):
        w, h = self.js("const c = document.getElementById('picture'); return [c.width, c.height];")
        rgba = self.page_bytes("window.miranekuto.picture()")
        rows = [[int.from_bytes(rgba[(y * w + x) * 4:(y * w + x) * 4 + 3], "big") for x in range(w)]
                for y in range(h)]
        return w, h, rows

    def render(self, args, out):
        """miranekuto-render over the page's lines, at the page's picture size and cell width."""
        lines = self.write("lines.txt", self.page_bytes("window.miranekuto.linesFile()"))
        w, h = self.js("const c = document.getElementById('picture'); return [c.width, c.height];")
        cell = self.js("return window.miranekuto.state.cellWidth")
        cmd = [RENDER, "--encoding", "cp932", "--size", f"{w}x{h}", "--cell", str(cell), *args, "-o",
               self.path(out), lines]
        run = subprocess.run(cmd, capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stderr)
        with open(self.path(out), "rb") as f:
            return f.read()

    def assert_same_as_render(self, args, label):
        cli = self.render(args, "cli.bmp")
        self.assertEqual(self.canvas(), bmp_pixels(cli), f"{label}: the canvas is the picture")
        saved = self.page_bytes("window.miranekuto.encodePicture('bmp')")
        self.assertEqual(saved, cli, f"{label}: the saved BMP is the command line's")
        return cli

    def send_file(self, input_id, path):
        """Chooses a file in the page's file input and waits until the page has read it
        (it has built again, or shown a message)."""
        builds = self.js("return miranekuto.state.builds")
        self.driver.find_element(By.ID, input_id).send_keys(path)
        for _ in range(200):
            if self.message() or self.js("return miranekuto.state.builds") != builds:
                return
            time.sleep(0.025)
        self.fail(f"the page did not read {path}")

    def pick_color(self, item, value):
        """Chooses a colour as a user does: the menu item, then the colour picker's answer."""
        self.menu("文字の色" if item == "c_color" else "背景の色", item)
        self.js("document.getElementById('colorPicker').value = arguments[0];", value)
        self.driver.find_element(By.ID, "colorOk").click()

    def type_into_pane(self, text):
        pane = self.driver.find_element(By.ID, "pane")
        pane.click()
        pane.send_keys(text)

    def menu(self, top, item):
        self.driver.find_element(By.XPATH, f"//div[@class='menu']/button[text()='{top}']").click()
        self.driver.find_element(By.ID, item).click()

    def awaited_message(self):
        """The message box's caption and text, once it shows (after a failure that comes later)."""
        for _ in range(50):
            if self.message():
                break
            time.sleep(0.05)
        return self.message()

    def message(self):
        return self.js("const b = document.getElementById('messageBox');"
                       "return b.open ? [document.getElementById('messageCaption').textContent,"
                       " document.getElementById('messageText').textContent] : null;")

    def test_the_picture_is_the_command_lines_for_every_kind_of_input_and_fill(self):
        char_tile = self.write("char.bmp", tile_bmp(5, 3, 1))
        back_tile = self.write("back.bmp", tile_bmp(7, 9, 2))
        japanese = "ミラネクト文字 is 漢字 and ｶﾀｶﾅ 12&=".encode("cp932")
        odd = b"\x80\xa0\xfd\xfe\xff\x81 Ok\r\nnext\rline\n"
        cases = [
            ("initial text", "miranekuto.setText("
                             "'Useable words lists\\nabcdefghijklmnopqrstuvwxyz\\n0123456789\\n&ﾒ=ﾄｻｵｼ\\n')", []),
            ("colours", "", ["--char-color", "12ab5c", "--back-color", "fe0310"]),
            ("character tile", "", ["--char-tile", char_tile]),
            ("both tiles, 8-pixel cells", "miranekuto.useCells(8)", ["--char-tile", char_tile, "--back-tile", back_tile]),
            ("two-byte characters", "miranekuto.loadTextBytes(new Uint8Array(%s))" % list(japanese), []),
            ("odd bytes and every break", "miranekuto.loadTextBytes(new Uint8Array(%s))" % list(odd), []),
        ]
        for label, script, args in cases:
            with self.subTest(label):
                self.setUp()
                if script:
                    self.js(script)
                if "--char-color" in args:
                    self.pick_color("c_color", "#" + args[args.index("--char-color") + 1])
                    self.pick_color("b_color", "#" + args[args.index("--back-color") + 1])
                if "--char-tile" in args:
                    self.menu("文字の色", "c_bmp")
                    self.send_file("tileFile", char_tile)
                if "--back-tile" in args:
                    self.menu("背景の色", "b_bmp")
                    self.send_file("tileFile", back_tile)
                self.js("window.miranekuto.buildNow()")
                self.assertIsNone(self.message())
                self.assert_same_as_render(args, label)

    def test_typing_and_loading_rebuild_the_picture(self):
        self.js("miranekuto.setText(''); miranekuto.buildNow();")
        self.type_into_pane("Hello World 0123 ")
        self.type_into_pane("wrapping words " * 12)
        self.assertIn("Hello World", "".join(self.js("return window.miranekuto.lines")))
        self.assert_same_as_render([], "typed")
        text = self.write("loaded.txt", "ＵＴＦ－８ text: ミラネクト\nline 2\n".encode("utf-8"))
        self.send_file("textFile", text)
        self.assertEqual(self.js("return miranekuto.text()"), "ＵＴＦ－８ text: ミラネクト\nline 2\n")
        self.assert_same_as_render([], "loaded UTF-8")

    def test_png_and_svg_hold_the_same_pixels(self):
        tile_bytes = tile_bmp(4, 4, 3)
        tile = self.write("t.bmp", tile_bytes)
        for label, setup, args, none in [
            ("colours", "miranekuto.setColor(0, '#3050a0')", ["--char-color", "3050a0"], ""),
            ("tile", "miranekuto.loadTile(1, new Uint8Array(%s))" % list(tile_bytes), ["--back-tile", tile], ""),
            ("transparent background", "", ["--back-color", "none"], "b_none"),
            ("stencil", "", ["--char-color", "none"], "c_none"),
        ]:
            with self.subTest(label):
                self.setUp()
                self.js("miranekuto.setText('PNG & SVG ミラ\\nsecond line'); miranekuto.buildNow();")
                if setup:
                    self.js(setup)
                if none:
                    self.menu("背景の色" if none == "b_none" else "文字の色", none)
                try:
                    png = self.page_bytes("window.miranekuto.encodePicture('png')")
                    cli_png = self.render(args, "cli.png")
                    self.assertEqual(png_pixels(png), png_pixels(cli_png), label)
                    self.assertLessEqual(len(png), len(cli_png) * 1.1, f"{label}: within 10 % of the CLI's size")
                    svg = self.page_bytes("window.miranekuto.encodePicture('svg')").decode()
                    cli_svg = self.render(args, "cli.svg").decode()
                    self.assertEqual(without_embedded_pngs(svg), without_embedded_pngs(cli_svg), label)
                finally:
                    if none:
                        self.menu("背景の色" if none == "b_none" else "文字の色", none)

    def test_a_bad_tile_gives_the_message_and_changes_nothing(self):
        self.js("miranekuto.setColor(1, '#00ff00')")
        before = self.canvas()
        for label, data, message in [
            ("not a picture", b"this is no bitmap", "ビットマップイメージが不正です."),
            ("three bits a pixel", tile_bmp(8, 8, 4)[:28] + b"\x03" + tile_bmp(8, 8, 4)[29:], "ビットマップイメージが不正です."),
        ]:
            with self.subTest(label):
                self.menu("背景の色", "b_bmp")
                self.send_file("tileFile", self.write("bad.bmp", data))
                self.assertEqual(self.message(), ["Miranekuto", message])
                self.js("document.getElementById('messageBox').close()")
                self.assertEqual(self.js("return document.getElementById('b_bmp').getAttribute('aria-checked')"),
                                 "false")
                self.js("window.miranekuto.buildNow()")
                self.assertEqual(self.canvas(), before)

    def test_a_text_over_the_panes_capacity_gives_the_message_and_keeps_the_text(self):
        self.js("miranekuto.setText('kept'); miranekuto.buildNow();")
        before = self.canvas()
        big = self.write("big.txt", b"A" * (16 * 1024 * 1024 + 1))
        self.send_file("textFile", big)
        self.assertEqual(self.message(), ["Miranekuto", "文字列の大きさが メモ の制限を越えました."])
        self.assertEqual(self.js("return miranekuto.text()"), "kept")
        self.js("document.getElementById('messageBox').close(); miranekuto.buildNow();")
        self.assertEqual(self.canvas(), before)

    def test_the_save_command_writes_the_command_lines_bmp(self):
        self.js("miranekuto.setText('Saved 保存'); miranekuto.buildNow();")
        target = self.path("miranekuto.bmp")
        if os.path.exists(target):
            os.remove(target)
        self.menu("ファイル", "N2")
        for _ in range(100):
            if os.path.exists(target):
                break
            time.sleep(0.05)
        with open(target, "rb") as f:
            self.assertEqual(f.read(), self.render([], "cli.bmp"))

    def test_the_special_symbols_and_the_version_box(self):
        self.js("miranekuto.setText('x')")
        self.menu("特殊文字", "List1")
        self.menu("特殊文字", "N12")
        self.assertEqual(self.js("return miranekuto.text()"),
                         "x\nSpecial words list:&,ﾒ,=,ﾄ,ｻ,ｵ,ｼ\nﾒ")
        self.assert_same_as_render([], "symbols")
        self.driver.find_element(By.ID, "About1").click()
        self.assertEqual(self.message(),
                         ["Miranekuto", "ミラネクト文字変換ツール　Ver 2.0　ミラネクト文字の仲間たちが作りました"])

    def test_live_rebuild_can_be_switched_off(self):
        self.menu("構築のタイミング", "N8")
        try:
            before = self.canvas()
            self.type_into_pane("ZZZ")
            self.assertEqual(self.canvas(), before, "no build while live rebuild is off")
            self.driver.find_element(By.ID, "N5").click()
            self.assertNotEqual(self.canvas(), before)
        finally:
            self.menu("構築のタイミング", "N8")

    def test_the_rows_are_the_panes_own_display_lines(self):
        """For random texts of words, Japanese, control bytes, tabs and stand-ins: the pane's display
        lines, joined, are the text; each fits the pane but for spaces at its end or one character too
        wide; the picture's rows are those lines; and the pane draws them, one a line (counted on a
        screenshot)."""
        rng = random.Random(19)
        words = [w.encode("cp932") for w in ["a", "word", "ミラネクト", "漢字かな交じり文", "ｶﾀｶﾅ", "x" * 40, "長" * 30,
                                             "  ", "12,345", "-", "「括弧」。", "(paren)", "tab\there", "髙"]]
        words += [b"\x01\x1f", b"\x80\xa0\xfd", b"\x81"]
        for round_ in range(12):
            pieces = []
            for _ in range(rng.randrange(5, 60)):
                pieces.append(rng.choice(words))
                pieces.append(rng.choice([b" ", b" ", b"", b"  ", b"\n"]))
            data = b"".join(pieces)
            with self.subTest(round=round_):
                self.js("miranekuto.loadTextBytes(new Uint8Array(arguments[0]))", list(data))
                text, lines, geometry, built = self.js(
                    "return [miranekuto.text(), miranekuto.paneLines(100000), miranekuto.paneGeometry(),"
                    " miranekuto.lines]")
                halves = geometry["first"]["width"] // 8
                # A byte stand-in is one byte; a second form's stand-in, its pair of two.
                width = lambda s: sum(1 if 0xF780 <= ord(c) <= 0xF87F else 2 if 0xF400 <= ord(c) < 0xF780
                                      else len(c.encode("cp932")) for c in s)
                rest = iter(lines)
                for hard in text.split("\n"):
                    joined = next(rest)
                    while len(joined) < len(hard):
                        line = next(rest)
                        self.assertNotEqual(line, "")
                        joined += line
                    self.assertEqual(joined, hard)
                self.assertIsNone(next(rest, None), "no line after the text's")
                for line in lines:
                    self.assertTrue(width(line.rstrip(" \u3000")) <= halves or len(line) == 1, (line, halves))
                shown = lines[:-1] if text.endswith("\n") or text == "" else lines
                self.assertEqual(built, shown[:len(built)], "the picture's rows are the pane's lines")
                self.assertEqual(len(built), min(len(shown), -(-self.js("return miranekuto.picture().length")
                                                               // (4 * 16 * self.js("return document.getElementById('picture').width")))))
                self.assertEqual(self.inked_pane_rows(geometry, len(lines)),
                                 [line.strip(" \t\u3000") != "" for line in lines][:len(self.inked_pane_rows(geometry, len(lines)))])

    def inked_pane_rows(self, geometry, count):
        """For each line the pane shows on the screen, whether anything is drawn in it."""
        self.js("document.activeElement.blur()")  # no caret
        time.sleep(0.1)
        ratio = self.js("return devicePixelRatio")
        w, h, rows = png_pixels(self.driver.get_screenshot_as_png())
        first, step = geometry["first"], geometry["lineHeight"]
        out = []
        for k in range(count):
            top = first["top"] + k * step
            if (top + step) * ratio > h:
                break
            ys = range(int(top * ratio) + 1, int((top + step) * ratio) - 1)
            xs = range(int(first["left"] * ratio), int((first["left"] + first["width"]) * ratio))
            out.append(any(rows[y][x] & 0xFFFFFF != 0xFFFFFF for y in ys for x in xs))
        return out

    def test_a_dropped_file_loads_as_the_load_command_loads_it(self):
        data = "落とした file\r\nsecond".encode("cp932")
        self.js("""
            const file = new File([new Uint8Array(arguments[0])], 'dropped.txt');
            const transfer = new DataTransfer();
            transfer.items.add(file);
            document.getElementById('pane').dispatchEvent(
                new DragEvent('drop', {bubbles: true, cancelable: true, dataTransfer: transfer}));""", list(data))
        for _ in range(50):
            if self.js("return miranekuto.text()").startswith("落とした"):
                break
            time.sleep(0.05)
        self.assertEqual(self.js("return miranekuto.text()"), "落とした file\nsecond")
        self.assert_same_as_render([], "dropped")

    def test_a_lead_byte_before_a_line_break_keeps_the_break_in_its_line(self):
        """As the command line and the window read it: the lead byte takes the LF with it."""
        for label, data, rows in [
            ("LF", b"A\x81\nB", [b"A\x81\nB"]),
            ("CR LF", b"A\x81\r\nB", [b"A\x81\r", b"B"]),
            ("CR", b"x\xe0\ry\nz", [b"x\xe0\ry", b"z"]),
        ]:
            with self.subTest(label):
                self.js("miranekuto.loadTextBytes(new Uint8Array(arguments[0]))", list(data))
                self.assertEqual(self.page_bytes("window.miranekuto.linesFile()"),
                                 b"".join(r + b"\r\n" for r in rows))
                # The command line's picture of the file itself.
                w, h = self.js("const c = document.getElementById('picture'); return [c.width, c.height];")
                out = self.path("lead.bmp")
                run = subprocess.run([RENDER, "--encoding", "cp932", "--size", f"{w}x{h}", "-o", out,
                                      self.write("lead.txt", data)], capture_output=True, text=True)
                self.assertEqual(run.returncode, 0, run.stderr)
                with open(out, "rb") as f:
                    self.assertEqual(self.canvas(), bmp_pixels(f.read()), label)

    def test_the_kept_text_has_the_command_lines_last_line(self):
        """A text ending in a line break keeps no empty row more in a PNG or an SVG than the command line's."""
        for text in ["ABC\n", "two\nlines\n\n", "no break"]:
            with self.subTest(text=text):
                self.js("miranekuto.setText(arguments[0]); miranekuto.buildNow();", text)
                w, h = self.js("const c = document.getElementById('picture'); return [c.width, c.height];")
                source = self.write("kept.txt", text.encode())
                for fmt in ("png", "svg"):
                    out = self.path("kept." + fmt)
                    run = subprocess.run([RENDER, "--size", f"{w}x{h}", "-o", out, source], capture_output=True,
                                         text=True)
                    self.assertEqual(run.returncode, 0, run.stderr)
                    with open(out, "rb") as f:
                        cli = f.read()
                    page = self.page_bytes("window.miranekuto.encodePicture('%s')" % fmt)
                    if fmt == "png":
                        self.assertEqual(png_description(page), png_description(cli))
                    else:
                        desc = lambda svg: svg.decode().split("<desc>")[1].split("</desc>")[0]
                        self.assertEqual(desc(page), desc(cli))

    def test_the_focus_is_back_in_the_pane_after_every_command(self):
        for label, steps in [
            ("build", [("N5",)]),
            ("cell width", [("文字のサイズ", "w_8"), ("文字のサイズ", "w_16")]),
            ("a symbol", [("特殊文字", "N12")]),
            ("the list", [("特殊文字", "List1")]),
            ("live rebuild", [("構築のタイミング", "N8"), ("構築のタイミング", "N8")]),
            ("transparent", [("背景の色", "b_none"), ("背景の色", "b_none")]),
            ("a colour, confirmed", [("文字の色", "c_color"), ("colorOk",)]),
            ("a colour, cancelled", [("背景の色", "b_color"), ("colorCancel",)]),
            ("the version box", [("About1",), ("messageOk",)]),
        ]:
            with self.subTest(label):
                for step in steps:
                    if len(step) == 2:
                        self.menu(*step)
                    else:
                        self.driver.find_element(By.ID, step[0]).click()
                self.assertEqual(self.js("return document.activeElement.id"), "pane")
                before = self.js("return miranekuto.text()")
                ActionChains(self.driver).send_keys("k").perform()
                after = self.js("return miranekuto.text()")
                self.assertEqual((len(after), after.count("k")), (len(before) + 1, before.count("k") + 1),
                                 "typing goes in")

    def test_a_confirmed_colour_is_the_fill_and_the_dialog_opens_with_the_last_one(self):
        tile = self.write("c.bmp", tile_bmp(3, 3, 5))
        self.pick_color("c_color", "#12ab5c")
        self.menu("文字の色", "c_bmp")
        self.send_file("tileFile", tile)
        # The colour again, unchanged: the characters go back from the tile to it.
        self.menu("文字の色", "c_color")
        self.assertEqual(self.js("return document.getElementById('colorPicker').value"), "#12ab5c")
        self.driver.find_element(By.ID, "colorOk").click()
        self.assertEqual(self.js("return document.getElementById('c_color').getAttribute('aria-checked')"), "true")
        self.assert_same_as_render(["--char-color", "12ab5c"], "back to the colour")
        # The other side's dialog opens with the colour last confirmed, as the window's one dialog does.
        self.menu("背景の色", "b_color")
        self.assertEqual(self.js("return document.getElementById('colorPicker').value"), "#12ab5c")
        self.driver.find_element(By.ID, "colorCancel").click()
        self.assert_same_as_render(["--char-color", "12ab5c"], "a cancelled dialog changes nothing")

    def test_browser_failures_give_the_windows_messages(self):
        self.js("""const file = new File(['x'], 'gone.txt');
            file.arrayBuffer = () => Promise.reject(new DOMException('A requested file could not be read', 'NotReadableError'));
            const transfer = new DataTransfer();
            transfer.items.add(file);
            Object.defineProperty(transfer, 'files', { value: [file] });
            document.getElementById('paneBox').dispatchEvent(
                new DragEvent('drop', {bubbles: true, cancelable: true, dataTransfer: transfer}));""")
        self.assertEqual(self.awaited_message(), ["Miranekuto", "ファイル gone.txt は開けません."])
        self.js("document.getElementById('messageBox').close()")
        self.js("navigator.clipboard.write = () => Promise.reject(new DOMException('Write permission denied.', 'NotAllowedError'));")
        self.menu("ファイル", "copyPicture")
        self.assertEqual(self.awaited_message(), ["Miranekuto", "クリップボードを開けません."])
        self.js("delete navigator.clipboard.write")

    def test_the_version_box_has_no_icon_and_an_error_box_has(self):
        self.driver.find_element(By.ID, "About1").click()
        self.assertFalse(self.driver.find_element(By.ID, "messageIcon").is_displayed())
        self.js("document.getElementById('messageBox').close()")
        self.js("miranekuto.loadTile(1, new TextEncoder().encode('no bitmap'))")
        self.assertTrue(self.driver.find_element(By.ID, "messageIcon").is_displayed())

    def test_the_page_carries_its_icon(self):
        """No browser asks a server for favicon.ico: the icon is inside the page."""
        href = self.js("const l = document.querySelector('link[rel=icon]'); return l && l.href")
        self.assertTrue(href and href.startswith("data:image/"), href)

    def test_the_copy_starts_inside_the_click(self):
        """WebKit lets the clipboard be written only from inside the click: the write starts there,
        with the picture to come as a promise."""
        self.js("""window.__copy = null;
            navigator.clipboard.write = (items) => {
              window.__copy = { inClick: !!window.__inClick, promised: items[0] && items[0].types.includes('image/png') };
              return Promise.resolve();
            };
            const item = document.getElementById('copyPicture');
            item.addEventListener('click', () => { window.__inClick = true; }, { capture: true });
            window.__inClick = false;""")
        self.js("const item = document.getElementById('copyPicture'); item.click(); window.__inClick = false;")
        # Whatever ran inside the click set it; a write after an await comes too late.
        copy = self.js("const c = window.__copy; delete navigator.clipboard.write; return c;")
        self.assertIsNotNone(copy, "the clipboard's write started inside the click")
        self.assertTrue(copy["inClick"])

    def test_an_input_methods_composition_is_shown_but_not_built_until_committed(self):
        self.js("miranekuto.setText('AB'); miranekuto.buildNow();")
        pane = self.driver.find_element(By.ID, "pane")
        pane.click()
        ActionChains(self.driver).send_keys("\ue010").perform()  # End
        builds = self.js("return miranekuto.state.builds")
        self.driver.execute_cdp_cmd("Input.imeSetComposition", {"text": "みら", "selectionStart": 2, "selectionEnd": 2})
        self.assertEqual(self.js("return miranekuto.text()"), "AB")
        self.assertEqual(self.js("return miranekuto.state.builds"), builds, "no build while composing")
        self.driver.execute_cdp_cmd("Input.insertText", {"text": "ミラ"})
        self.assertEqual(self.js("return miranekuto.text()"), "ABミラ")
        self.assertEqual(self.js("return miranekuto.lines"), ["ABミラ"])

    def test_typed_and_pasted_text_without_a_form_becomes_a_question_mark(self):
        self.js("miranekuto.setText(''); miranekuto.buildNow();")
        self.type_into_pane("a€b")
        self.js("""const t = new DataTransfer(); t.setData('text/plain', 'x😀y\\uf781\\r\\nz');
            document.getElementById('pane').dispatchEvent(new ClipboardEvent('paste', {clipboardData: t, bubbles: true, cancelable: true}));""")
        self.assertEqual(self.js("return miranekuto.text()"), "a?bx?y?\nz")
        self.assert_same_as_render([], "question marks")

    def test_editing_keys_work_as_in_a_text_field(self):
        self.js("miranekuto.setText(''); miranekuto.buildNow();")
        keys = ActionChains(self.driver)
        self.type_into_pane("one two three")
        keys.key_down("\ue009").send_keys("\ue012").key_up("\ue009").perform()  # Ctrl+Left: before "three"
        ActionChains(self.driver).key_down("\ue008").key_down("\ue009").send_keys("\ue012").key_up("\ue009") \
            .key_up("\ue008").perform()  # Shift+Ctrl+Left selects "two "
        ActionChains(self.driver).send_keys("2 ").perform()
        self.assertEqual(self.js("return miranekuto.text()"), "one 2 three")
        ActionChains(self.driver).key_down("\ue009").send_keys("z").key_up("\ue009").perform()  # undo the typing
        self.assertEqual(self.js("return miranekuto.text()"), "one two three")
        ActionChains(self.driver).key_down("\ue009").send_keys("y").key_up("\ue009").perform()
        self.assertEqual(self.js("return miranekuto.text()"), "one 2 three")
        ActionChains(self.driver).send_keys("\ue011").send_keys("\ue007").send_keys("\ue004").send_keys("\ue003") \
            .perform()  # Home, Enter, Tab, Backspace
        self.assertEqual(self.js("return miranekuto.text()"), "\none 2 three")
        ActionChains(self.driver).send_keys("\ue017").perform()  # Delete
        self.assertEqual(self.js("return miranekuto.text()"), "\nne 2 three")
        ActionChains(self.driver).key_down("\ue009").send_keys("a").key_up("\ue009").send_keys("X").perform()
        self.assertEqual(self.js("return miranekuto.text()"), "X")
        self.assert_same_as_render([], "edited")

    def test_a_dropped_text_goes_into_the_pane(self):
        self.js("miranekuto.setText('ab'); miranekuto.buildNow();")
        self.js("""const t = new DataTransfer(); t.setData('text/plain', 'ドロップ');
            const g = miranekuto.paneGeometry();
            document.getElementById('paneBox').dispatchEvent(new DragEvent('drop',
              {bubbles: true, cancelable: true, dataTransfer: t, clientX: g.left + 8.5, clientY: g.top + 5}));""")
        self.assertEqual(self.js("return miranekuto.text()"), "aドロップb")

    def test_a_paste_past_the_limit_gets_the_message_and_changes_nothing(self):
        self.js("miranekuto.setText('kept'); miranekuto.buildNow();")
        self.js("""const t = new DataTransfer(); t.setData('text/plain', 'x'.repeat(16 * 1024 * 1024));
            document.getElementById('pane').dispatchEvent(new ClipboardEvent('paste', {clipboardData: t, bubbles: true, cancelable: true}));""")
        self.assertEqual(self.message(), ["Miranekuto", "文字列の大きさが メモ の制限を越えました."])
        self.assertEqual(self.js("return miranekuto.text()"), "kept")

    def test_one_click_opens_a_menu_also_while_another_is_open(self):
        titles = self.driver.find_elements(By.CSS_SELECTOR, "#menubar [aria-haspopup]")
        expanded = lambda: [t.get_attribute("aria-expanded") for t in titles[:3]]
        ActionChains(self.driver).click(titles[0]).perform()
        self.assertEqual(expanded(), ["true", "false", "false"])
        # The pointer passes over the next title on its way (which opens it) and clicks it.
        ActionChains(self.driver).move_to_element(titles[1]).click().perform()
        self.assertEqual(expanded(), ["false", "true", "false"])
        self.assertTrue(self.driver.find_element(By.ID, "w_8").is_displayed())
        ActionChains(self.driver).click(titles[1]).perform()
        self.assertEqual(expanded(), ["false", "false", "false"], "a click on the open menu's title closes it")

    def test_the_copied_picture_is_the_png(self):
        for label, copy in [("file menu", lambda: self.menu("ファイル", "copyPicture")),
                            ("the picture's own menu", self.copy_from_the_pictures_menu)]:
            with self.subTest(label):
                self.check_copy(copy)

    def copy_from_the_pictures_menu(self):
        ActionChains(self.driver).context_click(self.driver.find_element(By.ID, "picture")).perform()
        self.driver.find_element(By.ID, "pictureCopy").click()

    def check_copy(self, copy):
        self.driver.execute_cdp_cmd("Browser.grantPermissions", {
            "origin": "file://", "permissions": ["clipboardReadWrite", "clipboardSanitizedWrite"]})
        self.js("miranekuto.setText('Copy コピー'); miranekuto.buildNow();")
        self.driver.execute_async_script("navigator.clipboard.writeText('').then(arguments[0])")
        copy()
        # The copy ends after the click; wait until the clipboard holds the picture.
        copied = self.page_bytes("""(async () => {
            for (let i = 0; i < 100; ++i) {
              const items = await navigator.clipboard.read();
              if (items.length && items[0].types.includes('image/png'))
                return new Uint8Array(await (await items[0].getType('image/png')).arrayBuffer());
              await new Promise((r) => setTimeout(r, 50));
            }
            throw new Error('nothing was copied');
          })()""")
        self.assertEqual(png_pixels(copied), png_pixels(self.render([], "cli.png")))



class StaticServerTest(unittest.TestCase):
    def test_the_page_works_from_a_plain_static_server_asking_only_for_its_app_files(self):
        server = subprocess.Popen([sys.executable, "-u", "-m", "http.server", "0", "--bind", "127.0.0.1",
                                   "--directory", os.path.dirname(PAGE)], stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, text=True)
        try:
            port = int(server.stdout.readline().split(" port ")[1].split()[0])
            url = f"http://127.0.0.1:{port}/{os.path.basename(PAGE)}"
            driver = start_browser(1000, 600, url=url)
            try:
                self.assertGreater(driver.execute_script("return document.getElementById('picture').width"), 0)
                self.assertEqual(driver.execute_script("return window.miranekuto.lines[0]"), "Useable words lists")
                # Served, it asks for what installs it (no favicon.ico: its icon is inside).
                base = url.rsplit("/", 1)[0] + "/"
                own = {base + name for name in ("manifest.webmanifest", "service-worker.js", "icon-192.png",
                                                "icon-512.png")}
                others = [u for u in requested_urls(driver) if u != url and not u.startswith("data:")]
                self.assertEqual([u for u in others if u not in own], [])
                self.assertIn(base + "manifest.webmanifest", others)
            finally:
                driver.quit()
        finally:
            server.terminate()
            server.wait()


class TallPageTest(unittest.TestCase):
    def test_at_most_401_lines_are_drawn(self):
        driver = start_browser(640, 600)
        try:
            test = PageTest("run")
            test.driver, test.dir = driver, tempfile.mkdtemp(prefix="mira-page-")
            # A page taller than any screen, so that the picture holds more than 401 rows.
            driver.execute_script("document.body.style.height = '7000px';"
                                  "miranekuto.setText(Array.from({length: 450}, (_, i) => 'L' + i).join('\\n')); miranekuto.buildNow();")
            lines = driver.execute_script("return window.miranekuto.lines")
            self.assertEqual(len(lines), 401)
            self.assertEqual(lines[-1], "L400")
            self.assertGreater(driver.execute_script("return document.getElementById('picture').height"), 401 * 16)
            test.assert_same_as_render([], "401 lines")
        finally:
            driver.quit()


class DevicePixelRatioTest(unittest.TestCase):
    """The picture is shown without smoothing at any device pixel ratio: on the
    screen, the canvas holds no colour that the picture does not."""

    def test_the_picture_is_shown_without_smoothing(self):
        for scale, mobile in [(1.5, False), (2, True), (3, True)]:
            with self.subTest(scale=scale):
                driver = start_browser(360, 640, mobile=mobile) if mobile else start_browser(1000, 600, scale=scale)
                try:
                    if mobile:
                        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
                            "width": 360, "height": 640, "deviceScaleFactor": scale, "mobile": True})
                    driver.execute_script("miranekuto.setColor(0, '#204080'); miranekuto.setColor(1, '#f0e0d0');")
                    ratio = driver.execute_script("return devicePixelRatio")
                    self.assertEqual(ratio, scale)
                    # The part of the picture its area shows.
                    rect = driver.execute_script(
                        "const r = document.getElementById('picture').getBoundingClientRect();"
                        "const a = document.getElementById('area').getBoundingClientRect();"
                        "return [Math.max(r.left, a.left), Math.max(r.top, a.top), Math.min(r.right, a.right),"
                        " Math.min(r.bottom, a.bottom)];")
                    width, height, rows = png_pixels(driver.get_screenshot_as_png())
                    x0, y0 = int(rect[0] * ratio) + 1, int(rect[1] * ratio) + 1
                    x1, y1 = min(width, int(rect[2] * ratio) - 1), min(height, int(rect[3] * ratio) - 1)
                    colours = {rows[y][x] & 0xFFFFFF for y in range(y0, y1) for x in range(x0, x1)}
                    self.assertEqual(colours, {0x204080, 0xF0E0D0})
                finally:
                    driver.quit()


class PhoneTest(unittest.TestCase):
    def test_every_command_is_reachable_by_touch_with_the_picture_above_the_pane(self):
        driver = start_browser(360, 640, mobile=True)
        try:
            picture = driver.find_element(By.ID, "picture").rect
            pane = driver.find_element(By.ID, "pane").rect
            self.assertLessEqual(picture["y"] + picture["height"], pane["y"] + 1, "the picture above the pane")
            self.assertGreater(picture["width"], 300)
            menus = driver.find_elements(By.CSS_SELECTOR, ".menu > button")
            for top in menus:
                top.click()
                for item in top.find_elements(By.XPATH, "../div[@class='items']/button"):
                    r = driver.execute_script("const r = arguments[0].getBoundingClientRect();"
                                              "return [r.left, r.top, r.right, r.bottom];", item)
                    self.assertTrue(r[0] >= 0 and r[1] >= 0 and r[2] <= 360 and r[3] <= 640,
                                    f"{item.text} at {r}")
                    self.assertGreaterEqual(r[3] - r[1], 32, f"{item.text} is a finger high")
                top.click()  # closes it again
        finally:
            driver.quit()


if __name__ == "__main__":
    if not os.path.isfile(PAGE) or not os.access(RENDER, os.X_OK):
        sys.exit(__doc__)
    program = unittest.main(argv=[sys.argv[0], "-v"], exit=False)
    network = getattr(PageTest, "network", [])
    if network:
        print("the page made network requests:", network, file=sys.stderr)
        sys.exit(1)
    sys.exit(0 if program.result.wasSuccessful() else 1)
