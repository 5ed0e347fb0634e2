#!/usr/bin/env python3
"""dist/quernel.html in headless Firefox ESR from file://, driven through
Marionette: the examples' summaries, a download and quernel.convert against
plt2dxf; the view painted; failed files; a file dropped anywhere; the
keyboard's way to the chooser; one language, remembered; the policy.

  check_page_firefox.py PAGE PLT2DXF EXAMPLES WORKDIR
"""
import base64
import json
import os
import re
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from marionette import Firefox, MarionetteError  # noqa: E402

VARIANTS = {"dxf": [], "declare": ["--declare"], "utf8": ["--declare", "--utf8"]}
CYRILLIC = re.compile("[\u0400-\u04ff]")
failures = []
# The pixels of the first view that are not white paper.
INK = """(() => { const c = document.querySelector('.view canvas');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data; let ink = 0;
    for (let i = 0; i < d.length; i += 4) if (d[i] !== 255 || d[i + 1] !== 255 || d[i + 2] !== 255) ++ink;
    return ink; })()"""


def fail(message):
    failures.append(message)
    print("check_page_firefox: " + message[:1500], flush=True)


def plt2dxf(tool, path, *options):
    return subprocess.run([tool, *options, "-o", "-", path], capture_output=True).stdout


def summary_lines(tool, path, separator):
    lines = subprocess.run([tool, "-i", path], capture_output=True, env=dict(os.environ, LC_ALL="C")).stdout
    lines = lines.decode().splitlines()
    return [line.replace(".", separator) if i in (2, 3, 4, 5) else line for i, line in enumerate(lines)]


def fresh(f, url):
    f.navigate(url)
    f.evaluate("localStorage.clear()")
    f.navigate(url)
    f.evaluate("quernel.fonts()")


def names(f):
    return f.evaluate("[...document.querySelectorAll('.file .name')].map(n => n.textContent)")


def check_conversion(f, tool, examples, downloads):
    separator = f.evaluate("new Intl.NumberFormat().formatToParts(1.5).find(p => p.type === 'decimal').value")
    paths = [os.path.join(examples, "board.plt"), os.path.join(examples, "schematic.plt")]
    f.set_files("#files", paths)
    f.wait_for("document.querySelectorAll('.file[data-done]').length === 2", 60)
    shown = f.evaluate("[...document.querySelectorAll('.file')].map(a => [...a.querySelectorAll('.summary li')]"
                       ".map(li => li.textContent))")
    for path, lines in zip(paths, shown):
        if lines != summary_lines(tool, path, separator):
            fail("%s: summary %r" % (os.path.basename(path), lines))
    for path in paths:
        data = list(open(path, "rb").read())
        for variant, options in VARIANTS.items():
            got = f.evaluate("quernel.convert(new Uint8Array(%s), 'italict', {declare: %s, utf8: %s})"
                             ".then(d => btoa(Array.from(d, c => String.fromCharCode(c)).join('')))"
                             % (json.dumps(data), json.dumps(variant != "dxf"), json.dumps(variant == "utf8")))
            if base64.b64decode(got) != plt2dxf(tool, path, "-f", "italict", *options):
                fail("quernel.convert(%s, %s) differs from plt2dxf" % (os.path.basename(path), variant))
    # A real download, to the profile's download folder.
    f.click(".file:nth-of-type(1) [data-get=dxf]")
    target = os.path.join(downloads, "board.dxf")
    deadline = time.monotonic() + 30
    while not (os.path.exists(target) and os.path.getsize(target) > 0) and time.monotonic() < deadline:
        time.sleep(0.1)
    time.sleep(0.5)
    if not os.path.exists(target) or open(target, "rb").read() != plt2dxf(tool, paths[0]):
        fail("the board's DXF download %s" % ("differs from plt2dxf" if os.path.exists(target) else "is missing"))
    # The view is painted (an OffscreenCanvas in the painter's worker).
    f.wait_for("document.querySelector('.view').dataset.painted", 30)
    ink = f.evaluate(INK)
    if ink < 1000:
        fail("the board's view holds %d pixels of ink" % ink)
    # The layer boxes: none leaves the paper, all brings the same picture
    # back. The picture with all layers is taken from a repaint too, as the
    # first paint's letters may come from another face where fonts are few.
    shown = {}
    for how, want in (("all", lambda n: n > 0), ("none", lambda n: n == 0), ("all", lambda n: n == shown["all"])):
        painted = f.evaluate("document.querySelector('.view').dataset.painted")
        f.click("[data-layers=%s]" % how)
        f.wait_for("document.querySelector('.view').dataset.painted !== %s" % json.dumps(painted), 30)
        count = f.evaluate(INK)
        if not want(count):
            fail("with %s of the board's layers shown the view has %d pixels of ink (all: %d)"
                 % (how, count, shown.get("all", ink)))
        shown.setdefault(how, count)


def check_failures(f, url, work):
    fresh(f, url)
    if f.evaluate("[...document.querySelectorAll('#all, #clear')].some(e => e.offsetParent !== null)"):
        fail("the empty page shows the zip bar or the removal")
    folder = os.path.join(work, "odd")
    os.makedirs(folder, exist_ok=True)
    paths = []
    for name, data in (("empty.plt", b""), ("five.plt", b"\x00\x01\x02\x03\x04")):
        paths.append(os.path.join(folder, name))
        with open(paths[-1], "wb") as out:
            out.write(data)
    f.set_files("#files", paths)
    f.wait_for("document.querySelectorAll('.file[data-done]').length === 2", 30)
    shown = f.evaluate("""[...document.querySelectorAll('.file')].map(a => [a.querySelector('.status').className,
        [...a.querySelectorAll('button, .view, .summary')].filter(e => e.offsetParent !== null)
        .map(e => e.dataset.remove !== undefined ? 'remove' : e.className || e.tagName)])""")
    for path, (kind, controls) in zip(paths, shown):
        if "failure" not in kind or controls != ["remove"]:
            fail("%s shows %r, %r" % (os.path.basename(path), kind, controls))
    if f.evaluate("document.getElementById('all').offsetParent !== null"):
        fail("the zip bar shows with only failed files")
    f.click("#clear")
    if names(f):
        fail("removing all leaves %r" % names(f))


def check_drop_and_keyboard(f, url, examples):
    fresh(f, url)
    board = list(open(os.path.join(examples, "board.plt"), "rb").read())
    # Dropped on the title, outside the box.
    f.evaluate("""(() => { const t = new DataTransfer(); t.items.add(new File([new Uint8Array(%s)], 'dropped.plt'));
        for (const type of ['dragenter', 'dragover', 'drop'])
          document.querySelector('h1').dispatchEvent(new DragEvent(type, {dataTransfer: t, bubbles: true,
                                                                          cancelable: true})); })()"""
               % json.dumps(board))
    f.wait_for("document.querySelectorAll('.file[data-done]').length === 1", 30)
    if names(f) != ["dropped.plt"] or f.evaluate("document.querySelectorAll('.summary li').length") != 14:
        fail("a file dropped on the title gives %r" % names(f))
    # Tab to the chooser and Enter: the input's dialog is asked for.
    fresh(f, url)
    f.evaluate("(() => { window.asked = 0; const input = document.getElementById('files');"
               " input.addEventListener('click', (e) => { ++window.asked; e.preventDefault(); }); })()")
    stops = []
    for _ in range(3):
        f.keys("Tab")
        stops.append(f.evaluate("document.activeElement.id"))
    if stops != ["language", "choose", "font"]:
        fail("Tab goes %r" % stops)
    f.keys("Shift+Tab", "Enter", " ")
    if f.evaluate("window.asked") != 2:
        fail("Enter and Space on the chooser open %r dialogs" % f.evaluate("window.asked"))


def check_language(f, url, examples):
    fresh(f, url)
    f.set_files("#files", [os.path.join(examples, "board.plt")])
    f.wait_for("document.querySelectorAll('.file[data-done]').length === 1", 30)
    f.click("#language")
    text = f.evaluate("document.body.innerText")
    left = [line for line in text.split("\n") if CYRILLIC.search(line)]
    if left != ["Русский"]:
        fail("Cyrillic left after the switch: %r" % left)
    f.navigate(url)
    f.evaluate("quernel.fonts()")
    if f.evaluate("document.documentElement.lang") != "en":
        fail("the language is not remembered")


def check_policy(f, url):
    fresh(f, url)
    policy = f.evaluate("document.querySelector('meta[http-equiv=Content-Security-Policy]').content")
    if "unsafe-inline" in policy:
        fail("the policy allows inline scripts: %r" % policy)
    ran = f.evaluate("(() => { window.ran = false; const s = document.createElement('script');"
                     " s.textContent = 'window.ran = true'; document.body.append(s); return window.ran; })()")
    if ran:
        fail("an inserted script ran")


def main():
    page_path, tool, examples, work = sys.argv[1:5]
    examples = os.path.abspath(examples)
    work = os.path.abspath(work)
    downloads = os.path.join(work, "downloads")
    shutil.rmtree(downloads, ignore_errors=True)
    os.makedirs(downloads)
    url = "file://" + os.path.abspath(page_path)
    f = Firefox(downloads)
    started = time.monotonic()
    try:
        fresh(f, url)
        for name, check in (("conversion", lambda: check_conversion(f, tool, examples, downloads)),
                            ("failures", lambda: check_failures(f, url, work)),
                            ("drop and keyboard", lambda: check_drop_and_keyboard(f, url, examples)),
                            ("language", lambda: check_language(f, url, examples)),
                            ("policy", lambda: check_policy(f, url))):
            check()
            print("check_page_firefox: %s (%.1f s)" % (name, time.monotonic() - started), flush=True)
    except MarionetteError as error:
        fail(str(error))
    finally:
        f.close()
    print("check_page_firefox: %s" % ("%d failures" % len(failures) if failures else "all as they should be"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
