"""The man pages and the Tab completion made at build time: every option of
--help is in the man page, and bash completes options, plot files, folders and
font names as a user types them."""
import gzip
import os
import re
import subprocess
import sys
import tempfile
import unittest

PLT2DXF = QUERNEL = MAN_DIR = BASH_COMPLETION = ZSH_COMPLETION = None
OFFSCREEN = dict(os.environ, QT_QPA_PLATFORM="offscreen")


def help_options(program):
    """Every option name that --help lists: -o, --output, ..."""
    text = subprocess.run([program, "--help"], capture_output=True, text=True, env=OFFSCREEN, check=True).stdout
    names = set()
    for line in text.splitlines():
        match = re.match(r"^ {2,6}(-[^\s,]*(?:,\s*-[^\s,]*)*)", line)
        if match:
            names.update(n.strip() for n in match.group(1).split(","))
    return names


def man_text(program):
    """The page's roff as plain text, and its gzip copy."""
    with open(os.path.join(MAN_DIR, program + ".1"), encoding="utf-8") as f:
        roff = f.read()
    with gzip.open(os.path.join(MAN_DIR, program + ".1.gz"), "rt", encoding="utf-8") as f:
        packed = f.read()
    text = re.sub(r"\\f[BIRP]", "", roff).replace("\\-", "-")
    return roff, packed, text


class ManPageTest(unittest.TestCase):
    def test_every_option_of_help_is_in_the_page(self):
        programs = [("plt2dxf", PLT2DXF)] + ([("quernel", QUERNEL)] if QUERNEL else [])
        for name, program in programs:
            with self.subTest(program=name):
                options = help_options(program)
                self.assertIn("--help", options)
                roff, packed, text = man_text(name)
                self.assertEqual(packed, roff, "the installed .gz is not the page built")
                for option in sorted(options):
                    self.assertRegex(text, r"(?<![\w-])%s(?![\w-])" % re.escape(option), option)
                for section in ("NAME", "SYNOPSIS", "DESCRIPTION", "EXIT STATUS", "FILES", "EXAMPLES",
                                "SEE ALSO"):
                    self.assertRegex(roff, r'(?m)^\.SH "?%s"?$' % section, section)


def bash_complete(words, cwd):
    """COMPREPLY for the command line of words, the last one being completed,
    in a real bash that has read the completion file."""
    script = ('source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(( $# - 1 )); '
              'COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}; _plt2dxf; printf "%s\\0" "${COMPREPLY[@]}"')
    result = subprocess.run(["bash", "--norc", "-c", script, "complete", BASH_COMPLETION, *words],
                            cwd=cwd, capture_output=True, check=True)
    return sorted(w.decode() for w in result.stdout.split(b"\0") if w)


class BashCompletionTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.dir = self.folder.name
        for name in ("a.plt", "B.PLT", "c.Plt", "x y.plt", "notes.txt", "board.dxf"):
            open(os.path.join(self.dir, name), "wb").close()
        os.mkdir(os.path.join(self.dir, "sub dir"))

    def tearDown(self):
        self.folder.cleanup()

    def test_completions(self):
        cases = [
            # plot files in any case of the extension, and folders; nothing else
            (["plt2dxf", ""], ["B.PLT", "a.plt", "c.Plt", "sub dir", "x y.plt"]),
            (["plt2dxf", "-q", "x"], ["x y.plt"]),
            (["plt2dxf", "--fo"], ["--font", "--force"]),
            (["plt2dxf", "--output-"], ["--output-dir"]),
            (["plt2dxf", "-O", ""], ["sub dir"]),
            (["plt2dxf", "--output-dir", "=", ""], ["sub dir"]),
            (["plt2dxf", "-o", "n"], ["notes.txt"]),
            (["plt2dxf", "-f", "itali"], ["italic", "italicc", "italict"]),
            (["plt2dxf", "--font", "=", "roman"], ["romanc", "romand", "romans", "romant"]),
            (["plt2dxf", "-f", "Arial\\ C"], ["Arial Cyr"]),
            (["plt2dxf", "-j", ""], []),
            # the words an option takes, as the program names them when it refuses a value
            (["plt2dxf", "--to", "p"], ["pdf", "png"]),
            (["plt2dxf", "--to", "g"], ["gerber"]),
            (["plt2dxf", "--background", "="], ["black", "white"]),
        ]
        for words, expected in cases:
            with self.subTest(words=words):
                self.assertEqual(bash_complete(words, self.dir), expected)

    def test_every_option_of_help_is_completed(self):
        self.assertEqual(set(bash_complete(["plt2dxf", "-"], self.dir)), help_options(PLT2DXF))


class ZshCompletionTest(unittest.TestCase):
    def test_the_file_is_read_by_zsh_and_names_every_option(self):
        result = subprocess.run(["zsh", "-n", ZSH_COMPLETION], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(ZSH_COMPLETION, encoding="utf-8") as f:
            text = f.read()
        self.assertTrue(text.startswith("#compdef plt2dxf\n"))
        for option in help_options(PLT2DXF):
            self.assertRegex(text, r"[)']%s[+=\[]" % re.escape(option), option)
        self.assertIn(":font:(romans complex", text)


if __name__ == "__main__":
    PLT2DXF, QUERNEL, MAN_DIR, BASH_COMPLETION, ZSH_COMPLETION = sys.argv[1:6]
    QUERNEL = QUERNEL if QUERNEL != "none" else None
    unittest.main(argv=sys.argv[:1] + sys.argv[6:], verbosity=2)
