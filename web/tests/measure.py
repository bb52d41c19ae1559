#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Measures the page in headless Chromium: its size, its first picture, a
load of texts of every shape, and keystrokes in them (from the key's event to
the picture drawn, and to the next frame). Prints figures; asserts nothing.
   measure.py PAGE.html [MiB ...]"""
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import page_test  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402

page_test.PAGE = os.path.abspath(sys.argv[1])
sizes = [float(a) for a in sys.argv[2:]] or [1.0]


def texts(mib):
    n = int(mib * 1024 * 1024)
    shapes = {
        # CR LF breaks, so that the text keeps its size as the pane holds it.
        "short lines": "The quick brown fox 0123\r\n",
        "long paragraphs": ("lorem ipsum dolor sit amet, " * 80 + "\r\n"),
        "japanese without spaces": "ミラネクト文字の仲間たちが作りました。" * 300 + "\r\n",
        "one line, no break point": "x",
    }
    out = {}
    for name, unit in shapes.items():
        data = unit.encode("cp932")
        out[name] = (data * (n // len(data) + 1))[:n]
    return out


print(f"page: {os.path.getsize(page_test.PAGE) / 1e6:.3f} MB")
driver = page_test.start_browser(1000, 600)
first = [driver.execute_script("return miranekuto.state.firstPictureMs")]
for _ in range(4):
    driver.refresh()
    for _ in range(100):
        if driver.execute_script("return window.miranekuto && window.miranekuto.ready"):
            break
        time.sleep(0.05)
    first.append(driver.execute_script("return miranekuto.state.firstPictureMs"))
print(f"first picture after the page is asked for: median {statistics.median(first):.0f} ms of {first}")

# Each keystroke: the time from the key's event to the end of the build it
# starts (the picture is then in the canvas), and to the next frame's start.
driver.execute_script("""
  window.keyTimes = [];
  const pane = document.getElementById('pane');
  pane.addEventListener('keydown', (e) => { window.keyAt = e.timeStamp; }, true);
  pane.addEventListener('input', () => {
    const built = performance.now() - window.keyAt;
    requestAnimationFrame(() => window.keyTimes.push([built, performance.now() - window.keyAt]));
  });""")
for mib in sizes:
    for name, data in texts(mib).items():
        load = driver.execute_script("""
          if (document.getElementById('messageBox').open) document.getElementById('messageBox').close();
          const bytes = new Uint8Array(arguments[0].length);
          for (let i = 0; i < bytes.length; ++i) bytes[i] = arguments[0].charCodeAt(i);
          const t = performance.now();
          miranekuto.loadTextBytes(bytes);
          const loaded = performance.now() - t;
          return new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(
              () => done([loaded, performance.now() - t, document.getElementById('pane').value.length]))));""",
                                     data.decode("latin-1"))
        if driver.execute_script("return document.getElementById('messageBox').open"):
            sys.exit(f"{name}: " + driver.execute_script("return document.getElementById('messageText').textContent"))
        pane = driver.find_element(By.ID, "pane")
        times = {}
        for where, script in [("at the start", "p.setSelectionRange(0, 0)"),
                              ("at the end", "p.setSelectionRange(p.value.length, p.value.length)")]:
            driver.execute_script(f"const p = document.getElementById('pane'); p.focus(); {script}; window.keyTimes = [];")
            for ch in "typing":
                pane.send_keys(ch)
            time.sleep(0.2)
            got = driver.execute_script("return window.keyTimes")
            times[where] = (statistics.median(t[0] for t in got), max(t[0] for t in got),
                            statistics.median(t[1] for t in got))
        print(f"{mib:g} MiB, {name}: load {load[0]:.0f} ms (shown {load[1]:.0f} ms, {load[2]} characters); "
              + "; ".join(f"key {w}: picture {a:.1f} ms median, {b:.1f} max, next frame {c:.1f} ms"
                          for w, (a, b, c) in times.items()))

# The parts of a keystroke, side by side in one run: the text area's own
# layout of the changed text, the page's reading of its display lines, and
# the build with the canvas drawn.
for mib in sizes:
    for name, data in texts(mib).items():
        parts = driver.execute_script("""
          const pane = document.getElementById('pane');
          pane.value = new TextDecoder('windows-31j').decode(new Uint8Array(arguments[0])).replace(/\\r\\n/g, '\\n');
          miranekuto.buildNow();
          const rows = Math.ceil(document.getElementById('area').clientHeight / 16);
          const out = {layout: [], lines: [], build: []};
          for (let i = 0; i < 5; ++i) {
            pane.setRangeText('b', 10, 10, 'end');
            let t = performance.now(); pane.scrollHeight; out.layout.push(performance.now() - t);
            t = performance.now(); miranekuto.displayLines(rows); out.lines.push(performance.now() - t);
            t = performance.now(); miranekuto.buildNow(); out.build.push(performance.now() - t);
          }
          return out;""", list(data))
        m = {k: statistics.median(v) for k, v in parts.items()}
        print(f"{mib:g} MiB, {name}: text area layout {m['layout']:.1f} ms, display lines {m['lines']:.1f} ms, "
              f"build and draw {m['build']:.1f} ms (the page's part {100 * (m['lines'] + m['build']) / m['layout']:.1f} % "
              "of the text area's)")
driver.quit()
