"""A small client of chromium's DevTools protocol over --remote-debugging-pipe
(no sockets, no packages): headless chromium with the network off, commands
to the browser and to its pages and workers, and the events they send."""
import json
import os
import shutil
import subprocess
import tempfile
import threading
import time


class DevToolsError(Exception):
    pass


class Browser:
    def __init__(self, extra_args=()):
        executable = shutil.which("chromium") or shutil.which("chromium-browser")
        if not executable:
            raise DevToolsError("no chromium")
        self.profile = tempfile.mkdtemp(prefix="quernel-chromium-")
        args = [executable, "--headless", "--remote-debugging-pipe", "--no-first-run", "--no-default-browser-check",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--disable-default-apps", "--disable-extensions", "--disable-gpu", "--mute-audio",
                "--user-data-dir=" + self.profile, "--window-size=1200,900",
                # Nowhere to go: no proxy answers, no name resolves.
                "--proxy-server=127.0.0.1:9", "--host-resolver-rules=MAP * ~NOTFOUND", *extra_args, "about:blank"]
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")
        to_browser_read, self._to_browser = os.pipe()
        self._from_browser, from_browser_write = os.pipe()

        def pipes():
            # Through numbers out of the way first: either pipe may itself be
            # 3 or 4, and dup2 onto its own number keeps it closed on exec.
            os.dup2(to_browser_read, 100)
            os.dup2(from_browser_write, 101)
            os.dup2(100, 3)
            os.dup2(101, 4)
            os.close(100)
            os.close(101)

        self.process = subprocess.Popen(args, preexec_fn=pipes, close_fds=False, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        os.close(to_browser_read)
        os.close(from_browser_write)
        self._next_id = 0
        self._lock = threading.Condition()
        self._answers = {}
        self.events = []  # (sessionId, method, params), in arrival order
        self._closed = False
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        buffer = b""
        while True:
            data = os.read(self._from_browser, 1 << 20)
            if not data:
                break
            buffer += data
            *messages, buffer = buffer.split(b"\0")
            with self._lock:
                for raw in messages:
                    message = json.loads(raw)
                    if "id" in message:
                        self._answers[message["id"]] = message
                    else:
                        self.events.append((message.get("sessionId"), message["method"], message.get("params", {})))
                self._lock.notify_all()
        with self._lock:
            self._closed = True
            self._lock.notify_all()

    def send(self, method, params=None, session=None, timeout=120):
        with self._lock:
            self._next_id += 1
            ident = self._next_id
        message = {"id": ident, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self._to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + timeout
        with self._lock:
            while ident not in self._answers:
                if self._closed:
                    raise DevToolsError("chromium ended during " + method)
                left = deadline - time.monotonic()
                if left <= 0:
                    raise DevToolsError("no answer to " + method)
                self._lock.wait(left)
            answer = self._answers.pop(ident)
        if "error" in answer:
            raise DevToolsError("%s: %s" % (method, answer["error"]))
        return answer.get("result", {})

    def wait_event(self, test, timeout=120, start=0):
        """The first event from index start on for which test(session, method, params) holds."""
        deadline = time.monotonic() + timeout
        with self._lock:
            while True:
                for index in range(start, len(self.events)):
                    if test(*self.events[index]):
                        return self.events[index]
                left = deadline - time.monotonic()
                if left <= 0 or self._closed:
                    raise DevToolsError("event not seen")
                self._lock.wait(left)

    def close(self):
        try:
            self.send("Browser.close", timeout=10)
        except DevToolsError:
            pass
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.profile, ignore_errors=True)


class Page:
    """The browser's first page, attached, with its workers attached too."""

    def __init__(self, browser):
        self.browser = browser
        target = next(t for t in browser.send("Target.getTargets")["targetInfos"] if t["type"] == "page")
        self.session = browser.send("Target.attachToTarget", {"targetId": target["targetId"], "flatten": True})[
            "sessionId"]
        for method in ("Page.enable", "Runtime.enable", "Network.enable", "Log.enable"):
            self.send(method)
        self.send("Network.emulateNetworkConditions",
                  {"offline": True, "latency": 0, "downloadThroughput": -1, "uploadThroughput": -1})
        self.send("Target.setAutoAttach", {"autoAttach": True, "waitForDebuggerOnStart": False, "flatten": True})

    def send(self, method, params=None, timeout=120):
        return self.browser.send(method, params, self.session, timeout)

    def navigate(self, url):
        start = len(self.browser.events)
        self.send("Page.navigate", {"url": url})
        self.browser.wait_event(lambda s, m, p: s == self.session and m == "Page.loadEventFired", start=start)

    def evaluate(self, expression, timeout=120):
        """The value of a script expression (awaited if it is a promise), as JSON."""
        result = self.send("Runtime.evaluate", {"expression": expression, "awaitPromise": True,
                                                "returnByValue": True, "timeout": timeout * 1000}, timeout + 5)
        if "exceptionDetails" in result:
            details = result["exceptionDetails"]
            raise DevToolsError("script failed: %s" % details.get("exception", {}).get("description", details))
        return result["result"].get("value")

    def wait_for(self, expression, timeout=120):
        """Polls until the expression is true; returns its value."""
        deadline = time.monotonic() + timeout
        while True:
            value = self.evaluate(expression)
            if value:
                return value
            if time.monotonic() > deadline:
                raise DevToolsError("never true: " + expression)
            time.sleep(0.05)
