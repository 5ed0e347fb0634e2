"""A small client of Firefox's Marionette protocol (the one Firefox serves
itself; no geckodriver): headless firefox-esr in a fresh profile with the
network pointed nowhere, its page scripted through the WebDriver commands
Marionette takes.

Marionette's frames are "LENGTH:JSON"; a command is [0, id, name, params],
its answer [1, id, error, result]."""
import json
import os
import shutil
import socket
import subprocess
import tempfile
import time

ELEMENT = "element-6066-11e4-a8eb-4b2a-9361-44ab2a6296df"
KEYS = {"Tab": "\ue004", "Enter": "\ue007", "Shift": "\ue008", " ": " "}


class MarionetteError(Exception):
    pass


class Firefox:
    def __init__(self, downloads, locale="ru-RU"):
        executable = shutil.which("firefox-esr") or shutil.which("firefox")
        if not executable:
            raise MarionetteError("no firefox")
        self.profile = tempfile.mkdtemp(prefix="quernel-firefox-")
        prefs = {
            "marionette.port": 0,  # any free port, written to MarionetteActivePort
            # Nowhere to go: every request to a proxy that is not there.
            "network.proxy.type": 1, "network.proxy.http": "127.0.0.1", "network.proxy.http_port": 9,
            "network.proxy.ssl": "127.0.0.1", "network.proxy.ssl_port": 9, "network.proxy.allow_hijacking_localhost": True,
            "network.captive-portal-service.enabled": False, "network.connectivity-service.enabled": False,
            "app.update.auto": False, "app.update.enabled": False, "browser.shell.checkDefaultBrowser": False,
            "browser.startup.homepage_override.mstone": "ignore", "browser.aboutwelcome.enabled": False,
            "datareporting.policy.dataSubmissionEnabled": False, "toolkit.telemetry.enabled": False,
            "browser.safebrowsing.malware.enabled": False, "browser.safebrowsing.phishing.enabled": False,
            "extensions.update.enabled": False, "browser.newtabpage.enabled": False,
            "browser.download.dir": os.path.abspath(downloads), "browser.download.folderList": 2,
            "browser.download.useDownloadDir": True, "browser.download.always_ask_before_handling_new_types": False,
            "browser.download.alwaysOpenPanel": False, "browser.download.panel.shown": True,
            "intl.accept_languages": locale, "intl.regional_prefs.use_os_locales": False,
        }
        with open(os.path.join(self.profile, "user.js"), "w") as f:
            for name, value in prefs.items():
                f.write("user_pref(%s, %s);\n" % (json.dumps(name), json.dumps(value)))
        env = dict(os.environ, MOZ_HEADLESS="1", MOZ_HEADLESS_WIDTH="1200", MOZ_HEADLESS_HEIGHT="900",
                   MOZ_CRASHREPORTER_DISABLE="1", LC_ALL="C.UTF-8")
        self.process = subprocess.Popen([executable, "--headless", "--marionette", "--no-remote", "--profile",
                                         self.profile, "about:blank"], env=env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        port_file = os.path.join(self.profile, "MarionetteActivePort")
        deadline = time.monotonic() + 60
        while True:
            if os.path.exists(port_file):
                with open(port_file) as f:
                    text = f.read().strip()
                if text:
                    break
            if time.monotonic() > deadline or self.process.poll() is not None:
                self.close()
                raise MarionetteError("firefox did not start Marionette")
            time.sleep(0.1)
        self.socket = socket.create_connection(("127.0.0.1", int(text)), timeout=300)
        self.buffer = b""
        self._read()  # the greeting
        self._next_id = 0
        self.send("WebDriver:NewSession", {"capabilities": {"alwaysMatch": {"acceptInsecureCerts": True}}})

    def _read(self):
        while b":" not in self.buffer:
            self.buffer += self._chunk()
        length, _, rest = self.buffer.partition(b":")
        length = int(length)
        while len(rest) < length:
            rest += self._chunk()
        self.buffer = rest[length:]
        return json.loads(rest[:length])

    def _chunk(self):
        data = self.socket.recv(1 << 20)
        if not data:
            raise MarionetteError("firefox closed the connection")
        return data

    def send(self, name, params=None):
        self._next_id += 1
        body = json.dumps([0, self._next_id, name, params or {}]).encode()
        self.socket.sendall(str(len(body)).encode() + b":" + body)
        while True:
            answer = self._read()
            if answer[0] == 1 and answer[1] == self._next_id:
                break
        if answer[2]:
            raise MarionetteError("%s: %s" % (name, answer[2].get("message", answer[2])))
        return answer[3]

    def navigate(self, url):
        self.send("WebDriver:Navigate", {"url": url})

    def evaluate(self, expression, timeout=120):
        """The value of a script expression, a promise awaited."""
        self.send("WebDriver:SetTimeouts", {"script": timeout * 1000})
        return self.send("WebDriver:ExecuteScript", {"script": "return (async () => (%s))();" % expression,
                                                     "args": []}).get("value")

    def wait_for(self, expression, timeout=120):
        deadline = time.monotonic() + timeout
        while True:
            value = self.evaluate(expression)
            if value:
                return value
            if time.monotonic() > deadline:
                raise MarionetteError("never true: " + expression)
            time.sleep(0.05)

    def element(self, selector):
        found = self.send("WebDriver:FindElement", {"using": "css selector", "value": selector})
        found = found.get("value", found)
        return found.get(ELEMENT) or next(iter(found.values()))

    def set_files(self, selector, paths):
        """Files given to a file input, as a user's choice in its dialog."""
        self.send("WebDriver:ElementSendKeys", {"id": self.element(selector), "text": "\n".join(paths)})

    def click(self, selector):
        self.send("WebDriver:ElementClick", {"id": self.element(selector)})

    def keys(self, *names):
        actions = []
        for name in names:
            held = name.split("+")
            for key in held:
                actions.append({"type": "keyDown", "value": KEYS.get(key, key)})
            for key in reversed(held):
                actions.append({"type": "keyUp", "value": KEYS.get(key, key)})
        self.send("WebDriver:PerformActions", {"actions": [{"type": "key", "id": "keyboard", "actions": actions}]})
        self.send("WebDriver:ReleaseActions")

    def screenshot(self):
        return self.send("WebDriver:TakeScreenshot", {"full": False})["value"]

    def close(self):
        try:
            if getattr(self, "socket", None):
                try:
                    self.send("Marionette:Quit", {"flags": ["eForceQuit"]})
                except (MarionetteError, OSError):
                    pass
                self.socket.close()
        finally:
            try:
                self.process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
            shutil.rmtree(self.profile, ignore_errors=True)
