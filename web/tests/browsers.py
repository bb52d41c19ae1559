#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The same few operations on a page in Chromium, WebKit and Firefox.

    browser = browsers.start("webkit", 1000, 600)     # or "chromium", "firefox"
    browser.open("file:///.../miranekuto.html")
    browser.run("return document.title")               # a function body; JSON back, promises awaited
    browser.wait("return window.miranekuto && miranekuto.ready", what="the page's start")
    browser.click("pane"); browser.type("typed\\n")    # keys to the focused element (or type(..., "id"))
    browser.set_file("textFile", "/tmp/a.txt")
    png = browser.screenshot()                         # the viewport as PNG bytes
    browser.console_errors(); browser.requests()
    browser.close()                                    # every process it started is gone

Chromium: Selenium over chromium-driver, headless; a phone is its mobile
emulation (device metrics, touch). WebKit: Selenium's WebKitGTK protocol over
WebKitWebDriver, which starts MiniBrowser in automation mode on an Xvfb of our
own; a phone is a session of its own, MiniBrowser full screen (under openbox)
on a screen of the phone's device pixels at GDK_SCALE = the ratio. WebKit's
driver has no console log, no network log and no touch: the page gathers its
own errors, its resource timing gives the requests, and the mouse and the
wheel stand in for the finger. Firefox ESR: its own WebDriver BiDi agent
(--remote-debugging-port) over a websocket, in a fresh quiet profile; a phone
is a viewport of that size and ratio with touch input.
Everything listens on the loopback only, every call has a time limit, and the
processes are killed when the browser is closed, when this process ends, and
(through a watchdog) when it is killed."""

import atexit
import base64
import ctypes
import glob
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

ENGINES = ("chromium", "webkit", "firefox")
# Whether a session can become a phone's (emulate_phone); WebKit's needs a session of its own.
PHONES_IN_SESSION = {"chromium": True, "webkit": False, "firefox": True}
CHROMIUM, CHROMEDRIVER = "/usr/bin/chromium", "/usr/bin/chromedriver"
WEBKITDRIVER = "/usr/bin/WebKitWebDriver"
FIREFOX = "/usr/bin/firefox-esr"
# Seconds any one call to a browser may take.
CALL_LIMIT = 60
ENTER = "\ue007"


def _minibrowser():
    found = sorted(glob.glob("/usr/lib/*/webkit2gtk-4.*/MiniBrowser"))
    return found[-1] if found else None


def missing(engine):
    """Why the engine cannot run here (the Debian package to install), or None."""
    need = {
        "chromium": [(CHROMIUM, "chromium"), (CHROMEDRIVER, "chromium-driver")],
        "webkit": [(WEBKITDRIVER, "webkit2gtk-driver"), (_minibrowser(), "webkit2gtk-driver"),
                   (shutil.which("Xvfb"), "xvfb"), (shutil.which("openbox"), "openbox")],
        "firefox": [(FIREFOX, "firefox-esr")],
    }[engine]
    modules = {"chromium": ["selenium"], "webkit": ["selenium"], "firefox": ["websocket"]}[engine]
    absent = [package for path, package in need if not path or not os.access(path, os.X_OK)]
    for module in modules:
        try:
            __import__(module)
        except ImportError:
            absent.append("python3-" + module)
    return f"{engine} needs {', '.join(sorted(set(absent)))} (scripts/install-deps.sh)" if absent else None


class BrowserError(AssertionError):
    pass


# --- Processes ------------------------------------------------------------

_running = []


def _die_with_parent():
    # PR_SET_PDEATHSIG: the child is killed when this process dies, however it dies.
    ctypes.CDLL(None).prctl(1, signal.SIGKILL)


# A watchdog in a session of its own kills the process groups still listed
# when this process ends, however it ends (a browser's helpers do not die
# with the driver that started them). It reads "+group" and "-group" lines;
# the end of its input is this process's end.
_WATCHDOG = r"""
import os, signal, sys
groups = set()
for line in sys.stdin:
    (groups.add if line[0] == "+" else groups.discard)(int(line[1:]))
for group in groups:
    try:
        os.killpg(group, signal.SIGKILL)
    except OSError:
        pass
"""
_watchdog = []


def _watch(sign, group):
    if not _watchdog:
        _watchdog.append(subprocess.Popen([sys.executable, "-c", _WATCHDOG], stdin=subprocess.PIPE,
                                          stdout=subprocess.DEVNULL, start_new_session=True, text=True))
    try:
        _watchdog[0].stdin.write(f"{sign}{group}\n")
        _watchdog[0].stdin.flush()
    except OSError:
        pass


def _spawn(args, log, env=None, **kwargs):
    process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                               env=env, start_new_session=True, preexec_fn=_die_with_parent, **kwargs)
    _running.append(process)
    _watch("+", process.pid)
    return process


def _kill(process):
    """Kills the process and everything in its process group."""
    if process.poll() is None:
        try:
            os.killpg(process.pid, signal.SIGTERM)
            process.wait(3)
        except (ProcessLookupError, subprocess.TimeoutExpired):
            pass
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    try:
        process.wait(5)
    except subprocess.TimeoutExpired:
        pass
    if process in _running:
        _running.remove(process)
        _watch("-", process.pid)


@atexit.register
def kill_all():
    for process in list(_running):
        _kill(process)


def _free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def _wait_for_port(port, process, what, limit=30):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        if process.poll() is not None:
            raise BrowserError(f"{what} ended at its start (exit {process.returncode})")
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1):
                return
        except OSError:
            time.sleep(0.05)
    raise BrowserError(f"{what} did not listen on port {port} within {limit} s")


def start_xvfb(log, width=1920, height=1200, scale_env=None):
    """An X server of our own on a free display; gives (process, ':N')."""
    read, write = os.pipe()
    process = _spawn(["Xvfb", "-displayfd", str(write), "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp",
                      "-noreset"], log, pass_fds=(write,))
    os.close(write)
    number = b""
    deadline = time.monotonic() + 10
    with os.fdopen(read, "rb", buffering=0) as pipe:
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            chunk = pipe.read(16)
            if not chunk:
                break
            number += chunk
    if not number.strip():
        _kill(process)
        raise BrowserError("Xvfb gave no display")
    return process, ":" + number.decode().strip()


# --- The common part -------------------------------------------------------

class Browser:
    """A page in one engine. Subclasses give run_raw, perform, screenshot,
    set_file, navigate and the logs; the rest is shared."""

    engine = ""
    phone_touch = False

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix=f"mira-{self.engine}-")
        self.log = open(os.path.join(self.dir, "browser.log"), "w+b")
        self.processes = []

    # The log of the browser's own processes, for a failure's message.
    def log_tail(self, size=3000):
        self.log.flush()
        with open(self.log.name, "rb") as f:
            return f.read()[-size:].decode(errors="replace")

    def open(self, url):
        self.navigate(url)

    def emulate_phone(self, width, height, ratio):
        """Makes this session a phone's, where the engine can; False where a
        phone needs a session of its own (start(..., phone_ratio=...))."""
        return False

    def run(self, body, *args):
        """Runs the function body with args (JSON values) in the page; gives its
        JSON result, a promise's value once it settles. A thrown error fails
        with its message."""
        result = self.run_raw(body, list(args))
        if result.get("error") is not None:
            raise BrowserError(f"{self.engine}: the page's script failed: {result['error']}")
        return json.loads(result["value"]) if result.get("value") is not None else None

    def wait(self, body, *args, limit=10, what="the condition", step=0.02):
        deadline = time.monotonic() + limit
        while True:
            value = self.run(body, *args)
            if value:
                return value
            if time.monotonic() > deadline:
                raise BrowserError(f"{self.engine}: {what} was not met within {limit} s")
            time.sleep(step)

    def centre(self, element_id):
        r = self.run("""const e = document.getElementById(arguments[0]);
            if (!e) return null;
            e.scrollIntoView({block: 'nearest', inline: 'nearest'});
            const r = e.getBoundingClientRect();
            return [r.left + r.width / 2, r.top + r.height / 2, r.width, r.height];""", element_id)
        if r is None:
            raise BrowserError(f"{self.engine}: the page has no element #{element_id}")
        return r

    def point_at(self, x, y, touch=False, button=0):
        """A click (or a tap) at viewport coordinates."""
        kind = "touch" if touch else "mouse"
        self.perform([{"type": "pointer", "id": kind, "parameters": {"pointerType": kind}, "actions": [
            {"type": "pointerMove", "x": int(x), "y": int(y), "origin": "viewport", "duration": 0},
            {"type": "pointerDown", "button": button},
            {"type": "pause", "duration": 30},
            {"type": "pointerUp", "button": button}]}])

    def click(self, element_id, button=0):
        x, y, _, _ = self.centre(element_id)
        self.point_at(x, y, button=button)

    def tap(self, element_id):
        """A touch on the element where the engine has touch input, a click elsewhere."""
        x, y, _, _ = self.centre(element_id)
        self.point_at(x, y, touch=self.phone_touch)

    def swipe(self, x0, y0, x1, y1, steps=8):
        """A finger's drag from one viewport point to another (a mouse drag where
        the engine has no touch: WebKit's driver has none; Firefox's touch
        gives the page its events but moves no scroll bar of its own)."""
        kind = "touch" if self.phone_touch else "mouse"
        moves = [{"type": "pointerMove", "duration": 16, "origin": "viewport",
                  "x": int(x0 + (x1 - x0) * i / steps), "y": int(y0 + (y1 - y0) * i / steps)}
                 for i in range(1, steps + 1)]
        self.perform([{"type": "pointer", "id": kind, "parameters": {"pointerType": kind}, "actions": [
            {"type": "pointerMove", "x": int(x0), "y": int(y0), "origin": "viewport", "duration": 0},
            {"type": "pointerDown", "button": 0}, *moves, {"type": "pointerUp", "button": 0}]}])

    def wheel(self, x, y, dx, dy):
        """A turn of the mouse wheel (or a touchpad's scroll) at viewport coordinates."""
        self.perform([{"type": "wheel", "id": "wheel", "actions": [
            {"type": "scroll", "x": int(x), "y": int(y), "deltaX": int(dx), "deltaY": int(dy), "duration": 0,
             "origin": "viewport"}]}])

    def type(self, text, element_id=None):
        """Keys, one character at a time, into the element (clicked first) or
        the focused one; a line break is the Enter key; WebDriver's key codes
        (U+E000...) pass through."""
        if element_id:
            self.click(element_id)
        actions = []
        for ch in text:
            key = ENTER if ch == "\n" else ch
            actions += [{"type": "keyDown", "value": key}, {"type": "keyUp", "value": key}]
        for at in range(0, len(actions), 200):
            self.perform([{"type": "key", "id": "keyboard", "actions": actions[at:at + 200]}])

    def press(self, *keys):
        """A chord: the keys down in order, then up in reverse (e.g. Control, End)."""
        self.perform([{"type": "key", "id": "keyboard",
                       "actions": [{"type": "keyDown", "value": k} for k in keys]
                       + [{"type": "keyUp", "value": k} for k in reversed(keys)]}])

    def close(self):
        try:
            self.quit()
        except Exception:  # the processes go anyway
            pass
        for process in reversed(self.processes):
            _kill(process)
        self.log.close()
        shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()


# --- Chromium and WebKit through Selenium ----------------------------------

class SeleniumBrowser(Browser):
    def connect(self, port, options):
        from selenium import webdriver
        from selenium.webdriver.remote.remote_connection import RemoteConnection
        RemoteConnection.set_timeout(CALL_LIMIT)
        from selenium.webdriver.remote.file_detector import UselessFileDetector
        self.driver = webdriver.Remote(command_executor=f"http://127.0.0.1:{port}", options=options)
        # Files are named by their path on this machine, never uploaded.
        self.driver.file_detector = UselessFileDetector()
        self.driver.set_script_timeout(CALL_LIMIT)
        self.driver.set_page_load_timeout(CALL_LIMIT)

    def run_raw(self, body, args):
        return self.driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            const args = Array.prototype.slice.call(arguments, 0, -1);
            try {
              Promise.resolve((function () {\n""" + body + """\n}).apply(null, args)).then(
                (v) => done({value: JSON.stringify(v === undefined ? null : v)}),
                (e) => done({error: String(e && e.stack || e)}));
            } catch (e) { done({error: String(e && e.stack || e)}); }""", *args)

    def set_viewport(self, width, height):
        """The window sized so that its page is width × height CSS pixels."""
        for _ in range(3):
            inner = self.driver.execute_script("return [innerWidth, innerHeight]")
            if inner == [width, height]:
                return
            outer = self.driver.get_window_size()
            self.driver.set_window_size(outer["width"] + width - inner[0], outer["height"] + height - inner[1])
        inner = self.driver.execute_script("return [innerWidth, innerHeight]")
        if inner != [width, height]:
            raise BrowserError(f"{self.engine}: a viewport of {width}×{height} was asked, {inner} given")

    def perform(self, actions):
        from selenium.webdriver.remote.command import Command
        self.driver.execute(Command.W3C_ACTIONS, {"actions": actions})
        self.driver.execute(Command.W3C_CLEAR_ACTIONS)

    def navigate(self, url):
        self.driver.get(url)

    def screenshot(self):
        return self.driver.get_screenshot_as_png()

    def set_file(self, input_id, path):
        # A hidden file input takes keys only while rendered in some engines.
        from selenium.webdriver.common.by import By
        hidden = self.run("const e = document.getElementById(arguments[0]);"
                          "const was = e.style.cssText; e.style.cssText = 'display:block !important;"
                          "position:fixed;left:0;top:0;opacity:0'; return was;", input_id)
        try:
            self.driver.find_element(By.ID, input_id).send_keys(path)
        finally:
            self.run("document.getElementById(arguments[0]).style.cssText = arguments[1];", input_id, hidden)

    def quit(self):
        self.driver.quit()


class Chromium(SeleniumBrowser):
    engine = "chromium"

    def __init__(self, width, height, phone_ratio=None, scale=1, downloads=None):
        super().__init__()
        from selenium import webdriver
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for arg in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                    f"--window-size={width},{height}", f"--force-device-scale-factor={scale}", "--no-first-run",
                    "--disable-background-networking", "--disable-component-update", "--disable-sync",
                    f"--user-data-dir={self.dir}/profile"):
            options.add_argument(arg)
        if phone_ratio:
            options.add_experimental_option("mobileEmulation", {"deviceMetrics": {
                "width": width, "height": height, "pixelRatio": phone_ratio, "touch": True}})
            self.phone_touch = True
        options.set_capability("goog:loggingPrefs", {"performance": "ALL", "browser": "ALL"})
        port = _free_port()
        self.processes.append(_spawn([CHROMEDRIVER, f"--port={port}", "--allowed-ips=127.0.0.1"], self.log))
        _wait_for_port(port, self.processes[-1], "chromedriver")
        self.connect(port, options)
        self.driver.command_executor._commands["cdp"] = ("POST", "/session/$sessionId/goog/cdp/execute")
        if downloads:
            self.cdp("Page.setDownloadBehavior", behavior="allow", downloadPath=downloads)
        if not phone_ratio:
            self.set_viewport(width, height)
        self._requests, self._errors = [], []

    def navigate(self, url):
        self._gather()  # what the browser did before the page is not the page's
        super().navigate(url)
        self._requests, self._errors = [], []

    def emulate_phone(self, width, height, ratio):
        """The page becomes a phone's: its size, ratio and touch."""
        self.cdp("Emulation.setDeviceMetricsOverride", width=width, height=height, deviceScaleFactor=ratio,
                 mobile=True)
        self.cdp("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)
        self.phone_touch = True
        return True

    def cdp(self, command, **params):
        return self.driver.execute("cdp", {"cmd": command, "params": params})["value"]

    def _gather(self):
        for entry in self.driver.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            if message["method"] == "Network.requestWillBeSent":
                self._requests.append(message["params"]["request"]["url"])
        self._errors += [e["message"] for e in self.driver.get_log("browser") if e["level"] == "SEVERE"]

    def console_errors(self):
        self._gather()
        return list(self._errors)

    def requests(self):
        self._gather()
        return list(self._requests)


class WebKit(SeleniumBrowser):
    engine = "webkit"

    def __init__(self, width, height, phone_ratio=None):
        super().__init__()
        from selenium import webdriver
        env = dict(os.environ)
        env.pop("WAYLAND_DISPLAY", None)
        xvfb, env["DISPLAY"] = start_xvfb(self.log, *((width * phone_ratio, height * phone_ratio) if phone_ratio
                                                        else (1920, 1200)))
        self.processes.append(xvfb)
        if phone_ratio:
            # A window manager, so that the full-screen window fills the screen.
            self.processes.append(_spawn(["openbox", "--sm-disable"], self.log, env=env))
            # GTK's whole-window scale; MiniBrowser then reports that device pixel ratio.
            env["GDK_SCALE"] = str(int(phone_ratio))
        env["GDK_BACKEND"] = "x11"
        # No accessibility bus and no GPU process under Xvfb.
        env["NO_AT_BRIDGE"] = "1"
        env["WEBKIT_DISABLE_COMPOSITING_MODE"] = "1"
        options = webdriver.WebKitGTKOptions()
        options.binary_location = _minibrowser()
        options.add_argument("--automation")
        if phone_ratio:
            # The window is the whole screen, which is the phone's: no toolbar, no minimum width.
            options.add_argument("--full-screen")
        port = _free_port()
        self.processes.append(_spawn([WEBKITDRIVER, f"--port={port}", "--host=local"], self.log, env=env))
        _wait_for_port(port, self.processes[-1], "WebKitWebDriver")
        self.connect(port, options)
        if not phone_ratio:
            self.set_viewport(width, height)

    def navigate(self, url):
        super().navigate(url)
        # WebKit's driver has no log of the console. Errors from here on are
        # gathered by the page itself: console.error, uncaught errors and
        # rejections, and requests the content security policy refused.
        self.run("""if (window.__miraErrors) return;
            const errors = window.__miraErrors = [];
            const error = console.error.bind(console);
            console.error = (...a) => { errors.push('console: ' + a.map(String).join(' ')); error(...a); };
            addEventListener('error', (e) => errors.push('error: ' + (e.message || e.target && e.target.src)), true);
            addEventListener('unhandledrejection', (e) => errors.push('rejection: ' + String(e.reason)));
            document.addEventListener('securitypolicyviolation', (e) => errors.push('refused: ' + e.blockedURI));""")

    def screenshot(self):
        # WebKit's driver answers with the next frame drawn; a page where
        # nothing changes draws none. A transparent speck that changes its
        # (transparent) colour each frame keeps frames coming, unseen.
        self.run("""let d = document.getElementById('__miraFrames');
            if (!d) {
              d = document.createElement('div');
              d.id = '__miraFrames';
              d.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none;z-index:99';
              document.documentElement.appendChild(d);
            }
            let n = 0;
            const tick = () => {
              d.style.background = n++ & 1 ? 'rgba(0,0,0,0)' : 'rgba(255,255,255,0)';
              if (n < 30) requestAnimationFrame(tick);
            };
            requestAnimationFrame(tick);""")
        return super().screenshot()

    def console_errors(self):
        return self.run("return window.__miraErrors || ['the page was reloaded: its errors are lost']")

    def requests(self):
        """Every URL the page asked for besides itself, as the page's resource
        timing sees them (WebKit's driver has no network log)."""
        return self.run("return performance.getEntriesByType('resource').map((e) => e.name)")


# --- Firefox through WebDriver BiDi ----------------------------------------

_FIREFOX_PREFS = {
    # A quiet profile: no first-run pages, updates, telemetry or background requests.
    "browser.shell.checkDefaultBrowser": False,
    "browser.startup.homepage_override.mstone": "ignore",
    "browser.startup.page": 0,
    "browser.startup.homepage": "about:blank",
    "browser.newtabpage.enabled": False,
    "browser.aboutwelcome.enabled": False,
    "startup.homepage_welcome_url": "about:blank",
    "datareporting.policy.dataSubmissionEnabled": False,
    "datareporting.healthreport.uploadEnabled": False,
    "toolkit.telemetry.enabled": False,
    "toolkit.telemetry.reportingpolicy.firstRun": False,
    "app.update.disabledForTesting": True,
    "app.update.auto": False,
    "app.normandy.enabled": False,
    "extensions.update.enabled": False,
    "browser.safebrowsing.malware.enabled": False,
    "browser.safebrowsing.phishing.enabled": False,
    "browser.safebrowsing.downloads.enabled": False,
    "network.captive-portal-service.enabled": False,
    "network.connectivity-service.enabled": False,
    "browser.region.network.url": "",
    "browser.search.geoip.url": "",
    "remote.prefs.recommended": True,
    "dom.events.asyncClipboard.clipboardItem": True,
}


class Firefox(Browser):
    engine = "firefox"

    def __init__(self, width, height, phone_ratio=None):
        super().__init__()
        import websocket
        profile = os.path.join(self.dir, "profile")
        os.makedirs(profile)
        with open(os.path.join(profile, "user.js"), "w") as f:
            for key, value in _FIREFOX_PREFS.items():
                f.write(f"user_pref({json.dumps(key)}, {json.dumps(value)});\n")
        port = _free_port()
        env = dict(os.environ, MOZ_CRASHREPORTER_DISABLE="1", MOZ_HEADLESS="1")
        self.processes.append(_spawn([FIREFOX, "--headless", "--no-remote", f"--remote-debugging-port={port}",
                                      "--remote-allow-hosts=127.0.0.1", "--profile", profile, "about:blank"],
                                     self.log, env=env))
        _wait_for_port(port, self.processes[-1], "firefox-esr's remote agent", limit=60)
        deadline = time.monotonic() + 30
        while True:
            try:
                self.ws = websocket.create_connection(f"ws://127.0.0.1:{port}/session", timeout=CALL_LIMIT,
                                                      suppress_origin=True)
                break
            except (OSError, websocket.WebSocketException):
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.1)
        self.next_id = 0
        self.events = []
        self.command("session.new", capabilities={"alwaysMatch": {"acceptInsecureCerts": False,
                                                                  "unhandledPromptBehavior": "ignore"}})
        self.context = self.command("browsingContext.getTree")["contexts"][0]["context"]
        self.command("session.subscribe", events=["log.entryAdded", "network.beforeRequestSent"])
        self.set_viewport(width, height, phone_ratio)

    def command(self, method, **params):
        self.next_id += 1
        self.ws.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        deadline = time.monotonic() + CALL_LIMIT
        while time.monotonic() < deadline:
            message = json.loads(self.ws.recv())
            if message.get("type") == "event":
                self.events.append(message)
            elif message.get("id") == self.next_id:
                if message.get("type") == "error":
                    raise BrowserError(f"firefox: {method}: {message.get('error')}: {message.get('message')}")
                return message["result"]
        raise BrowserError(f"firefox: {method} gave no answer within {CALL_LIMIT} s")

    def set_viewport(self, width, height, ratio=None):
        self.command("browsingContext.setViewport", context=self.context,
                     viewport={"width": width, "height": height}, devicePixelRatio=ratio)

    def emulate_phone(self, width, height, ratio):
        """The page at a phone's size and ratio, taps by touch (touch and
        pointer events, then a click; a drag by touch moves no scroll bar)."""
        self.set_viewport(width, height, ratio)
        self.phone_touch = True
        return True

    def navigate(self, url):
        self.events = []  # what came before is not the page's
        self.command("browsingContext.navigate", context=self.context, url=url, wait="complete")

    def run_raw(self, body, args):
        function = ("async function (json) { const args = JSON.parse(json);"
                    " const v = await (function () {\n" + body + "\n}).apply(null, args);"
                    " return JSON.stringify(v === undefined ? null : v); }")
        result = self.command("script.callFunction", functionDeclaration=function, awaitPromise=True,
                              target={"context": self.context},
                              arguments=[{"type": "string", "value": json.dumps(args)}])
        if result["type"] == "exception":
            details = result["exceptionDetails"]
            return {"error": details.get("text") or json.dumps(details.get("exception"))}
        return {"value": result["result"].get("value")}

    def perform(self, actions):
        self.command("input.performActions", context=self.context, actions=actions)
        self.command("input.releaseActions", context=self.context)

    def screenshot(self):
        return base64.b64decode(self.command("browsingContext.captureScreenshot", context=self.context,
                                             origin="viewport")["data"])

    def element(self, element_id):
        result = self.command("script.evaluate", expression=f"document.getElementById({json.dumps(element_id)})",
                              target={"context": self.context}, awaitPromise=False)
        if result["type"] != "success" or result["result"].get("type") != "node":
            raise BrowserError(f"firefox: the page has no element #{element_id}")
        return {"sharedId": result["result"]["sharedId"]}

    def set_file(self, input_id, path):
        self.command("input.setFiles", context=self.context, element=self.element(input_id), files=[path])

    def console_errors(self):
        return [f"{e['params'].get('type')}: {e['params'].get('text')}" for e in self.events
                if e["method"] == "log.entryAdded" and e["params"].get("level") == "error"]

    def requests(self):
        return [e["params"]["request"]["url"] for e in self.events if e["method"] == "network.beforeRequestSent"]

    def quit(self):
        try:
            self.command("browser.close")
        finally:
            self.ws.close()
            try:
                self.processes[0].wait(10)
            except subprocess.TimeoutExpired:
                pass


def start(engine, width=1000, height=600, phone_ratio=None, **kwargs):
    """A browser of the engine whose page is width × height CSS pixels; a
    phone at that size with the device pixel ratio phone_ratio."""
    cls = {"chromium": Chromium, "webkit": WebKit, "firefox": Firefox}[engine]
    return cls(width, height, phone_ratio, **kwargs)
