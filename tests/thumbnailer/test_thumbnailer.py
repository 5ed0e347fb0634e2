"""quernel-thumbnailer run as a file manager runs it: directly with -s SIZE IN OUT,
and end to end through tumbler, the thumbnail service, on a bus of our own.

test_thumbnailer.py THUMBNAILER BUILD_DIR"""
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
BOARD = os.path.join(ROOT, "examples", "board.plt")
THUMBNAILER = None
BUILD = None
TUMBLERD = "/usr/lib/x86_64-linux-gnu/tumbler-1/tumblerd"
MEGABYTE = 1 << 20
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
from scratch_folder import ScratchFolderTest  # noqa: E402


def png_size(path):
    with open(path, "rb") as f:
        data = f.read(24)
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    return int.from_bytes(data[16:20], "big"), int.from_bytes(data[20:24], "big")


def red_pixels(path):
    """How many pixels of the picture are the red of the board's TOP layer."""
    import matplotlib.image
    import numpy
    pixels = matplotlib.image.imread(path)
    if pixels.dtype != numpy.uint8:
        pixels = (pixels * 255 + 0.5).astype(numpy.uint8)
    r, g, b = pixels[:, :, 0].astype(int), pixels[:, :, 1].astype(int), pixels[:, :, 2].astype(int)
    return int(numpy.count_nonzero((r > 200) & (g < 60) & (b < 60)))


def run_measured(args):
    """Runs args and returns (status, peak resident memory in bytes)."""
    process = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)  # reaped here, not by Popen
    process.stderr.close()
    return os.waitstatus_to_exitcode(status), usage.ru_maxrss * 1024


class Thumbnailer(ScratchFolderTest):
    def test_a_plot_gives_a_png_of_the_size_asked(self):
        for size in (128, 256, 40):
            with self.subTest(size=size):
                out = self.path(f"board{size}.png")
                result = subprocess.run([THUMBNAILER, "-s", str(size), BOARD, out], capture_output=True)
                self.assertEqual(result.returncode, 0, result.stderr.decode())
                self.assertEqual(max(png_size(out)), size)
                if size >= 128:  # smaller, a 0.3 mm track is less than a pixel: no pixel all red
                    self.assertGreater(red_pixels(out), 0, "the tracks")
        uri = "file://" + urllib.parse.quote(BOARD)
        self.assertEqual(subprocess.run([THUMBNAILER, "-s", "64", uri, self.path("uri.png")]).returncode, 0)

    def test_no_plot_and_any_failure_write_nothing(self):
        sparse = self.path("zeros.plt")
        with open(sparse, "wb") as f:
            f.truncate(1 << 30)
        cases = [("text", self.write("notes.plt", b"Not a plot file at all, only words.\n" * 20)),
                 ("empty", self.write("empty.plt", b"")),
                 ("shorter than a header", self.write("short.plt", b"\x00" * 10)),
                 ("1 GiB of zeros", sparse),
                 ("a folder", self.dir),
                 ("missing", self.path("missing.plt"))]
        for name, source in cases:
            with self.subTest(name):
                out = self.path("out.png")
                result = subprocess.run([THUMBNAILER, "-s", "128", source, out], capture_output=True)
                self.assertNotEqual(result.returncode, 0)
                self.assertFalse(os.path.exists(out))
                self.assertIn(b"quernel-thumbnailer: ", result.stderr)

    def test_hostile_plots_up_to_the_input_limit_end_in_200_mb(self):
        header = subprocess.run([sys.executable, "-c", (
            "import sys; sys.path.insert(0, sys.argv[1]); import make_examples as ex; "
            "p = ex.Plot('h', ex.PC_CARDS, ex.MILLIMETRES, (0, 0, 100, 100), []); p.select(1); "
            "sys.stdout.buffer.write(p.image())"), os.path.join(ROOT, "examples")],
            capture_output=True, check=True).stdout
        for name, tags in (("lines", b"\xa8\x80"), ("polylines", b"\x7e\x80"), ("texts", b"\xa2\x80"),
                           ("circles", b"\xa5\x80"), ("solids", b"\xa6\x80")):
            with self.subTest(name):
                source = self.path(name + ".plt")
                with open(source, "wb") as f:
                    f.write(header + tags * (8 * MEGABYTE))
                    f.truncate(1 << 30)  # the rest of a gibibyte: zeros, which a disk holds for nothing
                status, memory = run_measured([THUMBNAILER, "-s", "256", source, self.path(name + ".png")])
                self.assertIn(status, (0, 1))
                self.assertLess(memory, 200 * MEGABYTE)


class Tumbler(unittest.TestCase):
    """The installed tree's .thumbnailer file, read by tumbler's desktop thumbnailer."""

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.dir = self.folder.name
        self.processes = []

    def tearDown(self):
        for process in reversed(self.processes):
            process.terminate()
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        self.folder.cleanup()

    def start(self, args, env):
        process = subprocess.Popen(args, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.processes.append(process)
        return process

    def gdbus(self, env, *args):
        return subprocess.run(["gdbus", "call", "--session", *args], env=env, capture_output=True, text=True,
                              timeout=60)

    def test_tumbler_stores_our_thumbnail_in_the_cache(self):
        prefix = os.path.join(self.dir, "prefix")
        subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix, "--component", "quernel"],
                       check=True, capture_output=True)
        self.assertTrue(os.path.isfile(os.path.join(prefix, "share", "thumbnailers", "quernel.thumbnailer")))
        subprocess.run(["update-mime-database", os.path.join(prefix, "share", "mime")], check=True)
        files = os.path.join(self.dir, "files")
        os.mkdir(files)
        plot = os.path.join(files, "плата.plt")
        shutil.copy(BOARD, plot)

        env = dict(os.environ)
        env.update({"HOME": os.path.join(self.dir, "home"), "XDG_CACHE_HOME": os.path.join(self.dir, "cache"),
                    "XDG_DATA_DIRS": os.path.join(prefix, "share") + ":/usr/share",
                    "XDG_CONFIG_HOME": os.path.join(self.dir, "config"),
                    "PATH": os.path.join(prefix, "bin") + ":" + env.get("PATH", "/usr/bin:/bin")})
        os.mkdir(env["HOME"])
        bus = self.start(["dbus-daemon", "--session", "--nofork", "--print-address=1",
                          "--address=unix:path=" + os.path.join(self.dir, "bus")], env)
        env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
        self.start([TUMBLERD], env)

        owned = None
        for _ in range(200):
            owned = self.gdbus(env, "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
                               "--method", "org.freedesktop.DBus.NameHasOwner",
                               "org.freedesktop.thumbnails.Thumbnailer1")
            if "true" in owned.stdout:
                break
            time.sleep(0.1)
        self.assertIn("true", owned.stdout, owned.stderr)
        thumbnailer = ["--dest", "org.freedesktop.thumbnails.Thumbnailer1",
                       "--object-path", "/org/freedesktop/thumbnails/Thumbnailer1"]
        supported = self.gdbus(env, *thumbnailer, "--method", "org.freedesktop.thumbnails.Thumbnailer1.GetSupported")
        self.assertIn("application/x-quernel-plot", supported.stdout, supported.stderr)

        uri = "file://" + urllib.parse.quote(plot)
        queued = self.gdbus(env, *thumbnailer, "--method", "org.freedesktop.thumbnails.Thumbnailer1.Queue",
                            f"['{uri}']", "['application/x-quernel-plot']", "normal", "default", "0")
        self.assertEqual(queued.returncode, 0, queued.stderr)

        stored = os.path.join(env["XDG_CACHE_HOME"], "thumbnails", "normal",
                              hashlib.md5(uri.encode()).hexdigest() + ".png")
        def complete():
            try:
                with open(stored, "rb") as f:
                    return f.read().endswith(b"IEND\xaeB`\x82")
            except OSError:
                return False

        for _ in range(600):  # tumbler stores the thumbnail when it gets to it
            if complete():
                break
            time.sleep(0.1)
        failed = os.path.join(env["XDG_CACHE_HOME"], "thumbnails", "fail")
        self.assertTrue(complete(), f"no thumbnail; failed: {os.listdir(failed) if os.path.isdir(failed) else 'none'}")
        self.assertEqual(max(png_size(stored)), 128)
        self.assertGreater(red_pixels(stored), 0, "the board's tracks")
        with open(stored, "rb") as f:
            self.assertIn(b"Thumb::URI", f.read(), "the cache entry names its file")


if __name__ == "__main__":
    THUMBNAILER, BUILD = sys.argv.pop(1), sys.argv.pop(1)
    unittest.main()
