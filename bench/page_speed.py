#!/usr/bin/python3
"""The page against plt2dxf: a 5 MB plot converted in dist/quernel.html
(headless chromium, quernel.convert: to the worker, the WebAssembly core,
and the DXF's bytes back) and by the native plt2dxf -j 1 as a whole
process; then its SVG (quernel.svg) against plt2dxf's, which must be the
same bytes. Medians of alternating runs, and their ratios: at most 3 for
the DXF, 2 for the SVG.

  bench/page_speed.py PAGE PLT2DXF WORKDIR
"""

import base64
import hashlib
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "web"))
from devtools import Browser, Page  # noqa: E402

MEGABYTES = 5
RUNS = 7


def main():
    page_path, plt2dxf, work = sys.argv[1:4]
    os.makedirs(work, exist_ok=True)
    plot = os.path.join(work, "page-%dmb.plt" % MEGABYTES)
    if not os.path.exists(plot):
        subprocess.run([sys.executable, os.path.join(HERE, "make_large_plot.py"), plot, str(MEGABYTES)], check=True)
    output = os.path.join(work, "page-native.dxf")
    with open(plot, "rb") as f:
        data = f.read()
    browser = Browser()
    try:
        page = Page(browser)
        page.navigate("file://" + os.path.abspath(page_path))
        page.evaluate("window.quernel.fonts()")
        page.evaluate("window.plot = Uint8Array.from(atob('%s'), c => c.charCodeAt(0)); plot.length"
                      % base64.b64encode(data).decode())
        size = page.evaluate("quernel.convert(plot).then(dxf => dxf.length)")  # warm: the first compiles
        native, web = [], []
        for _ in range(RUNS):
            start = time.perf_counter()
            subprocess.run([plt2dxf, "-j", "1", "-q", "-o", output, plot], check=True)
            native.append(time.perf_counter() - start)
            web.append(page.evaluate("(async () => { const start = performance.now(); await quernel.convert(plot);"
                                     " return (performance.now() - start) / 1000; })()"))
        svg_output = os.path.join(work, "page-native.svg")
        svg_digest = page.evaluate("quernel.svg(plot).then(async text => [...new Uint8Array(await crypto.subtle"
                                   ".digest('SHA-256', new TextEncoder().encode(text)))]"
                                   ".map(b => b.toString(16).padStart(2, '0')).join(''))")
        svg_native, svg_web = [], []
        for _ in range(RUNS):
            start = time.perf_counter()
            subprocess.run([plt2dxf, "-j", "1", "-q", "-o", svg_output, plot], check=True)
            svg_native.append(time.perf_counter() - start)
            svg_web.append(page.evaluate("(async () => { const start = performance.now(); await quernel.svg(plot);"
                                         " return (performance.now() - start) / 1000; })()"))
    finally:
        browser.close()
    if size != os.path.getsize(output):
        sys.exit("page_speed: the page wrote %d bytes, plt2dxf %d" % (size, os.path.getsize(output)))
    with open(svg_output, "rb") as f:
        native_svg = f.read()
    if hashlib.sha256(native_svg).hexdigest() != svg_digest:
        sys.exit("page_speed: the page's SVG is not plt2dxf's")
    n, w = statistics.median(native), statistics.median(web)
    print("page_speed: %d MB plot, %.1f MB DXF: plt2dxf -j 1 %.3f s, the page %.3f s, %.2f times"
          % (MEGABYTES, size / 1e6, n, w, w / n))
    sn, sw = statistics.median(svg_native), statistics.median(svg_web)
    print("page_speed: %d MB plot, %.1f MB SVG (the same bytes): plt2dxf -j 1 %.3f s, the page %.3f s, %.2f times"
          % (MEGABYTES, len(native_svg) / 1e6, sn, sw, sw / sn))
    return 0 if w <= 3 * n and sw <= 2 * sn else 1


if __name__ == "__main__":
    sys.exit(main())
