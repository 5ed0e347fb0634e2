"""What a batch of small plots costs per file, in counts that do not vary
from run to run: the minor page faults (getrusage of the finished child)
and the system calls (strace -c -f). A batch whose files each take memory
from the system and give it back (a piece or an image freed at each file's
end) faults a hundred times and calls brk twice per file; one that keeps
its memory for the next file does neither.

  test_batch_costs.py PLT2DXF
"""
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

PLT2DXF = None
FILES = 300

# Per file of the batch's second half, with -j 1. Memory is taken from the
# system only by the first files, as the largest file so far grows what
# serves them all: the later ones fault about 0.2 times a file (a batch that
# frees a piece per file: over 100) and make no memory calls (brk, mmap,
# munmap, mremap, madvise; such a batch: 2 a file).
MOST_FAULTS_PER_FILE = 2
MOST_MEMORY_CALLS_PER_FILE = 0.2
# Every call a file makes: stats, open, read, the output's write, link and
# close, the disk's room. About 19 a file now.
MOST_CALLS_PER_FILE = 24
MEMORY_CALLS = ("brk", "mmap", "munmap", "mremap", "madvise")


def word(value):
    return (value & 0xFFFF).to_bytes(2, "little")


def small_plot(rng, size):
    """A board of about size bytes: every record kind, on four layers."""
    data = bytes(4) + word(0) + word(0) + word(20000) + word(20000) + bytes([3, 0, 1]) + bytes(5)
    for number, name in enumerate((b"TOP", b"BOTTOM", b"SILK", b"DOC"), start=1):
        data += name.ljust(6, b" ") + bytes([number, 0])
    data += bytes(8) + b"\xa9\x80"
    records = []
    total = len(data)

    def xy():
        return word(rng.randrange(20000)) + word(rng.randrange(20000))

    while total < size:
        kind = rng.randrange(9)
        width = bytes([rng.randrange(0x60)])
        if kind == 0:
            record = b"\xa9\x80\x00" + bytes([1 + rng.randrange(4)])
        elif kind == 1:
            record = b"\xa8\x80\x00" + width + xy() + xy()
        elif kind == 2:
            record = b"\xa5\x80\x00" + width + xy() + word(rng.randrange(2000))
        elif kind == 3:
            record = b"\x7a\x80\x00" + width + xy() + xy() + xy()
        elif kind == 4:
            record = b"\xa7\x80\x00" + width + xy() + xy()
        elif kind == 5:
            record = b"\xa6\x80\x00" + width + xy() + xy()
        elif kind == 6:
            text = bytes(rng.randrange(0x41, 0x5B) for _ in range(rng.randrange(1, 30)))
            record = b"\xa2\x80\x00\x00" + xy() + bytes([0]) + word(100) + bytes([25]) + text + b"\x00"
        elif kind == 7:
            record = b"\xa3\x80\x00" + width + b"".join(xy() for _ in range(rng.randrange(2, 20))) + b"\x80\x80"
        else:
            record = b"\x7e\x80\x00" + width + b"".join(xy() for _ in range(rng.randrange(2, 20))) + b"\x80\x80"
        records.append(record)
        total += len(record)
    return data + b"".join(records)


def faults(arguments):
    """The minor page faults of one run of plt2dxf."""
    with tempfile.TemporaryFile() as errors:
        process = subprocess.Popen([PLT2DXF, *arguments], stdout=subprocess.DEVNULL, stderr=errors)
        _, status, usage = os.wait4(process.pid, 0)
        process.returncode = os.waitstatus_to_exitcode(status)
        if process.returncode != 0:
            errors.seek(0)
            raise AssertionError(f"plt2dxf failed: {errors.read().decode()}")
    return usage.ru_minflt


def system_calls(arguments, folder):
    """The calls of one run, by name, with those of its threads."""
    report = os.path.join(folder, "strace.txt")
    result = subprocess.run(["strace", "-f", "-c", "-o", report, PLT2DXF, *arguments],
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if result.returncode != 0:
        raise AssertionError(f"plt2dxf failed: {result.stderr.decode()}")
    calls = {}
    with open(report) as f:
        for line in f:
            # % time, seconds, usecs/call, calls, [errors,] name
            fields = line.split()
            if len(fields) >= 5 and re.fullmatch(r"[0-9.]+", fields[0]) and fields[-1] != "total":
                calls[fields[-1]] = int(fields[3])
    return calls


class BatchCostTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="quernel-batch-")
        rng = random.Random(26)
        cls.inputs = []
        for i in range(FILES):
            path = os.path.join(cls.folder, f"p{i:03d}.plt")
            with open(path, "wb") as f:
                f.write(small_plot(rng, rng.randrange(10_000, 50_000)))
            cls.inputs.append(path)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def output_folder(self):
        out = os.path.join(self.folder, "out")
        shutil.rmtree(out, ignore_errors=True)
        os.mkdir(out)
        return out

    def per_file(self, measure):
        """What each file of the batch's second half adds: the whole batch less
        its first half. What the first files take once (the memory that
        serves every file after them, grown to the largest so far) is in both."""
        half = measure(["-q", "-j", "1", "-O", self.output_folder(), *self.inputs[:FILES // 2]])
        batch = measure(["-q", "-j", "1", "-O", self.output_folder(), *self.inputs])
        self.assertEqual(len(os.listdir(os.path.join(self.folder, "out"))), FILES)
        return half, batch

    def test_files_take_no_new_memory(self):
        half, batch = self.per_file(faults)
        per_file = (batch - half) / (FILES - FILES // 2)
        print(f"minor page faults: {half} for {FILES // 2} files, {batch} for {FILES}: {per_file:.2f} per file")
        self.assertLessEqual(per_file, MOST_FAULTS_PER_FILE)

    def test_system_calls_per_file(self):
        if shutil.which("strace") is None:
            self.skipTest("strace is not installed (scripts/install-deps)")
        half, batch = self.per_file(lambda arguments: system_calls(arguments, self.folder))
        files = FILES - FILES // 2
        memory = sum(batch.get(name, 0) - half.get(name, 0) for name in MEMORY_CALLS) / files
        calls = (sum(batch.values()) - sum(half.values())) / files
        print(f"system calls per file: {calls:.2f}, of them for memory: {memory:.2f}")
        with self.subTest("memory"):
            self.assertLessEqual(memory, MOST_MEMORY_CALLS_PER_FILE,
                                 {name: batch.get(name, 0) for name in MEMORY_CALLS})
        with self.subTest("all"):
            self.assertLessEqual(calls, MOST_CALLS_PER_FILE, batch)


if __name__ == "__main__":
    PLT2DXF = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
