#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Photographs the page in each engine, to look at: as a desktop window
(1000 × 600, also with a menu open and with a wrapping text) and as phones
(360 × 640 and 390 × 844 at device pixel ratios 2 and 3, also with a menu
open). Chromium emulates the phones, WebKit runs full screen at GDK_SCALE,
Firefox sets its viewport's ratio. Writes OUT_DIR/ENGINE-NAME.png.
   screenshots.py PAGE.html OUT_DIR [chromium|webkit|firefox ...]"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browsers  # noqa: E402

DESKTOP = (1000, 600)
PHONES = [(360, 640, 2), (360, 640, 3), (390, 844, 2), (390, 844, 3)]
WRAPPING = ("A wrapping text: Useable words lists wrap at the pane's edge like any text. " * 3
            + "\nミラネクト文字の仲間たちが作りました。" * 3 + "\ncontrol\x07bytes\tand tabs\n")


def open_page(browser, page):
    browser.open("file://" + page)
    browser.wait("return !!(window.miranekuto && window.miranekuto.ready)", limit=30, what="the page's start")


def open_menu(browser, caption):
    """Clicks the menu title with that caption (found by its text)."""
    title = browser.run("""const t = [...document.querySelectorAll('#menubar [aria-haspopup]')]
        .find((e) => e.textContent.trim() === arguments[0]);
      if (!t) return null;
      t.id = t.id || 'menuTitle' + Math.random().toString(36).slice(2);
      return t.id;""", caption)
    if title:
        browser.tap(title)
        time.sleep(0.3)


def shoot(browser, out, name):
    path = os.path.join(out, name + ".png")
    with open(path, "wb") as f:
        f.write(browser.screenshot())
    print(path)


def close_menus(browser):
    browser.run("document.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape', bubbles: true}));"
                "document.body.click();")


def photograph(engine, page, out):
    browser = browsers.start(engine, *DESKTOP)
    try:
        open_page(browser, page)
        shoot(browser, out, f"{engine}-desktop")
        open_menu(browser, "特殊文字")
        shoot(browser, out, f"{engine}-desktop-menu")
        close_menus(browser)
        browser.run("miranekuto.loadTextBytes(new Uint8Array(arguments[0])); miranekuto.buildNow();",
                    list(WRAPPING.encode("cp932")))
        shoot(browser, out, f"{engine}-desktop-wrapping")
        for width, height, ratio in PHONES:
            phone = None
            try:
                if browsers.PHONES_IN_SESSION[engine]:
                    phone = browser
                    browser.emulate_phone(width, height, ratio)
                else:
                    phone = browsers.start(engine, width, height, phone_ratio=ratio)
                open_page(phone, page)
                name = f"{engine}-phone-{width}x{height}@{ratio}"
                shoot(phone, out, name)
                open_menu(phone, "文字の色")
                shoot(phone, out, name + "-menu")
            finally:
                if phone is not None and phone is not browser:
                    phone.close()
    finally:
        browser.close()


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    page, out = os.path.abspath(sys.argv[1]), sys.argv[2]
    os.makedirs(out, exist_ok=True)
    for engine in sys.argv[3:] or browsers.ENGINES:
        why = browsers.missing(engine)
        if why:
            print(f"{engine} left out: {why}", file=sys.stderr)
            continue
        photograph(engine, page, out)


if __name__ == "__main__":
    main()
