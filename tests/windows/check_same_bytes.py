"""plt2dxf.exe (run under Wine) against plt2dxf of the Linux build: every DXF
and every --info text of the examples and of the model comparison's generated
plot files must be the same bytes, and so must the PNG pictures of the
examples and of some of the generated files. The generated files are held
against the plain model too.
    check_same_bytes.py WINDOWS_PROGRAM LINUX_PROGRAM EXAMPLES_FOLDER COUNT"""
import os
import random
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "model"))
from check_model import FONTS, MODES, plot_file  # noqa: E402
from plot_model import Model, summary  # noqa: E402

C_LOCALE = dict(os.environ, LC_ALL="C")  # the decimal point of the summaries


class Comparison:
    def __init__(self, folder):
        self.folder = folder
        self.failures = 0

    def run(self, program, args):
        return subprocess.run([program, *args], capture_output=True, cwd=self.folder, env=C_LOCALE)

    def same(self, what, windows, linux):
        if windows == linux:
            return True
        self.failures += 1
        at = next((k for k in range(min(len(windows), len(linux))) if windows[k] != linux[k]),
                  min(len(windows), len(linux)))
        if self.failures <= 10:
            print("same bytes: %s differs at byte %d: Windows %r, Linux %r" %
                  (what, at, windows[at - 40:at + 40], linux[at - 40:at + 40]))
        return False

    def outputs(self, folder):
        path = os.path.join(self.folder, folder)
        return {name: open(os.path.join(path, name), "rb").read() for name in sorted(os.listdir(path))}


def main():
    windows, linux, examples, count = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    rng = random.Random(20261218)  # the model comparison's seed: the same files
    with tempfile.TemporaryDirectory() as folder:
        check = Comparison(folder)
        os.mkdir(os.path.join(folder, "in"))
        images, groups = {}, [[] for _ in FONTS]
        for i in range(count):
            name = "in/f%d.plt" % i
            images[name] = plot_file(rng)
            with open(os.path.join(folder, name), "wb") as f:
                f.write(images[name])
            groups[i % len(FONTS)].append(name)
        for example in sorted(n for n in os.listdir(examples) if n.endswith(".plt")):
            shutil.copy(os.path.join(examples, example), os.path.join(folder, "in"))
            for group in groups:
                group.append("in/" + example)

        # One batch per font, mode and build; each DXF against the other build's
        # and the model's. The messages of a batch come in the order the files
        # finish, which threads decide. A name that is no UTF-8 cannot be spelt
        # on a Windows command line, which is UTF-16.
        dxf_files = expected_files = 0
        for index, (font, font_bytes, height, width) in enumerate(FONTS):
            try:
                font.decode("utf-8")
            except UnicodeDecodeError:
                continue
            for mode in MODES + [["--utf8"]]:
                results = {}
                for build, program in (("windows", windows), ("linux", linux)):
                    out = "out-%s-%d-%s" % (build, index, "".join(m[2:] for m in mode))
                    os.mkdir(os.path.join(folder, out))
                    result = check.run(program, [*mode, "-q", "-f", font, "-O", out, *groups[index]])
                    results[build] = (result.returncode, sorted(result.stderr.splitlines()), check.outputs(out))
                what = "font %r %s" % (font, " ".join(mode))
                check.same("exit status and messages, " + what, results["windows"][:2], results["linux"][:2])
                ours, theirs = results["windows"][2], results["linux"][2]
                check.same("the DXF files written, " + what, sorted(ours), sorted(theirs))
                for name in sorted(set(ours) & set(theirs)):
                    check.same("%s, %s" % (name, what), ours[name], theirs[name])
                    source = "in/" + name[:-4] + ".plt"
                    if source in images:
                        model = Model(images[source], font_bytes, height, width)
                        check.same("%s against the model, %s" % (name, what), ours[name],
                                   model.document(declare="--declare" in mode, utf8="--utf8" in mode))
                dxf_files += len(ours)
                expected_files += len(groups[index])

        # PNG pictures: both builds paint with the same face (the one built
        # into plt2dxf.exe is the file the Linux build reads) and the same
        # arithmetic, so the same bytes, on either paper, at any size, on
        # threads or not.
        pictures = [n for n in images if int(n[4:-4]) % 25 == 0] + ["in/board.plt", "in/schematic.plt"]
        png_files = 0
        for index, settings in enumerate([[], ["--background", "black", "--size", "333", "-j", "1"],
                                          ["--size", "2500", "-f", "Arial Cyr"]]):
            results = {}
            for build, program in (("windows", windows), ("linux", linux)):
                out = "png-%s-%d" % (build, index)
                os.mkdir(os.path.join(folder, out))
                result = check.run(program, [*settings, "-q", "--to", "png", "-O", out, *pictures])
                results[build] = (result.returncode, sorted(result.stderr.splitlines()), check.outputs(out))
            what = "PNG %s" % " ".join(settings)
            check.same("exit status and messages, " + what, results["windows"][:2], results["linux"][:2])
            ours, theirs = results["windows"][2], results["linux"][2]
            check.same("the PNG files written, " + what, sorted(ours), sorted(theirs))
            for name in sorted(set(ours) & set(theirs)):
                check.same("%s, %s" % (name, what), ours[name], theirs[name])
            png_files += len(ours)
        check.same("a PNG of every file", png_files, 3 * len(pictures))

        # Written to standard output, which must be in binary mode.
        for name in [n for n in images if int(n[4:-4]) % 50 == 0] + ["in/board.plt", "in/schematic.plt"]:
            check.same("%s to standard output" % name, check.run(windows, ["-o", "-", name]).stdout,
                       check.run(linux, ["-o", "-", name]).stdout)
        # The PDF's letters are the same face's outlines, its numbers our own.
        for name in ("in/board.plt", "in/schematic.plt"):
            for to in ("png", "pdf"):
                picture = ["--to", to, "-o", "-", name]
                check.same("%s as %s to standard output" % (name, to.upper()), check.run(windows, picture).stdout,
                           check.run(linux, picture).stdout)

        # The summaries, all files in one run: each under a heading of its name.
        names = list(images) + ["in/board.plt", "in/schematic.plt"]
        info = check.run(windows, ["-i", *names])
        check.same("--info of every file", info.stdout, check.run(linux, ["-i", *names]).stdout)
        model = b"".join(name.encode() + b"\n" + summary(images[name]) for name in images)
        check.same("--info against the model", info.stdout[:len(model)], model)

        print("same bytes: %d DXF files, %d PNG files and %d summaries, %d differences" %
              (dxf_files, png_files, len(names), check.failures))
        return 1 if check.failures or dxf_files != expected_files else 0


if __name__ == "__main__":
    sys.exit(main())
