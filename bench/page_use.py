#!/usr/bin/python3
"""The page in use with large and hostile plots (headless chromium, from
file://): each plot chosen, its summary, its view painted and dragged, its
DXF downloaded. Measured: the longest the page's main thread was busy in
one go (the browser's long tasks: a click waits at most that long), and the
peak memory of all the browser's processes, over the idle page's. Fails
where a task took more than 100 ms or the memory passed its bound.

  bench/page_use.py PAGE WORKDIR [MEGABYTES...]
"""

import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "web"))
from devtools import Browser, DevToolsError, Page  # noqa: E402
from tab_memory import HOSTILE, hostile_plot, memory_bound, use_plot  # noqa: E402

LONGEST_TASK_MS = 100


def make_plots(work, sizes):
    plots = []
    for megabytes in sizes:
        path = os.path.join(work, "use-%dmb.plt" % megabytes)
        if not os.path.exists(path):
            subprocess.run([sys.executable, os.path.join(HERE, "make_large_plot.py"), path, str(megabytes)], check=True)
        plots.append(("%d MB plot" % megabytes, path))
    for label, name, _ in HOSTILE:
        plots.append((label, hostile_plot(work, name)))
    return plots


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
        try:
            r = use_plot(Browser, Page, page_path, path, downloads)
        except DevToolsError as error:
            # The summary or the view never came.
            print("page_use: %s: %s" % (label, error), flush=True)
            failed = True
            continue
        shutil.rmtree(downloads, ignore_errors=True)
        os.makedirs(downloads)
        added = r["peak"] - r["idle"]
        bound = memory_bound(r["size"], r["written"])
        print("page_use: %s: summary %.1f s, view %s (%s), all %.1f s (%s); longest task %.0f ms; memory idle %.0f MB,"
              " peak %.0f MB, added %.0f MB (bound %.0f MB)"
              % (label, r["summary"], "%.1f s" % r["drawn"] if r["drawn"] else "none", r["view"], r["total"],
                 r["outcome"], r["longest"], r["idle"] / 1e6, r["peak"] / 1e6, added / 1e6, bound / 1e6), flush=True)
        if r["longest"] > LONGEST_TASK_MS or added > bound:
            failed = True
    board = os.path.join(HERE, "..", "examples", "board.plt")
    summary, dxf = hostile_then_board(page_path, hostile_plot(work, "packed-polygons-1mb.plt"), board, downloads)
    print("page_use: 1 MB of packed tags, then the board: its summary after %.2f s, its DXF %.2f s after the click"
          % (summary, dxf))
    if summary > 1 or dxf > 1:
        failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
