#!/usr/bin/env python3
"""dist/quernel.html as a person uses it, in headless chromium from file://
with the network off: files and folders dropped anywhere on the page, the
chooser opened by the keyboard alone, failed files and the empty page, files
removed, one language throughout and remembered, a hostile file that does not
hold up the next, the paper, PNG and print, safe zip names and the policy.

  check_page_use.py PAGE PLT2DXF EXAMPLES WORKDIR
"""
import base64
import io
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from devtools import Browser, DevToolsError, Page  # noqa: E402

failures = []


def fail(message):
    failures.append(message)
    print("check_page_use: " + message[:1500], flush=True)


# A plot whose polygon tags never end their lists: each lists the rest of
# the file, and its drawing grows with the square of its size.
def packed_plot(size):
    head = bytes(4) + bytes(8) + bytes([2, 0, 1, 0, 0, 0, 0, 0]) + bytes(8)
    return head + b"\xa3\x80" * ((size - len(head)) // 2)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    return path


class Checker:
    def __init__(self, page_path, plt2dxf, examples, work):
        self.plt2dxf = plt2dxf
        self.examples = os.path.abspath(examples)
        self.work = os.path.abspath(work)
        self.downloads = os.path.join(work, "downloads")
        shutil.rmtree(self.downloads, ignore_errors=True)
        os.makedirs(self.downloads)
        self.browser = Browser()
        self.page = Page(self.browser)
        self.url = "file://" + os.path.abspath(page_path)
        self.browser.send("Browser.setDownloadBehavior",
                          {"behavior": "allowAndName", "downloadPath": self.downloads, "eventsEnabled": True})
        self.page.send("Emulation.setLocaleOverride", {"locale": "ru-RU"})
        self.page.send("Page.setInterceptFileChooserDialog", {"enabled": True})

    def fresh(self):
        """The page anew, with nothing remembered."""
        self.page.navigate(self.url)
        self.page.evaluate("localStorage.clear()")
        self.page.navigate(self.url)
        self.page.evaluate("window.quernel.fonts()")

    def js(self, expression, timeout=120):
        return self.page.evaluate(expression, timeout)

    def choose(self, paths):
        document = self.page.send("DOM.getDocument")["root"]["nodeId"]
        node = self.page.send("DOM.querySelector", {"nodeId": document, "selector": "#files"})["nodeId"]
        self.page.send("DOM.setFileInputFiles", {"nodeId": node, "files": [os.path.abspath(p) for p in paths]})

    def drag_drop(self, paths, x, y):
        """A drag of files and folders from outside, dropped at x, y; what the
        page shows while they are over it."""
        data = {"items": [], "files": [os.path.abspath(p) for p in paths], "dragOperationsMask": 1}
        self.page.send("Input.dispatchDragEvent", {"type": "dragEnter", "x": x, "y": y, "data": data})
        self.page.send("Input.dispatchDragEvent", {"type": "dragOver", "x": x, "y": y, "data": data})
        shown = self.js("getComputedStyle(document.getElementById('drop-cover')).display")
        self.page.send("Input.dispatchDragEvent", {"type": "drop", "x": x, "y": y, "data": data})
        return shown

    def key(self, key, code, vk, shift=False, text=None):
        common = {"key": key, "code": code, "windowsVirtualKeyCode": vk, "modifiers": 8 if shift else 0}
        self.page.send("Input.dispatchKeyEvent", dict(common, type="keyDown", **({"text": text} if text else {})))
        self.page.send("Input.dispatchKeyEvent", dict(common, type="keyUp"))

    def tab(self, shift=False):
        self.key("Tab", "Tab", 9, shift)
        return self.js("(() => { const e = document.activeElement;"
                       " return e.id || e.dataset.get || e.dataset.zip || e.dataset.zoom || e.className || e.tagName; })()")

    def click(self, selector):
        box = self.js("""(() => { const e = document.querySelector(%s); e.scrollIntoView({block: 'center'});
            const r = e.getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; })()"""
                      % json.dumps(selector))
        self.js("(() => { window.clickedRight = false; document.querySelector(%s).addEventListener('click',"
                " () => (window.clickedRight = true), {once: true}); })()" % json.dumps(selector))
        for kind in ("mousePressed", "mouseReleased"):
            self.page.send("Input.dispatchMouseEvent",
                           {"type": kind, "x": box[0], "y": box[1], "button": "left", "clickCount": 1})
        if not self.js("window.clickedRight"):
            raise DevToolsError("the click missed %s: the page moved under it" % selector)

    def wait_download(self, start, timeout=120):
        _, _, begin = self.browser.wait_event(lambda s, m, p: m == "Browser.downloadWillBegin", timeout, start)
        self.browser.wait_event(lambda s, m, p: m == "Browser.downloadProgress" and p["guid"] == begin["guid"]
                                and p["state"] in ("completed", "canceled"), timeout, start)
        with open(os.path.join(self.downloads, begin["guid"]), "rb") as f:
            return begin["suggestedFilename"], f.read()

    def download(self, selector, timeout=120):
        start = len(self.browser.events)
        self.click(selector)
        return self.wait_download(start, timeout)

    def names(self):
        return self.js("[...document.querySelectorAll('.file .name')].map(n => n.textContent)")

    def wait_done(self, count, timeout=120):
        self.page.wait_for("document.querySelectorAll('.file[data-done]').length >= %d" % count, timeout)

    def shot(self, name):
        data = self.page.send("Page.captureScreenshot", {"format": "png"})["data"]
        with open(os.path.join(self.work, name), "wb") as f:
            f.write(base64.b64decode(data))

    def close(self):
        self.browser.close()


# Where a drop lands: the header, the note, beside the box, under the list.
DROP_POINTS = [("the title", 100, 20), ("the note", 300, 60), ("beside the box", 1120, 140), ("the foot", 600, 740)]


def check_drops(c):
    """Files and folders dropped anywhere are taken; a folder's plots (any
    letter case, any depth) keep their paths; other files in it are not."""
    board = os.path.join(c.examples, "board.plt")
    folder = os.path.join(c.work, "Архив")
    shutil.rmtree(folder, ignore_errors=True)
    write(os.path.join(folder, "a.PLT"), open(board, "rb").read())
    write(os.path.join(folder, "Платы", "b.plt"), open(os.path.join(c.examples, "schematic.plt"), "rb").read())
    write(os.path.join(folder, "Платы", "старые", "c.Plt"), open(board, "rb").read())
    write(os.path.join(folder, "readme.txt"), b"not a plot")
    empty = os.path.join(c.work, "empty")
    shutil.rmtree(empty, ignore_errors=True)
    write(os.path.join(empty, "notes.txt"), b"no plots here")
    want_folder = ["Архив/a.PLT", "Архив/Платы/b.plt", "Архив/Платы/старые/c.Plt"]
    for where, x, y in DROP_POINTS:
        c.fresh()
        shown = c.drag_drop([board], x, y)
        if shown != "flex":
            fail("a drag over %s does not show where the drop goes (%s)" % (where, shown))
        try:
            c.wait_done(1, 30)
        except DevToolsError:
            fail("a file dropped on %s is not taken: %r" % (where, c.names()))
            continue
        if c.names() != ["board.plt"]:
            fail("a file dropped on %s gives %r" % (where, c.names()))
        if c.js("getComputedStyle(document.getElementById('drop-cover')).display") != "none":
            fail("the drop cover stays after the drop on %s" % where)
    c.fresh()
    c.drag_drop([folder, board, empty], 600, 700)
    try:
        c.wait_done(5, 30)
    except DevToolsError:
        pass
    names = c.names()
    if sorted(names) != sorted(want_folder + ["board.plt", "empty"]):
        fail("the dropped folders give %r" % names)
    statuses = c.js("[...document.querySelectorAll('.file')].map(a => [a.querySelector('.name').textContent,"
                    " a.querySelector('.status').textContent, a.querySelectorAll('.summary li').length])")
    for name, status, lines in statuses:
        if name == "empty":
            if "нет файлов .plt" not in status:
                fail("the folder of no plots says %r" % status)
        elif lines != 14:
            fail("%s from the folder shows %d summary lines (%r)" % (name, lines, status))
    # The zip keeps the folders' paths.
    _, data = c.download("[data-zip=dxf]")
    entries = zipfile.ZipFile(io.BytesIO(data)).namelist()
    if sorted(entries) != sorted(["Архив/a.dxf", "Архив/Платы/b.dxf", "Архив/Платы/старые/c.dxf", "board.dxf"]):
        fail("the zip of the dropped folder holds %r" % entries)
    # A drop made by a script (no file system entries) is taken as well.
    c.fresh()
    c.js("""(() => { const t = new DataTransfer();
        t.items.add(new File([new Uint8Array(%s)], 'synthetic.plt'));
        document.querySelector('h1').dispatchEvent(new DragEvent('drop', {dataTransfer: t, bubbles: true,
                                                                           cancelable: true})); })()"""
         % json.dumps(list(open(board, "rb").read())))
    c.wait_done(1, 30)
    if c.names() != ["synthetic.plt"] or c.js("document.querySelectorAll('.summary li').length") != 14:
        fail("a script's drop gives %r" % c.names())


def check_keyboard(c):
    """Tab goes through the controls in the page's order; Enter or Space on
    the chooser opens the file dialog, and the file chosen there is opened."""
    board = os.path.join(c.examples, "board.plt")
    for key, code, vk, text in (("Enter", "Enter", 13, "\r"), (" ", "Space", 32, " ")):
        c.fresh()
        stops = [c.tab(), c.tab(), c.tab()]
        if stops != ["language", "choose", "font"]:
            fail("Tab goes %r on the empty page" % stops)
        if c.tab(shift=True) != "choose":
            fail("Shift+Tab does not go back to the chooser")
        start = len(c.browser.events)
        c.key(key, code, vk, text=text)
        try:
            _, _, opened = c.browser.wait_event(lambda s, m, p: m == "Page.fileChooserOpened", 10, start)
        except DevToolsError:
            fail("%r on the chooser opens no file dialog" % key)
            continue
        if opened.get("mode") != "selectMultiple":
            fail("the file dialog takes %r" % opened.get("mode"))
        c.page.send("DOM.setFileInputFiles", {"backendNodeId": opened["backendNodeId"], "files": [board]})
        c.wait_done(1, 30)
        if c.names() != ["board.plt"]:
            fail("the file chosen by keyboard gives %r" % c.names())
    # With a file open, Tab passes every control once, in the page's order.
    c.page.wait_for("document.querySelector('.view').dataset.painted", 30)
    order = c.js("""[...document.querySelectorAll('button, input, [tabindex]')].filter(e => e.tabIndex >= 0
        && e.offsetParent !== null && !e.disabled).map(e => e.id || e.dataset.get || e.dataset.zip || e.dataset.zoom
        || e.className || e.tagName)""")
    c.js("document.activeElement.blur(); window.scrollTo(0, 0)")
    c.page.send("Input.dispatchMouseEvent", {"type": "mousePressed", "x": 5, "y": 5, "button": "left", "clickCount": 1})
    c.page.send("Input.dispatchMouseEvent", {"type": "mouseReleased", "x": 5, "y": 5, "button": "left", "clickCount": 1})
    stops = [c.tab() for _ in order]
    if stops != order:
        fail("Tab goes %r, the page's order is %r" % (stops, order))
    if not {"view", "remove", "dxf", "png", "clear"} <= set(stops):
        fail("Tab misses controls: %r" % stops)
    # The view answers the keyboard: + zooms, 0 fits.
    c.js("document.querySelector('.view').focus()")
    scale = "document.querySelector('.view').zoom.scale"
    fit = c.js(scale)
    c.key("+", "Equal", 187, shift=True, text="+")
    if abs(c.js(scale) - fit * 1.25) > 1e-9:
        fail("+ on the view zooms from %r to %r" % (fit, c.js(scale)))
    c.key("0", "Digit0", 48, text="0")
    if abs(c.js(scale) - fit) > 1e-9:
        fail("0 on the view does not fit it")


def visible(c, selector):
    return c.js("[...document.querySelectorAll(%s)].filter(e => e.offsetParent !== null || "
                "getComputedStyle(e).position === 'fixed' && getComputedStyle(e).display !== 'none')"
                ".map(e => e.dataset.get || e.dataset.zip || e.dataset.remove !== undefined && 'remove' || e.id"
                " || e.className)" % json.dumps(selector))


def check_failures(c):
    """A failed file shows its message and a way to remove it, nothing else;
    the zip bar comes only with something to zip; removing one file or all."""
    c.fresh()
    if visible(c, "#all, #clear, .file"):
        fail("the empty page shows %r" % visible(c, "#all, #clear, .file"))
    odd = os.path.join(c.work, "odd")
    cases = [("empty.plt", b"", "размер 0 Байт"), ("fourteen.plt", bytes(14), "Ошибка"),
             ("five.plt", b"\x00\x01\x02\x03\x04", "размер 5 Байт")]
    paths = [write(os.path.join(odd, name), data) for name, data, _ in cases]
    c.choose(paths)
    c.wait_done(len(cases), 30)
    shown = c.js("""[...document.querySelectorAll('.file')].map(a => [a.querySelector('.name').textContent,
        a.querySelector('.status').textContent, [...a.querySelectorAll('button, .view, .summary, canvas')]
        .filter(e => e.offsetParent !== null).map(e => e.dataset.remove !== undefined ? 'remove' : e.className
        || e.tagName)])""")
    for (name, _, words), (shown_name, status, controls) in zip(cases, shown):
        if shown_name != name or "failure" not in c.js(
                "document.querySelectorAll('.file .status')[%d].className" % cases.index((name, _, words))):
            fail("%s: shown as %r %r" % (name, shown_name, status))
        if controls != ["remove"]:
            fail("%s (%s) shows %r" % (name, status, controls))
    fourteen = shown[1][1]
    if "Ошибка" not in fourteen and "не файл" not in fourteen:
        fail("fourteen.plt says %r" % fourteen)
    if visible(c, "#all"):
        fail("the zip bar shows with only failed files")
    if visible(c, "#clear") != ["clear"]:
        fail("no way to remove every file")
    # One good file brings the zip bar; removing it takes it away again.
    c.choose([os.path.join(c.examples, "board.plt")])
    c.wait_done(len(cases) + 1, 30)
    if visible(c, "#all") != ["all"]:
        fail("the zip bar does not show with a good file")
    c.click(".file:nth-of-type(4) [data-remove]")
    if c.names() != [name for name, _, _ in cases] or visible(c, "#all"):
        fail("removing the board leaves %r, zip bar %r" % (c.names(), visible(c, "#all")))
    c.click(".file:nth-of-type(1) [data-remove]")
    if c.names() != [name for name, _, _ in cases[1:]]:
        fail("removing the first leaves %r" % c.names())
    if c.js("document.activeElement.dataset.remove") is None:
        fail("the focus is lost after a removal")
    c.click("#clear")
    if c.names() or visible(c, "#all, #clear"):
        fail("removing all leaves %r and %r" % (c.names(), visible(c, "#all, #clear")))
    # An empty drawing says so.
    c.choose([write(os.path.join(odd, "text.plt"), b"IN;SP1;PU0,0;PD1000,0,1000,1000;PU;SP0;\n")])
    c.wait_done(1, 30)
    c.page.wait_for("'empty' in document.querySelector('.view').dataset", 30)
    none = c.js("document.querySelector('.view .none').textContent")
    if "Рисунка нет" not in none:
        fail("an empty drawing says %r" % none)


CYRILLIC = re.compile("[\u0400-\u04ff]")


def check_language(c):
    """After the switch no Cyrillic is left but in file names and drawings,
    the summary and the zip line included; the choice is remembered and said."""
    c.fresh()
    c.choose([os.path.join(c.examples, "board.plt"), os.path.join(c.examples, "schematic.plt"),
              write(os.path.join(c.work, "odd", "five.plt"), b"\x00\x01\x02\x03\x04")])
    c.wait_done(3, 30)
    c.download("[data-zip=dxf]")
    if not CYRILLIC.search(c.js("document.getElementById('all-status').textContent")):
        fail("the zip line is not Russian before the switch")
    c.click("#language")
    # What a person reads: the text, titles and button labels, file names and
    # drawings (their texts are in canvases) aside.
    left = c.js("""(() => { const names = new Set([...document.querySelectorAll('.file .name')]);
        const out = []; const walk = (node) => { for (const child of node.childNodes) {
          if (names.has(child) || child.nodeName === 'SCRIPT' || child.nodeName === 'TEMPLATE'
              || child.nodeName === 'DATALIST' || child.nodeName === 'STYLE') continue;
          if (child.nodeType === 3 && child.parentElement.offsetParent !== null) out.push(child.textContent);
          if (child.nodeType === 1) { if (child.title) out.push(child.title); walk(child); } } };
        walk(document.body); return out.join('\\n'); })()""")
    found = [line for line in left.split("\n") if CYRILLIC.search(line)]
    if found != ["Русский"]:
        fail("Cyrillic left after the switch: %r" % found[:10])
    summary = c.js("[...document.querySelectorAll('.file')][0].querySelector('.summary').innerText")
    for want in ('Editor "PC-CARDS"', "File size  1114 bytes", "Lines = 29", "Filled rectangles = 5",
                 "Polygons = 2", "Xmax = 60   mm"):
        if want not in summary:
            fail("the English summary lacks %r: %r" % (want, summary))
    if "remembered" not in c.js("document.getElementById('remembered').textContent"):
        fail("the page does not say what it remembers")
    c.js("(() => { const f = document.getElementById('font'); f.value = 'italict';"
         " f.dispatchEvent(new Event('input')); })()")
    c.page.navigate(c.url)
    c.js("window.quernel.fonts()")
    if (c.js("document.documentElement.lang"), c.js("document.getElementById('font').value")) != ("en", "italict"):
        fail("after a reload: %r" % [c.js("document.documentElement.lang"), c.js("document.getElementById('font').value")])


def check_queue(c):
    """A hostile plot first: the board after it gets its summary and its DXF
    while the hostile drawing is still being made."""
    c.fresh()
    hostile = write(os.path.join(c.work, "hostile.plt"), packed_plot(1 << 20))
    c.choose([hostile, os.path.join(c.examples, "board.plt")])
    c.page.wait_for("document.querySelectorAll('.file')[1].querySelectorAll('.summary li').length === 14", 30)
    # Both summaries shown, so that the board's buttons stay where they are.
    c.wait_done(2, 30)
    start = len(c.browser.events)
    c.click(".file:nth-of-type(2) [data-get=dxf]")
    name, data = c.wait_download(start, 30)
    want = subprocess.run([c.plt2dxf, "-o", "-", os.path.join(c.examples, "board.plt")], capture_output=True).stdout
    if name != "board.dxf" or data != want:
        fail("the board's DXF after the hostile file: %s, %d bytes" % (name, len(data)))
    hostile_view = c.js("document.querySelector('.file .view').dataset.painted || 'none'")
    if hostile_view != "none":
        fail("the hostile drawing was done before the board (%s): the check shows nothing" % hostile_view)
    # A zoom of the board is painted while the hostile drawing goes on.
    c.page.wait_for("document.querySelectorAll('.view')[1].dataset.painted", 30)
    before = c.js("document.querySelectorAll('.view')[1].dataset.painted")
    c.click(".file:nth-of-type(2) [data-zoom=in]")
    c.page.wait_for("document.querySelectorAll('.view')[1].dataset.painted !== %s" % json.dumps(before), 30)
    # Removing the hostile file stops its drawing; the board still converts.
    c.click(".file:nth-of-type(1) [data-remove]")
    start = len(c.browser.events)
    c.click(".file [data-get=svg]")
    name, _ = c.wait_download(start, 30)
    if name != "board.svg":
        fail("after the hostile file's removal the SVG is %s" % name)


def png_size(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    return struct.unpack(">II", data[16:24])


def pixels(c, selector):
    """The view's corner pixel and how many pixels are not the paper's."""
    return c.js("""(() => { const v = document.querySelector(%s); const cv = v.querySelector('canvas');
        const d = cv.getContext('2d').getImageData(0, 0, cv.width, cv.height).data;
        const paper = [d[0], d[1], d[2]]; let ink = 0, white = 0;
        for (let i = 0; i < d.length; i += 4) { if (d[i] !== paper[0] || d[i + 1] !== paper[1] || d[i + 2] !== paper[2])
          ++ink; if (d[i] > 240 && d[i + 1] > 240 && d[i + 2] > 240) ++white; }
        return [paper, ink, white]; })()""" % json.dumps(selector))


def check_view_against_svg(c):
    """Each example's view, painted by the page's own painter, against its SVG
    download (plt2dxf --to svg) drawn by the browser at the view's zoom: the
    same picture, but for the smoothing of edges and hairlines."""
    for name in ("board.plt", "schematic.plt"):
        c.fresh()
        path = os.path.join(c.examples, name)
        c.choose([path])
        c.wait_done(1, 30)
        c.page.wait_for("document.querySelector('.view').dataset.painted", 30)
        svg = subprocess.run([c.plt2dxf, "--to", "svg", "-o", "-", path], capture_output=True).stdout.decode()
        width, height = [float(v) for v in re.search(r'viewBox="0 0 ([0-9.]+) ([0-9.]+)"', svg).groups()]
        far, ink = c.js("""(async () => { const v = document.querySelector('.view'), cv = v.querySelector('canvas');
            const image = new Image(); image.src = URL.createObjectURL(new Blob([%s], {type: 'image/svg+xml'}));
            await image.decode(); const o = new OffscreenCanvas(cv.width, cv.height), g = o.getContext('2d');
            g.fillStyle = '#fff'; g.fillRect(0, 0, o.width, o.height); const z = v.zoom;
            g.drawImage(image, z.x, z.y, %r * z.scale, %r * z.scale);
            const a = cv.getContext('2d').getImageData(0, 0, cv.width, cv.height).data;
            const b = g.getImageData(0, 0, o.width, o.height).data; let far = 0, ink = 0;
            for (let i = 0; i < a.length; i += 4) {
              if (Math.max(Math.abs(a[i] - b[i]), Math.abs(a[i + 1] - b[i + 1]), Math.abs(a[i + 2] - b[i + 2])) > 96) ++far;
              if (b[i] < 200 || b[i + 1] < 200 || b[i + 2] < 200) ++ink; }
            return [far, ink]; })()""" % (json.dumps(svg), width, height))
        if ink < 3000 or far > 0.02 * ink:
            fail("%s: the view differs from the SVG in %d pixels of %d inked" % (name, far, ink))


def check_pictures(c):
    """The black paper, the PNG download, print: the summary and the whole
    drawing of each file, no buttons."""
    c.fresh()
    c.choose([os.path.join(c.examples, "board.plt")])
    c.wait_done(1, 30)
    c.page.wait_for("document.querySelector('.view').dataset.painted", 30)
    paper, ink, _ = pixels(c, ".view")
    if paper != [255, 255, 255] or ink < 1000:
        fail("the white view: paper %r, %d pixels of ink" % (paper, ink))
    painted = c.js("document.querySelector('.view').dataset.painted")
    c.click("[data-paper]")
    c.page.wait_for("document.querySelector('.view').dataset.painted !== %s" % json.dumps(painted), 30)
    paper, ink_black, white = pixels(c, ".view")
    if paper != [0, 0, 0] or white < 50 or abs(ink_black - ink) > ink * 0.3:
        fail("the black view: paper %r, %d pixels of ink, %d white (colour 7)" % (paper, ink_black, white))
    c.shot("page-black.png")
    # The PNG download is plt2dxf's, on either paper.
    board = os.path.join(c.examples, "board.plt")
    for background in ("black", "white"):
        name, data = c.download("[data-get=png]")
        native = subprocess.run([c.plt2dxf, "--to", "png", "--background", background, "-o", "-", board],
                                capture_output=True).stdout
        size = png_size(data)
        if name != "board.png" or not size or max(size) != 1024 or data != native:
            fail("the PNG download on %s: %s, %r, %d bytes, plt2dxf's %d bytes%s" %
                 (background, name, size, len(data), len(native), "" if data == native else ", not equal"))
        if background == "black":
            c.click("[data-paper]")
    # The pictures offered are those the core writes: a PDF only where it is built, and then a PDF.
    offered = c.js("[...document.querySelectorAll('.file .downloads [data-picture]')].map(b => b.dataset.get)")
    if offered not in (["svg", "png"], ["svg", "png", "pdf"]):
        fail("the pictures offered: %r" % offered)
    if "pdf" in offered:
        name, data = c.download("[data-get=pdf]")
        if name != "board.pdf" or not data.startswith(b"%PDF"):
            fail("the PDF download: %s, %r" % (name, data[:8]))
    c.page.wait_for("document.querySelector('.print-picture').naturalWidth > 0", 30)
    c.page.send("Emulation.setEmulatedMedia", {"media": "print"})
    shown = visible(c, "button, .summary, .print-picture, .view")
    c.page.send("Emulation.setEmulatedMedia", {"media": ""})
    if shown != ["summary", "print-picture"]:
        fail("printing shows %r" % shown)
    pdf = base64.b64decode(c.page.send("Page.printToPDF", {"printBackground": False})["data"])
    if not pdf.startswith(b"%PDF"):
        fail("no print")


# Names as a user's system may hold them, and what the zip and a single
# download make of them.
UNSAFE_NAMES = [("..\\..\\evil.plt", "_.._evil.dxf"), ('a<b>:"c|d?e*.plt', "a_b___c_d_e_.dxf"),
                ("con.plt", "_con.dxf"), ("..plt", "_.dxf"), (" spaced .plt", "spaced.dxf")]


def canvas_pixels(c):
    """The first view's pixels, as a list of [r, g, b]."""
    data = c.js("""(() => { const cv = document.querySelector('.view canvas');
        const d = cv.getContext('2d').getImageData(0, 0, cv.width, cv.height).data.filter((_, i) => i % 4 !== 3);
        let text = ''; for (let i = 0; i < d.length; i += 8192) text += String.fromCharCode(...d.subarray(i, i + 8192));
        return btoa(text); })()""")
    raw = base64.b64decode(data)
    return [raw[i:i + 3] for i in range(0, len(raw), 3)]


def repaint(c, action):
    before = c.js("document.querySelector('.view').dataset.painted")
    action()
    c.page.wait_for("document.querySelector('.view').dataset.painted !== %s" % json.dumps(before), 30)
    return canvas_pixels(c)


def check_layers(c):
    """The board's layer list: every layer that holds a shape, Text and
    Poligon included; a box hides only its layer's pixels, "none" leaves the
    paper, "all" brings the same picture back."""
    c.fresh()
    c.choose([os.path.join(c.examples, "board.plt")])
    c.wait_done(1, 30)
    c.page.wait_for("document.querySelector('.view').dataset.painted", 30)
    layers = c.js("[...document.querySelectorAll('.layer-list label')].map(l => l.textContent.trim())")
    if layers != ["BOARD", "TOP", "BOTTOM", "SILK", "HOLES", "Text", "Poligon"]:
        fail("the board's layers: %r" % layers)
    whole = canvas_pixels(c)
    top = c.js("[...document.querySelectorAll('.layer-list label')].findIndex(l => l.textContent.trim() === 'TOP')")
    hidden = repaint(c, lambda: c.click(".layer-list label:nth-of-type(%d) input" % (top + 1)))
    changed = [before for before, after in zip(whole, hidden) if before != after]
    # TOP is red (colour 1): what went is red, or red smoothed into the paper or a neighbour.
    reddish = [p for p in changed if p[0] > p[1] + 40 and p[0] > p[2] + 40]
    if len(changed) < 500 or len(reddish) < 0.85 * len(changed):
        fail("hiding TOP changes %d pixels, %d of them red" % (len(changed), len(reddish)))
    shown = repaint(c, lambda: c.click(".layer-list label:nth-of-type(%d) input" % (top + 1)))
    if shown != whole:
        fail("showing TOP again does not give the whole picture back")
    none = repaint(c, lambda: c.click("[data-layers=none]"))
    if any(p != b"\xff\xff\xff" for p in none):
        fail("with no layer shown the view is not blank paper")
    if c.js("[...document.querySelectorAll('[data-layer]')].some(b => b.checked)"):
        fail("'none' leaves boxes ticked")
    again = repaint(c, lambda: c.click("[data-layers=all]"))
    if again != whole:
        fail("'all' does not give the whole picture back")


def check_names(c):
    c.fresh()
    folder = os.path.join(c.work, "names")
    shutil.rmtree(folder, ignore_errors=True)
    board = open(os.path.join(c.examples, "board.plt"), "rb").read()
    c.choose([write(os.path.join(folder, name), board) for name, _ in UNSAFE_NAMES])
    c.wait_done(len(UNSAFE_NAMES), 30)
    _, data = c.download("[data-zip=dxf]")
    entries = zipfile.ZipFile(io.BytesIO(data)).namelist()
    if entries != [want for _, want in UNSAFE_NAMES]:
        fail("the zip's names %r, want %r" % (entries, [want for _, want in UNSAFE_NAMES]))
    for i, (name, want) in enumerate(UNSAFE_NAMES):
        got, _ = c.download(".file:nth-of-type(%d) [data-get=dxf]" % (i + 1))
        if got != want:
            fail("%r downloads as %r, want %r" % (name, got, want))


def check_policy(c):
    """The policy names hashes, not 'unsafe-inline', and a script put into
    the page does not run; the page's own did (it answers)."""
    c.fresh()
    policy = c.js("document.querySelector('meta[http-equiv=Content-Security-Policy]').content")
    if "unsafe-inline" in policy or policy.count("'sha256-") != 2:
        fail("the policy: %r" % policy)
    ran = c.js("""(() => { window.ran = false; const s = document.createElement('script');
        s.textContent = 'window.ran = true'; document.body.append(s);
        const st = document.createElement('style'); st.textContent = 'body { color: rgb(1, 2, 3) }';
        document.head.append(st); return [window.ran, getComputedStyle(document.body).color]; })()""")
    if ran[0] or ran[1] == "rgb(1, 2, 3)":
        fail("an inserted script or style took effect: %r" % ran)


def main():
    page_path, plt2dxf, examples, work = sys.argv[1:5]
    os.makedirs(work, exist_ok=True)
    c = Checker(page_path, plt2dxf, examples, work)
    started = time.monotonic()
    try:
        for check in (check_failures, check_keyboard, check_drops, check_language, check_queue,
                      check_view_against_svg, check_pictures, check_layers, check_names):
            check(c)
            print("check_page_use: %s (%.1f s)" % (check.__name__, time.monotonic() - started), flush=True)
        errors = [p for s, m, p in c.browser.events
                  if m == "Runtime.exceptionThrown" or (m == "Log.entryAdded" and p["entry"]["level"] == "error")]
        if errors:
            fail("the page reported errors: %r" % errors[:3])
        # Last, for the policy's refusals are reported as errors.
        check_policy(c)
    except DevToolsError as error:
        import traceback
        fail("%s at %s" % (error, traceback.extract_tb(error.__traceback__)[1:]))
        print(c.js("[...document.querySelectorAll('.file')].map(a => [a.querySelector('.name').textContent,"
                   " a.querySelector('.status').textContent])"))
    finally:
        c.close()
    print("check_page_use: %s" % ("%d failures" % len(failures) if failures else "all as they should be"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
