#!/usr/bin/env python3
"""dist/quernel.html in headless chromium, from file:// with the network off:
its summaries, its downloads in every variant (and the SVG) and its scripting
interface against plt2dxf, on the examples and on generated plot files of every record
kind; its messages for files that are no plot; a large plot converted in the
worker while the page goes on answering; no request beyond the page's own
file; a screenshot.

  check_page.py PAGE PLT2DXF EXAMPLES WORKDIR
"""
import base64
import hashlib
import io
import json
import os
import random
import shutil
import socket
import subprocess
import sys
import threading
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "model"))
sys.path.insert(0, HERE)
from check_model import plot_file  # noqa: E402
from devtools import Browser, DevToolsError, Page  # noqa: E402

# The core with FreeType, its face and the PNG and PDF writers: some 1.67 MB.
LARGEST_PAGE = 1_750_000
GENERATED = 240
VARIANTS = {"dxf": [], "declare": ["--declare"], "utf8": ["--declare", "--utf8"]}
# Fonts a user can type (the page's names are text): listed ones with their
# factors, one that is not listed, none, and a Cyrillic one with a comma.
FONTS = ["romans", "italict", "Arial Cyr", "romand", "mine", "", "Шрифт,1"]
# Typed names the list lacks, each in every variant: letters that 1251 spells
# only above 0x7F (whose bytes can read as UTF-8), letters it lacks, Greek, a
# comma and the empty name.
TYPED_FONTS = ["Сё", "Grüße", "Ελληνικά", "a,b", "", "ёЁ,№"]
failures = []


def fail(message):
    failures.append(message)
    if len(failures) <= 10:
        print("check_page: " + message[:1500], flush=True)


def plt2dxf_output(plt2dxf, path, variant, font):
    result = subprocess.run([plt2dxf, *VARIANTS[variant], "-f", font, "-o", "-", path], capture_output=True)
    return result.stdout if result.returncode == 0 else None


def native_svg(plt2dxf, path, font):
    result = subprocess.run([plt2dxf, "--to", "svg", "-f", font, "-o", "-", path], capture_output=True)
    return result.stdout if result.returncode == 0 else None


def gerber_files(data):
    """A Gerber zip's files by name, each text with the program that made it as plt2dxf."""
    archive = zipfile.ZipFile(io.BytesIO(data))
    return {name: archive.read(name).replace(b",quernel.html,", b",plt2dxf,").replace(b'"quernel.html"', b'"plt2dxf"')
            for name in archive.namelist()}


def plt2dxf_summary(plt2dxf, path, separator):
    result = subprocess.run([plt2dxf, "-i", path], capture_output=True, env=dict(os.environ, LC_ALL="C"))
    lines = result.stdout.decode().splitlines()
    # The C locale's point, in the four extents only, becomes the page's separator.
    return [line.replace(".", separator) if i in (2, 3, 4, 5) else line for i, line in enumerate(lines)]


class Proxy:
    """The browser's proxy: takes every connection and closes it, counting."""

    def __init__(self):
        self.socket = socket.socket()
        self.socket.bind(("127.0.0.1", 0))
        self.socket.listen(16)
        self.port = self.socket.getsockname()[1]
        self.connections = 0
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        while True:
            try:
                connection, _ = self.socket.accept()
            except OSError:
                return
            self.connections += 1
            connection.close()


def make_files(work, examples):
    """The files the page is given: the examples, generated plots, and odd ones."""
    folder = os.path.join(work, "input")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    paths = [os.path.join(examples, "board.plt"), os.path.join(examples, "schematic.plt")]
    rng = random.Random(20261219)
    for i in range(GENERATED):
        path = os.path.join(folder, "g%03d.plt" % i)
        with open(path, "wb") as f:
            f.write(plot_file(rng))
        paths.append(path)
    return paths


def odd_files(work):
    folder = os.path.join(work, "odd")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    files = {}

    def write(name, data):
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(data)
        files[name] = path

    write("short.plt", b"\x00\x01\x02\x03\x04")
    write("text.plt", b"IN;SP1;PU0,0;PD1000,0,1000,1000;PU;SP0;\n")  # HP-GL, no record tag
    # Polygon tags with no end of list: each lists the rest of the file, and
    # the document grows with the square of the file's size, past the limit.
    write("packed.plt", bytes(4) + bytes(8) + bytes([2, 0, 1, 0, 0, 0, 0, 0]) + bytes(8) + b"\xa3\x80" * 12000)
    path = os.path.join(folder, "huge.plt")  # one byte past 1 GiB, sparse
    with open(path, "wb") as f:
        f.truncate((1 << 30) + 1)
    files["huge.plt"] = path
    return files


class Checker:
    def __init__(self, page_path, plt2dxf, work):
        self.plt2dxf = plt2dxf
        self.work = work
        self.downloads = os.path.join(work, "downloads")
        shutil.rmtree(self.downloads, ignore_errors=True)
        os.makedirs(self.downloads)
        self.proxy = Proxy()
        self.browser = Browser(["--proxy-server=127.0.0.1:%d" % self.proxy.port, "--proxy-bypass-list=<-loopback>"])
        self.page = Page(self.browser)
        self.url = "file://" + os.path.abspath(page_path)
        self.browser.send("Browser.setDownloadBehavior",
                          {"behavior": "allowAndName", "downloadPath": self.downloads, "eventsEnabled": True})
        # The browser's language: Russian, whose decimal separator is a comma.
        self.page.send("Emulation.setLocaleOverride", {"locale": "ru-RU"})
        self.page.navigate(self.url)
        self.page.evaluate("window.quernel.fonts()")

    def set_files(self, paths):
        document = self.page.send("DOM.getDocument")["root"]["nodeId"]
        node = self.page.send("DOM.querySelector", {"nodeId": document, "selector": "#files"})["nodeId"]
        self.page.send("DOM.setFileInputFiles", {"nodeId": node, "files": [os.path.abspath(p) for p in paths]})

    def articles(self):
        return self.page.evaluate("""[...document.querySelectorAll('.file')].map(a => ({
            name: a.querySelector('.name').textContent, status: a.querySelector('.status').textContent,
            kind: a.querySelector('.status').className, done: 'done' in a.dataset,
            summary: [...a.querySelectorAll('.summary li')].map(li => li.textContent)}))""")

    def wait_done(self, count, timeout=300):
        self.page.wait_for("document.querySelectorAll('.file[data-done]').length >= %d" % count, timeout)

    def click(self, selector):
        """A real click (a user's gesture) on the element the selector names;
        again where a row above it changed its height (a view that came)
        between the measure and the click, so that it landed elsewhere."""
        for _ in range(3):
            box = self.page.evaluate("""(() => { const e = document.querySelector(%s);
                e.scrollIntoView({block: 'center'}); window.clickedRight = false;
                e.addEventListener('click', () => (window.clickedRight = true), {once: true});
                const r = e.getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; })()"""
                                     % json.dumps(selector))
            for kind in ("mousePressed", "mouseReleased"):
                self.page.send("Input.dispatchMouseEvent",
                               {"type": kind, "x": box[0], "y": box[1], "button": "left", "clickCount": 1})
            if self.page.evaluate("window.clickedRight"):
                return
        raise DevToolsError("the clicks missed %s: the page kept moving under them" % selector)

    def download(self, selector, timeout=300):
        """Clicks and returns (suggested name, bytes) of the download it starts."""
        start = len(self.browser.events)
        self.click(selector)
        _, _, begin = self.browser.wait_event(lambda s, m, p: m == "Browser.downloadWillBegin", timeout, start)
        self.browser.wait_event(lambda s, m, p: m == "Browser.downloadProgress" and p["guid"] == begin["guid"]
                                and p["state"] in ("completed", "canceled"), timeout, start)
        with open(os.path.join(self.downloads, begin["guid"]), "rb") as f:
            return begin["suggestedFilename"], f.read()

    def set_font(self, font):
        self.page.evaluate("(() => { const f = document.getElementById('font'); f.value = %s;"
                           " f.dispatchEvent(new Event('input')); })()" % json.dumps(font))

    def requests(self):
        """Every URL asked for by the page or its workers."""
        return [p["request"]["url"] for s, m, p in list(self.browser.events) if m == "Network.requestWillBeSent"]

    def close(self):
        self.browser.close()


def check_examples_and_generated(checker, paths):
    separator = ","
    checker.set_files(paths)
    checker.wait_done(len(paths))
    articles = checker.articles()
    if [a["name"] for a in articles] != [os.path.basename(p) for p in paths]:
        fail("the page lists %r" % [a["name"] for a in articles][:5])
        return
    for article, path in zip(articles, paths):
        want = plt2dxf_summary(checker.plt2dxf, path, separator)
        if article["summary"] != want:
            fail("%s: summary %r, want %r" % (article["name"], article["summary"], want))
    if "Редактор \"PC-CARDS\"" not in articles[0]["summary"]:
        fail("the board's summary lacks its editor: %r" % articles[0]["summary"])

    # Each example's own downloads, with a listed font of other factors.
    checker.set_font("italict")
    for index, path in enumerate(paths[:2]):
        for variant in VARIANTS:
            name, data = checker.download(".file:nth-of-type(%d) [data-get=%s]" % (index + 1, variant))
            want = plt2dxf_output(checker.plt2dxf, path, variant, "italict")
            if data != want:
                fail("%s %s: the download %s differs from plt2dxf (%d bytes, want %d)" %
                     (os.path.basename(path), variant, name, len(data), len(want or b"")))
        name, data = checker.download(".file:nth-of-type(%d) [data-get=svg]" % (index + 1))
        if data != native_svg(checker.plt2dxf, path, "italict") or not name.endswith(".svg"):
            fail("%s: the SVG download %s differs from plt2dxf --to svg" % (os.path.basename(path), name))
        # The drawing on the page is that picture.
        try:
            checker.page.wait_for("document.querySelector('.file:nth-of-type(%d) .view').dataset.painted"
                                  % (index + 1), timeout=30)
        except DevToolsError:
            fail("%s: no drawing shown" % os.path.basename(path))
    # The board's Gerber: plt2dxf's files, its texts too (the page has the
    # letters' outlines); the job file, which carries the time, by the files it lists.
    name, data = checker.download(".file:nth-of-type(1) [data-get=gerber]")
    native = subprocess.run([checker.plt2dxf, "--to", "gerber", "-f", "italict", "-o", "-", paths[0]],
                            capture_output=True).stdout
    try:
        ours, theirs = gerber_files(data), gerber_files(native)
        job = json.loads(ours.pop(next(n for n in ours if n.endswith(".gbrjob"))))
        theirs = {n: t for n, t in theirs.items() if not n.endswith(".gbrjob")}
        if not name.endswith(".zip") or sorted(ours) != sorted(theirs) or "board-Text.gbr" not in ours or \
                any(ours[n] != theirs[n] for n in ours):
            fail("board.plt: the Gerber download %s holds %r, not plt2dxf's files %r" %
                 (name, list(ours), list(theirs)))
        if sorted(f["Path"] for f in job["FilesAttributes"]) != sorted(ours):
            fail("board.plt: the Gerber job lists %r" % job["FilesAttributes"])
    except (zipfile.BadZipFile, KeyError, StopIteration, ValueError) as error:
        fail("board.plt: the Gerber download %s: %s" % (name, error))
    status = checker.page.evaluate("document.querySelector('.file:nth-of-type(1) .status').textContent")
    if "letter outlines" in status or "контуров букв" in status:
        fail("board.plt: the Gerber is said to lack its texts: %r" % status)
    checker.set_font("romans")
    # Every file, in one zip per variant.
    for variant in [*VARIANTS, "svg", "gerber"]:
        name, data = checker.download("[data-zip=%s]" % variant)
        try:
            archive = zipfile.ZipFile(io.BytesIO(data))
            bad = archive.testzip()
        except zipfile.BadZipFile as error:
            fail("%s: no zip: %s" % (name, error))
            continue
        if bad:
            fail("%s: entry %s fails its CRC" % (name, bad))
        names = archive.namelist()
        extension = {"svg": ".svg", "gerber": ".zip"}.get(variant, ".dxf")
        want_names = [os.path.splitext(os.path.basename(p))[0] + extension for p in paths]
        if names != want_names:
            fail("%s holds %r" % (name, names[:5]))
            continue
        for entry, path in zip(names, paths):
            if variant == "gerber":
                try:
                    zipfile.ZipFile(io.BytesIO(archive.read(entry))).testzip()
                except zipfile.BadZipFile as error:
                    fail("%s: %s is no zip: %s" % (name, entry, error))
            elif variant == "svg":
                if archive.read(entry) != native_svg(checker.plt2dxf, path, "romans"):
                    fail("%s: %s differs from plt2dxf --to svg" % (name, entry))
            elif archive.read(entry) != plt2dxf_output(checker.plt2dxf, path, variant, "romans"):
                fail("%s: %s differs from plt2dxf %s" % (name, entry, " ".join(VARIANTS[variant])))
    # The scripting interface: every file with one of the fonts, in one of the variants.
    calls = []
    for i, path in enumerate(paths):
        with open(path, "rb") as f:
            data = f.read()
        variant = list(VARIANTS)[i % 3]
        calls.append((path, variant, FONTS[i % len(FONTS)], base64.b64encode(data).decode()))
    script = """(async () => { const out = []; for (const [variant, font, data] of %s) {
        const bytes = Uint8Array.from(atob(data), c => c.charCodeAt(0));
        const dxf = await quernel.convert(bytes, font, {declare: variant !== 'dxf', utf8: variant === 'utf8'});
        let text = ''; for (let i = 0; i < dxf.length; i += 8192) text += String.fromCharCode(...dxf.subarray(i, i + 8192));
        out.push(btoa(text)); } return out; })()""" % json.dumps([[v, f, d] for _, v, f, d in calls])
    results = checker.page.evaluate(script, timeout=300)
    for (path, variant, font, _), got in zip(calls, results):
        if base64.b64decode(got) != plt2dxf_output(checker.plt2dxf, path, variant, font):
            fail("quernel.convert(%s, %r, %s) differs from plt2dxf" % (os.path.basename(path), font, variant))
    typed = [(variant, font) for font in TYPED_FONTS for variant in VARIANTS]
    script = """(async () => { const out = []; const bytes = Uint8Array.from(atob(%s), c => c.charCodeAt(0));
        for (const [variant, font] of %s) {
        const dxf = await quernel.convert(bytes, font, {declare: variant !== 'dxf', utf8: variant === 'utf8'});
        let text = ''; for (let i = 0; i < dxf.length; i += 8192) text += String.fromCharCode(...dxf.subarray(i, i + 8192));
        out.push(btoa(text)); } return out; })()""" % (json.dumps(calls[0][3]), json.dumps(typed))
    results = checker.page.evaluate(script, timeout=300)
    for (variant, font), got in zip(typed, results):
        if base64.b64decode(got) != plt2dxf_output(checker.plt2dxf, calls[0][0], variant, font):
            fail("quernel.convert(%s, %r, %s) differs from plt2dxf" % (os.path.basename(calls[0][0]), font, variant))
    svg = checker.page.evaluate("quernel.svg(Uint8Array.from(atob(%s), c => c.charCodeAt(0)), 'Arial Cyr')"
                                % json.dumps(calls[0][3]))
    if svg.encode() != native_svg(checker.plt2dxf, paths[0], "Arial Cyr"):
        fail("quernel.svg of the board differs from plt2dxf --to svg")
    summary = checker.page.evaluate("(async () => quernel.summary(Uint8Array.from(atob(%s), c => c.charCodeAt(0))))()"
                                    % json.dumps(calls[0][3]))
    if summary != plt2dxf_summary(checker.plt2dxf, paths[0], separator):
        fail("quernel.summary of the board: %r" % summary)


def check_odd_files(checker, files, shown_before):
    checker.set_files(list(files.values()))
    checker.wait_done(shown_before + len(files))
    articles = {a["name"]: a for a in checker.articles()[shown_before:]}
    expected = {
        "short.plt": ("failure", "Это не файл PLT: его размер 5 Байт, а заголовок файла PLT занимает не меньше"),
        "text.plt": ("warning", "В файле нет записей чертежа"),
        "huge.plt": ("failure", "Это не файл PLT: он больше 1 ГБайт."),
        "packed.plt": ("", ""),
    }
    for name, (kind, words) in expected.items():
        article = articles.get(name)
        if not article or kind not in article["kind"] or words not in article["status"]:
            fail("%s: shows %r" % (name, article))
    # The text file converts as plt2dxf converts it, warning and all.
    offset = list(articles).index("text.plt") + shown_before + 1
    _, data = checker.download(".file:nth-of-type(%d) [data-get=dxf]" % offset)
    if data != plt2dxf_output(checker.plt2dxf, files["text.plt"], "dxf", "romans"):
        fail("text.plt: the download differs from plt2dxf")
    # The packed file stops at the output limit, as plt2dxf does.
    if plt2dxf_output(checker.plt2dxf, files["packed.plt"], "dxf", "romans") is not None:
        fail("packed.plt: plt2dxf converted it within its limit; the fixture does not reach the limit")
    offset = list(articles).index("packed.plt") + shown_before + 1
    checker.click(".file:nth-of-type(%d) [data-get=dxf]" % offset)
    checker.page.wait_for("document.querySelector('.file:nth-of-type(%d) .status').classList.contains('failure')"
                          % offset, timeout=300)
    status = checker.page.evaluate("document.querySelector('.file:nth-of-type(%d) .status').textContent" % offset)
    if "DXF вышел бы больше" not in status:
        fail("packed.plt: says %r" % status)


def check_zoom(checker):
    """The board's view: + zooms about the middle, the wheel about the pointer, a drag moves it."""
    view = ".file:nth-of-type(1) .view"
    zoom = "(() => { const z = document.querySelector('%s').zoom; return [z.scale, z.x, z.y]; })()" % view
    checker.click(".file:nth-of-type(1) [data-zoom=fit]")
    fit = checker.page.evaluate(zoom)
    checker.click(".file:nth-of-type(1) [data-zoom=in]")
    larger = checker.page.evaluate(zoom)
    if abs(larger[0] - fit[0] * 1.25) > 1e-9:
        fail("+ zooms from %r to %r" % (fit, larger))
    box = checker.page.evaluate("(() => { const r = document.querySelector('%s').getBoundingClientRect();"
                                " return [r.left + r.width / 2, r.top + r.height / 2]; })()" % view)
    checker.page.send("Input.dispatchMouseEvent", {"type": "mouseWheel", "x": box[0], "y": box[1],
                                                   "deltaX": 0, "deltaY": 100})
    checker.page.wait_for("%s[0] < %r" % (zoom, larger[0]), timeout=10)
    before = checker.page.evaluate(zoom)
    for kind, dx in (("mousePressed", 0), ("mouseMoved", 30), ("mouseMoved", 60), ("mouseReleased", 60)):
        checker.page.send("Input.dispatchMouseEvent", {"type": kind, "x": box[0] + dx, "y": box[1] + dx / 2,
                                                       "button": "left", "buttons": 1, "clickCount": 1})
    after = checker.page.evaluate(zoom)
    if abs(after[1] - before[1] - 60) > 1e-6 or abs(after[2] - before[2] - 30) > 1e-6 or after[0] != before[0]:
        fail("a drag of 60, 30 moves the view from %r to %r" % (before, after))


def check_fonts(checker):
    """The font list is the window's, as plt2dxf --list-fonts prints it."""
    listed = subprocess.run([checker.plt2dxf, "--list-fonts"], capture_output=True, text=True).stdout.splitlines()
    want = [line[1:line.index('"', 1)] for line in listed if line.startswith('"')]
    got = checker.page.evaluate("window.quernel.fonts()")
    if got != [name for name in want if name]:
        fail("the page's font list %r, plt2dxf's %r" % (got, want))


def check_language(checker):
    title = "document.querySelector('[data-text=title]').textContent"
    if checker.page.evaluate(title) != "Конвертор файлов PLT → DXF":
        fail("the page does not start in Russian")
    checker.click("#language")
    if checker.page.evaluate(title) != "PLT to DXF converter":
        fail("the switch does not make the page English")
    short = checker.page.evaluate("[...document.querySelectorAll('.status')].map(s => s.textContent)"
                                  ".find(t => t.includes('header'))")
    if not short:
        fail("the messages beside the files stay Russian after the switch")
    checker.page.navigate(checker.url)
    checker.page.evaluate("window.quernel.fonts()")
    if checker.page.evaluate(title) != "PLT to DXF converter":
        fail("the page forgets English after a reload")
    checker.click("#language")
    checker.page.navigate(checker.url)
    checker.page.evaluate("window.quernel.fonts()")
    if checker.page.evaluate(title) != "Конвертор файлов PLT → DXF":
        fail("the page does not remember Russian after a reload")


def check_licence(checker):
    footer = checker.page.evaluate("(document.querySelector('footer') || {}).textContent || ''")
    if "MIT licence" not in footer or "Copyright" not in footer:
        fail("the page's footer does not name the copyright and the licence: %r" % footer)


def check_large(checker, work):
    """A 20 MB plot: converted in the worker with progress shown, while the page answers."""
    path = os.path.join(work, "large.plt")
    if not os.path.exists(path):
        subprocess.run([sys.executable, os.path.join(HERE, "..", "..", "bench", "make_large_plot.py"), path, "20"],
                       check=True)
    checker.set_files([path])
    checker.wait_done(1)
    start = len(checker.browser.events)
    checker.click(".file [data-get=dxf]")
    shown = set()
    answered = 0
    while True:
        status = checker.page.evaluate("document.querySelector('.file .status').textContent")
        answered += 1
        if "записано" in status:
            shown.add(status)
        if any(m == "Browser.downloadWillBegin" for _, m, _ in checker.browser.events[start:]):
            break
        time.sleep(0.02)
    _, _, begin = checker.browser.wait_event(lambda s, m, p: m == "Browser.downloadWillBegin", 300, start)
    checker.browser.wait_event(lambda s, m, p: m == "Browser.downloadProgress" and p["guid"] == begin["guid"]
                               and p["state"] == "completed", 300, start)
    with open(os.path.join(checker.downloads, begin["guid"]), "rb") as f:
        got = hashlib.sha256(f.read()).hexdigest()
    want = hashlib.sha256(plt2dxf_output(checker.plt2dxf, path, "dxf", "romans")).hexdigest()
    if got != want:
        fail("the large plot's DXF differs from plt2dxf")
    if len(shown) < 2:
        fail("no progress shown while the large plot converted (%r)" % shown)


def main():
    page_path, plt2dxf, examples, work = sys.argv[1:5]
    os.makedirs(work, exist_ok=True)
    size = os.path.getsize(page_path)
    if size >= LARGEST_PAGE:
        fail("the page has %d bytes" % size)
    # The face and the libraries inside go with their notices, as their licences ask.
    with open(page_path, encoding="utf-8") as f:
        page = f.read()
    for notice in ("Bitstream Vera is a trademark of Bitstream, Inc.", "copyright (c) 2022 The FreeType Project"):
        if notice not in page:
            fail("the page lacks the notice %r" % notice)
    paths = make_files(work, examples)
    files = odd_files(work)
    checker = Checker(page_path, plt2dxf, work)
    started = time.monotonic()

    def done(what):
        print("check_page: %s (%.1f s)" % (what, time.monotonic() - started), flush=True)

    try:
        check_fonts(checker)
        check_examples_and_generated(checker, paths)
        done("examples and generated files")
        # The screenshot: the examples, the board first.
        checker.page.evaluate("window.scrollTo(0, 0)")
        shot = checker.page.send("Page.captureScreenshot", {"format": "png"})["data"]
        with open(os.path.join(work, "page.png"), "wb") as f:
            f.write(base64.b64decode(shot))
        check_zoom(checker)
        check_odd_files(checker, files, len(paths))
        done("odd files")
        check_language(checker)
        check_licence(checker)
        check_large(checker, work)
        done("large plot")
        asked = [url for url in checker.requests() if not url.startswith(("file://", "blob:", "data:"))]
        if asked:
            fail("the page asked the network for %r" % asked[:5])
        if checker.proxy.connections:
            fail("%d connections reached the network" % checker.proxy.connections)
        errors = [p for s, m, p in checker.browser.events
                  if m == "Runtime.exceptionThrown" or (m == "Log.entryAdded" and p["entry"]["level"] == "error")]
        if errors:
            fail("the page reported errors: %r" % errors[:3])
    except DevToolsError as error:
        fail(str(error))
    finally:
        checker.close()
    print("check_page: %d files, %s" % (len(paths), "%d failures" % len(failures) if failures else "all as plt2dxf"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
