#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Measures the page in headless Chromium: its size, its first picture, a
load of texts of every shape, and keystrokes in them (from the key's event to
the picture built, and to the next frame). Prints figures; asserts nothing.
   measure.py PAGE.html [MiB ...]"""
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import page_test  # noqa: E402
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402

page_test.PAGE = os.path.abspath(sys.argv[1])
sizes = [float(a) for a in sys.argv[2:]] or [16.0]


def texts(mib):
    n = int(mib * 1024 * 1024)
    shapes = {
        # CR LF breaks, so that the text keeps its size as the pane holds it.
        "80-byte lines": "The quick brown fox jumps over the lazy dog 0123456789 and again, the quick fox\r\n",
        "empty lines": "\r\n",
        "long paragraphs": ("lorem ipsum dolor sit amet, " * 80 + "\r\n"),
        "japanese without spaces": "ミラネクト文字の仲間たちが作りました。" * 300 + "\r\n",
        "one line, no break point": "x",
        "stand-ins": "\x80\xa0\xfd\xfe\xff",
    }
    out = {}
    for name, unit in shapes.items():
        data = unit.encode("cp932") if name != "stand-ins" else unit.encode("latin-1")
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
  document.getElementById('pane').addEventListener('keydown', (e) => {
    const at = performance.now(), builds = miranekuto.state.builds;
    const frame = () => {
      if (miranekuto.state.builds !== builds)
        window.keyTimes.push([window.builtAt - at, performance.now() - at]);
      else if (performance.now() - at < 3000)
        requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  }, true);
  // The build ends by setting its time: the picture is in the canvas then.
  Object.defineProperty(miranekuto.state, 'lastBuildMs', {
    set(v) { this._lastBuildMs = v; window.builtAt = performance.now(); }, get() { return this._lastBuildMs; } });
""")
for mib in sizes:
    for name, data in texts(mib).items():
        load = driver.execute_script("""
          if (document.getElementById('messageBox').open) document.getElementById('messageBox').close();
          const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
          const t = performance.now();
          miranekuto.loadTextBytes(bytes);
          const loaded = performance.now() - t;
          return new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(
              () => done([loaded, performance.now() - t, miranekuto.pane().text.lines.length]))));""",
                                     __import__("base64").b64encode(data).decode())
        if driver.execute_script("return document.getElementById('messageBox').open"):
            sys.exit(f"{name}: " + driver.execute_script("return document.getElementById('messageText').textContent"))
        times = {}
        for where, keys in [("at the start", "\ue011"), ("at the end", "\ue010")]:
            driver.execute_script("document.getElementById('pane').focus(); window.keyTimes = [];")
            ActionChains(driver).key_down("\ue009").send_keys(keys).key_up("\ue009").perform()
            driver.execute_script("window.keyTimes = [];")
            for ch in "typing":
                ActionChains(driver).send_keys(ch).perform()
            time.sleep(0.3)
            got = driver.execute_script("return window.keyTimes")
            times[where] = (statistics.median(t[0] for t in got), max(t[0] for t in got),
                            statistics.median(t[1] for t in got))
        print(f"{mib:g} MiB, {name}: load {load[0]:.0f} ms (shown {load[1]:.0f} ms, {load[2]} hard lines); "
              + "; ".join(f"key {w}: picture {a:.1f} ms median, {b:.1f} max, next frame {c:.1f} ms"
                          for w, (a, b, c) in times.items()))
driver.quit()
