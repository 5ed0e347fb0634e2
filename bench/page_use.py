#!/usr/bin/python3
"""The page in use with large and hostile plots (headless chromium, from
file://): each plot chosen, its summary, its view painted and dragged, its
DXF downloaded. Measured: the longest the page's main thread was busy in
one go (the browser's long tasks: a click waits at most that long), and the
peak memory of all the browser's processes, over the idle page's. Fails
where a task took more than 100 ms or the memory passed its bound.

  bench/page_use.py PAGE WORKDIR [MEGABYTES...]
"""

import json
import os
import shutil
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "web"))
from devtools import Browser, Page  # noqa: E402

LONGEST_TASK_MS = 100
# The bound on the memory a plot adds to the idle page's, all the browser's
# processes together: the DXF handed to the download (a Blob, which
# chromium keeps in memory up to 2 GB), what the workers hold of the plot
# while they read and draw it (at most four copies), and a fixed part (the
# workers' modules, the view's drawing and bitmaps).
PAGE_LIMIT = 2 << 30


def memory_bound(plot_size, written):
    return written + 4 * plot_size + (512 << 20)


def process_tree(root):
    """Every process under root (root included), from /proc."""
    children = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            children.setdefault(int(fields[1]), []).append(int(name))
        except OSError:
            continue
    tree, todo = [], [root]
    while todo:
        pid = todo.pop()
        tree.append(pid)
        todo.extend(children.get(pid, []))
    return tree


def memory(root):
    """The proportional set size of the process tree, bytes: shared pages
    counted once across the browser's processes."""
    total = 0
    for pid in process_tree(root):
        try:
            with open("/proc/%d/smaps_rollup" % pid) as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1]) * 1024
                        break
        except OSError:
            continue
    return total


class Sampler:
    def __init__(self, root):
        self.root = root
        self.peak = 0
        self.running = True
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        while self.running:
            self.peak = max(self.peak, memory(self.root))
            time.sleep(0.1)

    def stop(self):
        self.running = False
        self.thread.join()
        return self.peak


def make_plots(work, sizes):
    plots = []
    for megabytes in sizes:
        path = os.path.join(work, "use-%dmb.plt" % megabytes)
        if not os.path.exists(path):
            subprocess.run([sys.executable, os.path.join(HERE, "make_large_plot.py"), path, str(megabytes)], check=True)
        plots.append(("%d MB plot" % megabytes, path))
    # Packed tags: every polygon's list runs to the file's end.
    for megabytes in (1, 100):
        path = os.path.join(work, "use-packed-%dmb.plt" % megabytes)
        if not os.path.exists(path):
            head = bytes(4) + bytes(8) + bytes([2, 0, 1, 0, 0, 0, 0, 0]) + bytes(8)
            with open(path, "wb") as f:
                f.write(head + b"\xa3\x80" * (((megabytes << 20) - len(head)) // 2))
        plots.append(("%d MB of packed tags" % megabytes, path))
    return plots


def run(page_path, label, path, downloads):
    browser = Browser()
    try:
        page = Page(browser)
        browser.send("Browser.setDownloadBehavior",
                     {"behavior": "allowAndName", "downloadPath": downloads, "eventsEnabled": True})
        page.navigate("file://" + os.path.abspath(page_path))
        page.evaluate("window.quernel.fonts()")
        page.evaluate("""window.longest = 0; new PerformanceObserver((list) => { for (const e of list.getEntries())
            window.longest = Math.max(window.longest, e.duration); }).observe({type: 'longtask', buffered: false}); 1""")
        time.sleep(1)
        idle = memory(browser.process.pid)
        sampler = Sampler(browser.process.pid)
        started = time.monotonic()
        document = page.send("DOM.getDocument")["root"]["nodeId"]
        node = page.send("DOM.querySelector", {"nodeId": document, "selector": "#files"})["nodeId"]
        page.send("DOM.setFileInputFiles", {"nodeId": node, "files": [os.path.abspath(path)]})
        page.wait_for("!!document.querySelector('.file[data-done]')", 600)
        summary = time.monotonic() - started
        print("page_use: %s: summary after %.1f s" % (label, summary), flush=True)
        drawn = None
        if page.evaluate("!!document.querySelector('.view') && document.querySelector('.view').offsetParent !== null"):
            page.wait_for("(d => d.painted || 'failed' in d || 'empty' in d)(document.querySelector('.view').dataset)",
                          900)
            drawn = time.monotonic() - started
            # Drag steps and wheel steps over the view.
            box = page.evaluate("(() => { const r = document.querySelector('.view').getBoundingClientRect();"
                                " return [r.left + r.width / 2, r.top + r.height / 2]; })()")
            page.send("Input.dispatchMouseEvent", {"type": "mousePressed", "x": box[0], "y": box[1], "button": "left",
                                                   "buttons": 1, "clickCount": 1})
            for step in range(20):
                page.send("Input.dispatchMouseEvent", {"type": "mouseMoved", "x": box[0] + step * 5, "y": box[1],
                                                       "button": "left", "buttons": 1})
                time.sleep(0.02)
            page.send("Input.dispatchMouseEvent", {"type": "mouseReleased", "x": box[0] + 100, "y": box[1],
                                                   "button": "left", "buttons": 1, "clickCount": 1})
            for _ in range(5):
                page.send("Input.dispatchMouseEvent", {"type": "mouseWheel", "x": box[0], "y": box[1],
                                                       "deltaX": 0, "deltaY": -100})
                time.sleep(0.05)
        outcome = "no DXF button"
        written = 0
        if page.evaluate("!!document.querySelector('[data-get=dxf]') &&"
                         " document.querySelector('[data-get=dxf]').offsetParent !== null"):
            start = len(browser.events)
            box = page.evaluate("(() => { const e = document.querySelector('[data-get=dxf]'); e.scrollIntoView();"
                                " const r = e.getBoundingClientRect(); return [r.left + 5, r.top + 5]; })()")
            for kind in ("mousePressed", "mouseReleased"):
                page.send("Input.dispatchMouseEvent", {"type": kind, "x": box[0], "y": box[1], "button": "left",
                                                       "clickCount": 1})
            deadline = time.monotonic() + 900
            outcome = None
            while outcome is None and time.monotonic() < deadline:
                for _, method, params in browser.events[start:]:
                    if method == "Browser.downloadProgress" and params["state"] in ("completed", "canceled"):
                        outcome = "DXF of %.0f MB %s" % (params["receivedBytes"] / 1e6, params["state"])
                        written = params["receivedBytes"]
                start = len(browser.events)
                status = page.evaluate("document.querySelector('.file .status').className")
                if "failure" in status:
                    outcome = page.evaluate("document.querySelector('.file .status').textContent")
                    # Stopped at the limit: all of it was written first.
                    written = min(PAGE_LIMIT, 100 * os.path.getsize(path) + (64 << 20))
                time.sleep(0.1)
        total = time.monotonic() - started
        time.sleep(1)
        peak = sampler.stop()
        longest = page.evaluate("window.longest")
    finally:
        browser.close()
        shutil.rmtree(downloads, ignore_errors=True)
        os.makedirs(downloads)
    return {"label": label, "size": os.path.getsize(path), "idle": idle, "peak": peak, "longest": longest,
            "summary": summary, "drawn": drawn, "total": total, "outcome": outcome, "written": written}


def hostile_then_board(page_path, hostile, board, downloads):
    """Seconds from the choice of a hostile plot and the board to the
    board's summary, and from the click on its DXF to the download."""
    browser = Browser()
    try:
        page = Page(browser)
        browser.send("Browser.setDownloadBehavior",
                     {"behavior": "allowAndName", "downloadPath": downloads, "eventsEnabled": True})
        page.navigate("file://" + os.path.abspath(page_path))
        page.evaluate("window.quernel.fonts()")
        document = page.send("DOM.getDocument")["root"]["nodeId"]
        node = page.send("DOM.querySelector", {"nodeId": document, "selector": "#files"})["nodeId"]
        started = time.monotonic()
        page.send("DOM.setFileInputFiles", {"nodeId": node, "files": [os.path.abspath(hostile), os.path.abspath(board)]})
        page.wait_for("document.querySelectorAll('.file')[1].querySelectorAll('.summary li').length === 14", 120)
        summary = time.monotonic() - started
        box = page.evaluate("(() => { const e = document.querySelectorAll('.file')[1].querySelector('[data-get=dxf]'); e.scrollIntoView();"
                            " const r = e.getBoundingClientRect(); return [r.left + 5, r.top + 5]; })()")
        start = len(browser.events)
        started = time.monotonic()
        for kind in ("mousePressed", "mouseReleased"):
            page.send("Input.dispatchMouseEvent", {"type": kind, "x": box[0], "y": box[1], "button": "left",
                                                   "clickCount": 1})
        browser.wait_event(lambda s, m, p: m == "Browser.downloadProgress" and p["state"] == "completed", 120, start)
        dxf = time.monotonic() - started
    finally:
        browser.close()
    return summary, dxf


def main():
    page_path, work = sys.argv[1:3]
    sizes = [int(s) for s in sys.argv[3:]] or [20, 100]
    os.makedirs(work, exist_ok=True)
    downloads = os.path.join(work, "page-use-downloads")
    os.makedirs(downloads, exist_ok=True)
    failed = False
    for label, path in make_plots(work, sizes):
        r = run(page_path, label, path, downloads)
        added = r["peak"] - r["idle"]
        bound = memory_bound(r["size"], r["written"])
        print("page_use: %s: summary %.1f s, view %s, all %.1f s (%s); longest task %.0f ms; memory idle %.0f MB,"
              " peak %.0f MB, added %.0f MB (bound %.0f MB)"
              % (label, r["summary"], "%.1f s" % r["drawn"] if r["drawn"] else "none", r["total"], r["outcome"],
                 r["longest"], r["idle"] / 1e6, r["peak"] / 1e6, added / 1e6, bound / 1e6), flush=True)
        if r["longest"] > LONGEST_TASK_MS or added > bound:
            failed = True
    board = os.path.join(HERE, "..", "examples", "board.plt")
    summary, dxf = hostile_then_board(page_path, os.path.join(work, "use-packed-1mb.plt"), board, downloads)
    print("page_use: 1 MB of packed tags, then the board: its summary after %.2f s, its DXF %.2f s after the click"
          % (summary, dxf))
    if summary > 1 or dxf > 1:
        failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
