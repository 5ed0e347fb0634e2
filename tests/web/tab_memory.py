"""The memory of a browser's tab: the proportional set size of all the
browser's processes (shared pages counted once across them), sampled while
a page works; the bound the page keeps to; and the hostile plots it is
held to with. Shared by the page's memory test and bench/page_use.py."""
import os
import struct
import threading
import time

MIB = 1 << 20
# The page's own output limit: plt2dxf's, but at most 2 GiB.
PAGE_LIMIT = 2 << 30


def memory_bound(plot_size, written):
    """What a plot may add to the idle page's memory: the DXF handed to the
    download (a Blob, which chromium keeps in memory up to 2 GB), what the
    workers hold of the plot while they read and draw it (at most four
    copies), and a fixed part (the workers' modules, the view's drawing and
    its bitmaps)."""
    return written + 4 * plot_size + (512 << 20)


def page_limit(plot_size):
    return min(PAGE_LIMIT, 100 * plot_size + (64 << 20))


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
    """The proportional set size of the process tree, bytes."""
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
    """The peak of memory(root), sampled every tenth of a second."""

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


def header():
    """PC-CARDS in millimetres, extents 0..1000."""
    return struct.pack("<4xHHHHBxBx", 0, 0, 1000, 1000, 3, 1)


def write_packed(path, kind, size):
    """Tags of one kind side by side to size bytes: each record's data are
    the tags after it (a polygon's list runs to the file's end)."""
    head = header()
    with open(path, "wb") as f:
        f.write(head + bytes([kind, 0x80]) * ((size - len(head)) // 2))


def write_zeros(path, size):
    """Zero bytes: a header of nothing and a layer table over the whole file."""
    with open(path, "wb") as f:
        f.truncate(size)


def write_layers(path, entries=1_000_000, lines=500_000):
    """A layer table of a million entries, then 500 k lines side by side."""
    with open(path, "wb") as f:
        f.write(header()[:20])
        f.write((b"LAYER " + bytes([1, 0])) * entries)
        f.write(bytes(8) + b"\xa9\x80\x00\x01")
        f.write(b"".join(b"\xa8\x80\x00\x01" + struct.pack("<HHHH", i % 1000, 0, i % 1000, 500)
                         for i in range(lines)))


# The hostile plots: (label, file name, writer).
HOSTILE = [
    ("1 MB of packed circle tags", "packed-circles-1mb.plt", lambda path: write_packed(path, 0xA5, MIB)),
    ("1 MB of packed polygon tags", "packed-polygons-1mb.plt", lambda path: write_packed(path, 0xA3, MIB)),
    ("14 MB of 1 M layer entries and 500 k lines", "layers-14mb.plt", write_layers),
    ("100 MB of zero bytes", "zeros-100mb.plt", lambda path: write_zeros(path, 100 * 10**6)),
    ("100 MB of packed polygon tags", "packed-polygons-100mb.plt",
     lambda path: write_packed(path, 0xA3, 100 * MIB)),
]


def hostile_plot(work, name):
    """The path of the hostile plot of that file name, written if missing."""
    for _, file_name, writer in HOSTILE:
        if file_name == name:
            path = os.path.join(work, file_name)
            if not os.path.exists(path):
                writer(path)
            return path
    raise KeyError(name)


def use_plot(browser_class, page_class, page_path, path, downloads, wait=900):
    """One plot used on a fresh page, as a person would: chosen, its
    summary, its view painted (or its reason why not), dragged and zoomed,
    its DXF downloaded. What was seen and measured: the idle page's memory
    and the peak while the plot was used (bytes), the longest task of the
    page's thread (ms), the seconds to the summary, to the view and in all,
    how the view and the DXF ended, the DXF's bytes written, and each status
    text and progress value shown while the DXF was made."""
    browser = browser_class()
    try:
        page = page_class(browser)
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
        page.wait_for("!!document.querySelector('.file[data-done]')", wait)
        summary = time.monotonic() - started
        drawn = None
        view = "no view"
        if page.evaluate("!!document.querySelector('.view') && document.querySelector('.view').offsetParent !== null"):
            page.wait_for("(d => d.painted || 'failed' in d || 'empty' in d)(document.querySelector('.view').dataset)",
                          wait)
            drawn = time.monotonic() - started
            view = page.evaluate("""(v => v.dataset.painted ? 'painted' : ('tooLarge' in v.dataset ? 'too large: ' :
                'failed' in v.dataset ? 'failed: ' : 'empty: ') + v.querySelector('.none').textContent)
                (document.querySelector('.view'))""")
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
            # Every status and progress value shown while the DXF is made.
            page.evaluate("""(() => { window.shown = []; const file = document.querySelector('.file');
                new MutationObserver(() => window.shown.push([file.querySelector('.status').textContent,
                    file.querySelector('progress').getAttribute('value')]))
                .observe(file, {subtree: true, childList: true, characterData: true, attributes: true}); })()""")
            start = len(browser.events)
            box = page.evaluate("(() => { const e = document.querySelector('[data-get=dxf]'); e.scrollIntoView();"
                                " const r = e.getBoundingClientRect(); return [r.left + 5, r.top + 5]; })()")
            for kind in ("mousePressed", "mouseReleased"):
                page.send("Input.dispatchMouseEvent", {"type": kind, "x": box[0], "y": box[1], "button": "left",
                                                       "clickCount": 1})
            deadline = time.monotonic() + wait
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
                    written = page_limit(os.path.getsize(path))
                time.sleep(0.1)
            outcome = outcome or "no DXF after %d s" % wait
        total = time.monotonic() - started
        time.sleep(1)
        peak = sampler.stop()
        longest = page.evaluate("window.longest")
        shown = page.evaluate("window.shown || []")
    finally:
        browser.close()
    return {"size": os.path.getsize(path), "idle": idle, "peak": peak, "longest": longest, "summary": summary,
            "drawn": drawn, "view": view, "total": total, "outcome": outcome, "written": written, "shown": shown}
