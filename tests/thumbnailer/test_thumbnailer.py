"""quernel-thumbnailer run as a file manager runs it: directly with -s SIZE IN OUT,
and end to end through tumbler, the thumbnail service, on a bus of our own; its
test build, which breaches its own confinement on purpose, denied.

test_thumbnailer.py THUMBNAILER BREACH_THUMBNAILER PLT2DXF BUILD_DIR SANITIZED"""
import hashlib
import os
import re
import shutil
import signal
import stat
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
BREACH = None
PLT2DXF = None
BUILD = None
SANITIZED = False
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
        # The mix: polygons whose vertex lists hold the other tags, outlines
        # over the whole sheet by the thousand, which took past the
        # processor limit to paint.
        for name, tags in (("lines", b"\xa8\x80"), ("polylines", b"\x7e\x80"), ("texts", b"\xa2\x80"),
                           ("circles", b"\xa5\x80"), ("solids", b"\xa6\x80"),
                           ("mix", b"\xa3\x80\xa2\x80\x7e\x80\xa8\x80")):
            with self.subTest(name):
                source = self.path(name + ".plt")
                with open(source, "wb") as f:
                    f.write(header + tags * (16 * MEGABYTE // len(tags)))
                    f.truncate(1 << 30)  # the rest of a gibibyte: zeros, which a disk holds for nothing
                status, memory = run_measured([THUMBNAILER, "-s", "256", source, self.path(name + ".png")])
                self.assertIn(status, (0, 1))
                self.assertLess(memory, 200 * MEGABYTE)


def thumbnail(source, out, size=128, program=None, env=None, timeout=60):
    return subprocess.run([program or THUMBNAILER, "-s", str(size), source, out], capture_output=True,
                          env=env, timeout=timeout)


def large_plot(path, megabytes):
    subprocess.run([sys.executable, os.path.join(ROOT, "bench", "make_large_plot.py"), path, str(megabytes)],
                   check=True)
    return path


class NoHarm(ScratchFolderTest):
    """What stands at OUT, and the input, stay as they were when the thumbnailer fails or refuses."""

    def listing(self):
        return sorted(os.listdir(self.dir))

    def test_what_is_not_a_regular_file_or_may_not_be_written_is_refused_and_left(self):
        board = shutil.copy(BOARD, self.path("board.plt"))
        cases = [("a read-only file", "readonly.png"), ("an empty folder", "folder.png"), ("a FIFO", "fifo.png"),
                 ("a read-only empty file", "readonly-empty.png"), ("a link to a FIFO", "fifo-link.png")]
        self.write("readonly.png", b"the user's own picture")
        os.chmod(self.path("readonly.png"), 0o444)
        self.write("readonly-empty.png", b"")
        os.chmod(self.path("readonly-empty.png"), 0o444)
        os.mkdir(self.path("folder.png"))
        os.mkfifo(self.path("fifo.png"))
        os.symlink("fifo.png", self.path("fifo-link.png"))
        if os.geteuid() == 0:
            os.mknod(self.path("device.png"), 0o666 | stat.S_IFCHR, os.makedev(1, 7))  # /dev/full
            cases.append(("a device node", "device.png"))
        before = {name: os.lstat(self.path(name)) for _, name in cases}
        for what, name in cases:
            with self.subTest(what):
                result = thumbnail(board, self.path(name), timeout=20)  # a FIFO opened would wait for ever
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(b"quernel-thumbnailer: ", result.stderr)
                after = os.lstat(self.path(name))
                self.assertEqual((after.st_ino, after.st_mode, after.st_size, after.st_mtime_ns),
                                 (before[name].st_ino, before[name].st_mode, before[name].st_size,
                                  before[name].st_mtime_ns))
        with open(self.path("readonly.png"), "rb") as f:
            self.assertEqual(f.read(), b"the user's own picture")
        self.assertEqual(os.listdir(self.path("folder.png")), [])
        self.assertEqual(self.listing(), sorted(["board.plt"] + [name for _, name in cases]))

    def test_the_input_as_output_is_refused_through_any_link(self):
        board = shutil.copy(BOARD, self.path("board.plt"))
        os.link(board, self.path("hard.png"))
        os.symlink("board.plt", self.path("soft.png"))
        with open(board, "rb") as f:
            plot = f.read()
        for name in ("board.plt", "hard.png", "soft.png"):
            with self.subTest(name):
                result = thumbnail(board, self.path(name))
                self.assertEqual(result.returncode, 1)
                self.assertIn(b"is the input file", result.stderr)
                with open(board, "rb") as f:
                    self.assertEqual(f.read(), plot)
        self.assertEqual(self.listing(), ["board.plt", "hard.png", "soft.png"])

    def test_a_failed_write_leaves_the_old_thumbnail_and_nothing_beside_it(self):
        """Painting fails (the input is no plot) or writing fails (a full disk): OUT stays whole."""
        self.write("old.png", b"an older thumbnail")
        notes = self.write("notes.plt", b"Not a plot file at all.\n" * 10)
        self.assertEqual(thumbnail(notes, self.path("old.png")).returncode, 1)
        with open(self.path("old.png"), "rb") as f:
            self.assertEqual(f.read(), b"an older thumbnail")
        self.assertEqual(self.listing(), ["notes.plt", "old.png"])

    def test_a_full_disk_leaves_nothing_half_written(self):
        disk = self.path("disk")
        os.mkdir(disk)
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=8k", "tmpfs", disk], capture_output=True).returncode:
            self.skipTest("no tmpfs can be mounted here")
        try:
            source = large_plot(self.path("large.plt"), 1)
            with open(os.path.join(disk, "old.png"), "wb") as f:
                f.write(b"an older thumbnail")
            result = thumbnail(source, os.path.join(disk, "old.png"), size=1024)
            self.assertEqual(result.returncode, 1, result.stderr)
            self.assertIn(b"cannot write it", result.stderr)
            with open(os.path.join(disk, "old.png"), "rb") as f:
                self.assertEqual(f.read(), b"an older thumbnail")
            self.assertEqual(os.listdir(disk), ["old.png"])
        finally:
            subprocess.run(["umount", disk], check=True)

    def test_a_thumbnail_replaces_an_old_one_whole_and_keeps_its_permissions(self):
        old = self.write("thumb.png", b"an older thumbnail")
        os.chmod(old, 0o600)
        inode = os.stat(old).st_ino
        result = thumbnail(BOARD, old)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(max(png_size(old)), 128)
        self.assertNotEqual(os.stat(old).st_ino, inode, "a new file, renamed over the old one")
        self.assertEqual(stat.S_IMODE(os.stat(old).st_mode), 0o600)
        self.assertEqual(self.listing(), ["thumb.png"])

    def test_names_are_escaped_and_a_uri_with_a_nul_is_refused(self):
        board = shutil.copy(BOARD, self.path("board.plt"))
        cut = self.path("board.plt") + "%00.txt"
        result = thumbnail("file://" + urllib.parse.quote(board) + "%00.txt", self.path("out.png"))
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"%00", result.stderr)
        self.assertFalse(os.path.exists(self.path("out.png")), cut)
        hostile = os.path.join(os.fsencode(self.dir), b"\x1b[31mred\x07\xff.plt")
        result = subprocess.run([THUMBNAILER, "-s", "64", hostile, self.path("out.png")], capture_output=True)
        self.assertEqual(result.returncode, 1)
        self.assertNotIn(b"\x1b", result.stderr)
        self.assertNotIn(b"\x07", result.stderr)
        self.assertIn(b"\\033[31mred\\a\\xff.plt", result.stderr)


class WholeDrawing(ScratchFolderTest):
    def test_a_1_mb_plot_gives_the_png_of_plt2dxf(self):
        source = large_plot(self.path("large.plt"), 1)
        result = thumbnail(source, self.path("thumb.png"), size=256)
        self.assertEqual(result.returncode, 0, result.stderr)
        if b"drawn in part" in result.stderr:
            self.skipTest("the drawing took longer than a thumbnail's time on this machine")
        subprocess.run([PLT2DXF, "--size", "256", "--to", "png", "-o", self.path("cli.png"), source], check=True)
        with open(self.path("thumb.png"), "rb") as a, open(self.path("cli.png"), "rb") as b:
            self.assertTrue(a.read() == b.read(), "the thumbnail is not plt2dxf's PNG")


class Confinement(ScratchFolderTest):
    """The test build tries, after it has confined itself, what QUERNEL_BREACH names."""

    def breach(self, what, out="out.png"):
        env = dict(os.environ, QUERNEL_BREACH=what)
        return thumbnail(BOARD, self.path(out), program=BREACH, env=env)

    def test_the_kernel_denies_every_breach(self):
        self.write("breach-victim", b"")
        for what in ("read", "write", "socket", "unix", "exec", "remove"):
            with self.subTest(what):
                result = self.breach(what)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(b"the breach " + what.encode() + b" was denied: ", result.stderr)
                self.assertRegex(result.stderr, rb"Permission denied|Operation not permitted")
                self.assertEqual(sorted(os.listdir(self.dir)), ["breach-victim"], "OUT written, or a file left")

    def test_without_a_breach_the_test_build_thumbnails_and_the_kernel_lacks_nothing(self):
        result = self.breach("none")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, b"", "a confinement this kernel has was not set up")
        self.assertEqual(os.listdir(self.dir), ["out.png"])

    def test_after_the_confinement_no_file_or_socket_is_opened(self):
        trace = self.path("trace")
        result = subprocess.run(["strace", "-f", "-qq", "-o", trace, THUMBNAILER, "-s", "256", BOARD,
                                 self.path("out.png")], capture_output=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(trace) as f:
            calls = f.read().splitlines()
        confined = [n for n, line in enumerate(calls) if "seccomp(SECCOMP_SET_MODE_FILTER, 0," in line]
        self.assertTrue(confined, "no seccomp filter loaded")
        after = calls[confined[-1] + 1:]
        opened = [line for line in after if re.search(r"\b(open|openat|openat2|creat|socket|connect|execve)\(", line)]
        self.assertEqual(opened, [])
        self.assertTrue(any("landlock_restrict_self" in line for line in calls[:confined[-1]]))
        self.assertTrue(any("rename" in line for line in after), "the thumbnail put in place after it")

    def test_where_the_kernel_lacks_a_means_it_says_so_and_goes_on(self):
        """Each call that sets one up fails as on a kernel without it (strace injects the error)."""
        result = subprocess.run(["strace", "-qq", "-o", os.devnull, "-e", "inject=landlock_create_ruleset:error=ENOSYS",
                                 "-e", "inject=seccomp:error=ENOSYS", "-e", "inject=prctl:error=EINVAL",
                                 THUMBNAILER, "-s", "64", BOARD, self.path("out.png")], capture_output=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(max(png_size(self.path("out.png"))), 64)
        for line in (b"no_new_privs was not set (Invalid argument); going on without it",
                     b"this kernel has no Landlock: the file system is not confined (Function not implemented)",
                     b"the seccomp filter was not loaded: the system calls are not confined ("):
            self.assertIn(line, result.stderr)

    def spinning(self):
        """The test build spinning after its confinement, once it has made its new file (after its limits)."""
        process = subprocess.Popen([BREACH, "-s", "64", BOARD, self.path("out.png")], stderr=subprocess.DEVNULL,
                                   env=dict(os.environ, QUERNEL_BREACH="spin"))
        for _ in range(600):
            if os.listdir(self.dir):
                return process
            time.sleep(0.05)
        process.kill()
        process.wait()
        self.fail("no new file was made in 30 s")

    def test_a_signal_that_ends_it_takes_its_new_file(self):
        """A file manager that gives up on a thumbnail ends the thumbnailer; so does a fault."""
        for sent in (signal.SIGTERM, signal.SIGINT, signal.SIGSEGV):
            with self.subTest(signal.Signals(sent).name):
                process = self.spinning()
                process.send_signal(sent)
                process.wait(timeout=30)
                # A sanitizer reports a fault and aborts.
                ends = (-sent, -signal.SIGABRT) if SANITIZED and sent == signal.SIGSEGV else (-sent,)
                self.assertIn(process.returncode, ends)
                self.assertEqual(os.listdir(self.dir), [])

    def test_the_processor_limit_ends_it_and_takes_its_new_file(self):
        process = self.spinning()
        try:
            with open(f"/proc/{process.pid}/limits") as f:
                limits = f.read()
            # A sanitizer's build runs slower and has four times the time.
            cpu = r"Max cpu time\s+40\s+41\s+seconds" if SANITIZED else r"Max cpu time\s+10\s+11\s+seconds"
            self.assertRegex(limits, cpu)
            if not SANITIZED:  # a sanitizer's shadow memory alone is terabytes
                self.assertRegex(limits, r"Max address space\s+536870912\s+536870912\s+bytes")
            process.wait(timeout=180 if SANITIZED else 60)
        finally:
            process.kill()
            process.wait()
        self.assertIn(process.returncode, (-signal.SIGXCPU, -signal.SIGKILL))
        self.assertEqual(os.listdir(self.dir), [])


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
    THUMBNAILER, BREACH, PLT2DXF, BUILD = (sys.argv.pop(1) for _ in range(4))
    SANITIZED = sys.argv.pop(1) == "1"
    unittest.main()
