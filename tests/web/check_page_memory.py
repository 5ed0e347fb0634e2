#!/usr/bin/env python3
"""dist/quernel.html with hostile plots, in headless chromium from file://:
each plot chosen on a fresh page, its summary, its view (painted, or the
reason why not), a drag and a zoom, its DXF downloaded or refused at the
limit, its progress shown on the way; meanwhile the memory of all the browser's processes stays within
the bound of tab_memory.memory_bound over the idle page's. The larger
plots are bench/page_use.py's.

  check_page_memory.py PAGE WORKDIR
"""
import os
import re
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from devtools import Browser, DevToolsError, Page  # noqa: E402
from tab_memory import hostile_plot, memory_bound, use_plot  # noqa: E402

# Each plot, how its view ends and how its DXF ends: packed circles draw
# (in part), packed polygons hand over lists of one point that make no
# shape until the view's bound; their DXFs pass the limit, the layer
# table's does not.
CASES = [
    ("packed-circles-1mb.plt", "painted", "DXF of"),
    ("packed-polygons-1mb.plt", "too large", "DXF вышел бы больше"),
    ("layers-14mb.plt", "painted", "DXF of"),
]
# Long enough for a loaded machine; a view that never comes (lists gone
# through with the square of the file) takes hours.
WAIT = 240


def check_progress(shown, failures):
    """The progress of a DXF of 150 MB, a second or more in the making:
    the bytes written and the share of the plot gone through, which only
    grows, the progress bar with it."""
    parts = []
    for status, value in shown:
        match = re.search(r"записано ([0-9.,]+) МБ, файл пройден на ([0-9]+) %", status)
        if match:
            parts.append(int(match.group(2)))
            if value is None or abs(float(value) * 100 - parts[-1]) >= 1:
                failures.append("progress: %s beside a bar at %s" % (status, value))
    if not parts:
        failures.append("progress: no share of the plot shown while the DXF was made: %s" % shown[:10])
    elif parts != sorted(parts) or parts[-1] > 100:
        failures.append("progress: the shares shown go %s" % parts)


def main():
    page_path, work = sys.argv[1:3]
    os.makedirs(work, exist_ok=True)
    downloads = os.path.join(work, "downloads")
    failures = []
    for name, view, outcome in CASES:
        shutil.rmtree(downloads, ignore_errors=True)
        os.makedirs(downloads)
        try:
            r = use_plot(Browser, Page, page_path, hostile_plot(work, name), downloads, WAIT)
        except DevToolsError as error:
            failures.append("%s: %s" % (name, error))
            continue
        added = r["peak"] - r["idle"]
        bound = memory_bound(r["size"], r["written"])
        print("check_page_memory: %s: view %s after %.1f s, %s after %.1f s in all; memory added %.0f MB (bound %.0f MB)"
              % (name, r["view"], r["drawn"] or 0, r["outcome"], r["total"], added / 1e6, bound / 1e6), flush=True)
        if not r["view"].startswith(view):
            failures.append("%s: the view is %s, not %s" % (name, r["view"], view))
        if outcome not in r["outcome"] or "canceled" in r["outcome"]:
            failures.append("%s: the DXF ended %s" % (name, r["outcome"]))
        if name == "layers-14mb.plt":
            check_progress(r["shown"], failures)
        if added > bound:
            failures.append("%s: the page added %.0f MB, past its bound of %.0f MB" % (name, added / 1e6, bound / 1e6))
    shutil.rmtree(downloads, ignore_errors=True)
    for failure in failures:
        print("check_page_memory: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
