"""The installed tree, as `cmake --install` writes it and a desktop reads it:
the programs, the desktop entry, the icons, the file type of plot files, the
man pages, the JSON schema and the AppStream data."""
import configparser
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

CMAKE = BUILD = PLOT = None
MIME_TYPE = "application/x-quernel-plot"
ICON_SIZES = (16, 32, 48, 64, 128, 256)
MIME_NAMESPACE = "{http://www.freedesktop.org/standards/shared-mime-info}"
XML_LANG = "{http://www.w3.org/XML/1998/namespace}lang"


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


class InstalledTreeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.prefix = os.path.join(cls.folder.name, "prefix")
        result = subprocess.run([CMAKE, "--install", BUILD, "--prefix", cls.prefix],
                                capture_output=True, text=True)
        if result.returncode != 0:
            raise AssertionError("cmake --install failed:\n" + result.stdout + result.stderr)
        cls.share = os.path.join(cls.prefix, "share")

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def desktop_entry(self):
        parser = configparser.RawConfigParser(interpolation=None)
        parser.optionxform = str  # keys are case-sensitive
        parser.read(os.path.join(self.share, "applications", "quernel.desktop"), encoding="utf-8")
        return parser["Desktop Entry"]

    def test_both_programs(self):
        for name in ("quernel", "plt2dxf"):
            path = os.path.join(self.prefix, "bin", name)
            self.assertTrue(os.path.isfile(path) and os.access(path, os.X_OK), path)
        plt2dxf = os.path.join(self.prefix, "bin", "plt2dxf")
        version = subprocess.run([plt2dxf, "--version"], capture_output=True)
        self.assertEqual(version.stdout,
                         b"plt2dxf 1.0.0.9\nCopyright (C) 2026 the Quernel developers; MIT licence\n")
        converted = subprocess.run([plt2dxf, "-o", "-", PLOT], capture_output=True)
        self.assertEqual(converted.returncode, 0, converted.stderr)
        self.assertTrue(converted.stdout.endswith(b"0\r\nEOF\r\n"))

    def test_desktop_entry(self):
        path = os.path.join(self.share, "applications", "quernel.desktop")
        result = subprocess.run(["desktop-file-validate", path], capture_output=True, text=True)
        self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))
        entry = self.desktop_entry()
        self.assertEqual(entry["Exec"], "quernel %f")
        self.assertEqual(entry["Icon"], "quernel")
        self.assertIn(MIME_TYPE, entry["MimeType"].split(";"))

    def test_icons(self):
        hicolor = os.path.join(self.share, "icons", "hicolor")
        self.assertEqual(sorted(os.listdir(hicolor)), sorted("%dx%d" % (s, s) for s in ICON_SIZES))
        for size in ICON_SIZES:
            path = os.path.join(hicolor, "%dx%d" % (size, size), "apps", "quernel.png")
            self.assertEqual(png_size(path), (size, size), path)

    def test_pages_schema_and_appstream_data(self):
        man = os.path.join(self.share, "man")
        for page in ("man1/plt2dxf.1", "man1/quernel.1", "man1/quernel-thumbnailer.1", "ru/man1/quernel.1"):
            self.assertTrue(os.path.isfile(os.path.join(man, page)), page)
        # Where plt2dxf(1) says the schema is.
        with open(os.path.join(self.share, "plt2dxf", "plt2dxf-info.schema.json"), encoding="utf-8") as f:
            self.assertIn("properties", json.load(f))
        component = ElementTree.parse(os.path.join(self.share, "metainfo", "quernel.metainfo.xml")).getroot()
        launchable = component.find("launchable").text
        self.assertTrue(os.path.isfile(os.path.join(self.share, "applications", launchable)), launchable)
        self.assertEqual(component.find("project_license").text, "MIT")

    def test_mime_package(self):
        path = os.path.join(self.share, "mime", "packages", "quernel.xml")
        root = ElementTree.parse(path).getroot()
        self.assertEqual(root.tag, MIME_NAMESPACE + "mime-info")
        types = root.findall(MIME_NAMESPACE + "mime-type")
        self.assertEqual([t.get("type") for t in types], [MIME_TYPE])
        # Known by its contents alone: a glob *.plt would claim HP-GL's text files too.
        self.assertEqual(types[0].findall(MIME_NAMESPACE + "glob"), [])
        self.assertTrue(types[0].findall(MIME_NAMESPACE + "magic/" + MIME_NAMESPACE + "match"))
        comments = {c.get(XML_LANG): c.text for c in types[0].findall(MIME_NAMESPACE + "comment")}
        self.assertEqual(sorted(comments, key=str), sorted([None, "ru"], key=str))
        self.assertTrue(comments[None].isascii())
        self.assertTrue(any("\u0400" <= ch <= "\u04ff" for ch in comments["ru"]), comments["ru"])

    def test_file_type_as_a_desktop_sees_it(self):
        if shutil.which("xdg-mime") is None:
            self.skipTest("xdg-mime is not installed")
        # The databases are built in a copy, as a package's triggers build them:
        # the installed tree keeps only the package files.
        with tempfile.TemporaryDirectory() as data:
            environment = {key: value for key, value in os.environ.items() if not key.startswith("XDG_")}
            environment["XDG_DATA_DIRS"] = data + ":/usr/share"
            environment["XDG_DATA_HOME"] = os.path.join(data, "home")
            environment["XDG_CONFIG_HOME"] = os.path.join(data, "config")
            shutil.copytree(os.path.join(self.share, "mime"), os.path.join(data, "mime"))
            shutil.copytree(os.path.join(self.share, "applications"), os.path.join(data, "applications"))
            subprocess.run(["update-mime-database", os.path.join(data, "mime")], check=True, env=environment)
            subprocess.run(["update-desktop-database", os.path.join(data, "applications")], check=True,
                           env=environment)
            hpgl = b"IN;SP1;PU0,0;PD1000,0,1000,1000,0,1000,0,0;PU;SP0;\n"
            # The layer table's closing tag A9 80 after fifteen entries of 8 bytes.
            fifteen_layers = bytes(20) + b"LAYER \x01\x00" * 15 + b"\xa9\x80\x00\x01\xa8\x80" + bytes(12)
            cases = [("board.plt", PLOT, True), ("BOARD.PLT", PLOT, True), ("no extension", PLOT, True),
                     ("layers.plt", fifteen_layers, True), ("x.plt", hpgl, False), ("empty.plt", b"", False)]
            for name, content, ours in cases:
                with self.subTest(name=name):
                    path = os.path.join(data, name)
                    if isinstance(content, bytes):
                        with open(path, "wb") as f:
                            f.write(content)
                    else:
                        shutil.copyfile(content, path)
                    result = subprocess.run(["xdg-mime", "query", "filetype", path],
                                            capture_output=True, text=True, env=environment)
                    self.assertEqual(result.stdout.strip() == MIME_TYPE, ours, result.stdout + result.stderr)
            result = subprocess.run(["xdg-mime", "query", "default", MIME_TYPE],
                                    capture_output=True, text=True, env=environment)
            self.assertEqual(result.stdout.strip(), "quernel.desktop", result.stderr)


if __name__ == "__main__":
    CMAKE, BUILD, PLOT = sys.argv[1:4]
    del sys.argv[1:4]
    unittest.main(verbosity=2)
