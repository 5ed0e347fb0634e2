"""The man pages and the Tab completion: every option of --help is in the man
page, the pages pass mandoc's and man's checks, and bash completes options,
plot files, folders and font names as a user types them."""
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

PLT2DXF = QUERNEL = MAN_DIR = BASH_COMPLETION = ZSH_COMPLETION = None
SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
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


def man_text(page):
    """The page's roff, and as plain text."""
    with open(os.path.join(MAN_DIR, page), encoding="utf-8") as f:
        roff = f.read()
    text = re.sub(r"\\f[BIRP]", "", roff).replace("\\-", "-").replace("\\%", "")
    return roff, text


PAGES = ["plt2dxf.1", "quernel.1", "ru/quernel.1", "quernel-thumbnailer.1"]
SECTIONS = ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "ENVIRONMENT", "FILES", "EXAMPLES",
            "SEE ALSO", "COPYRIGHT"]
RUSSIAN_SECTIONS = ["ИМЯ", "СИНТАКСИС", "ОПИСАНИЕ", "ПАРАМЕТРЫ", "КОД ЗАВЕРШЕНИЯ", "ОКРУЖЕНИЕ", "ФАЙЛЫ", "ПРИМЕРЫ",
                    "СМОТРИТЕ ТАКЖЕ", "АВТОРСКИЕ ПРАВА"]
# The window's own texts, which both pages of quernel quote as they stand.
WINDOW_TEXTS = ["Информация о проекте", "Шрифт:", "Открыть файл", "Сохранить файл", "Выход",
                "DXF с кодовой страницей 1251", "DXF в UTF-8", "Просмотр — "]


class ManPageTest(unittest.TestCase):
    def test_every_option_of_help_is_in_the_page(self):
        programs = [("plt2dxf.1", PLT2DXF)] + ([("quernel.1", QUERNEL), ("ru/quernel.1", QUERNEL)] if QUERNEL else [])
        for page, program in programs:
            with self.subTest(page=page):
                options = help_options(program)
                self.assertIn("--help", options)
                roff, text = man_text(page)
                for option in sorted(options):
                    self.assertRegex(text, r"(?<![\w-])%s(?![\w-])" % re.escape(option), option)
                sections = RUSSIAN_SECTIONS if page.startswith("ru/") else SECTIONS
                self.assertEqual(re.findall(r'(?m)^\.SH "?([^"\n]*)"?$', roff), sections)

    def test_the_pages_pass_mandoc_and_man(self):
        for page in PAGES:
            path = os.path.join(MAN_DIR, page)
            with self.subTest(page=page):
                if shutil.which("mandoc"):
                    lint = subprocess.run(["mandoc", "-Tlint", path], capture_output=True, text=True)
                    self.assertEqual((lint.returncode, lint.stdout + lint.stderr), (0, ""))
                environment = dict(os.environ, LANG="C.UTF-8", MANWIDTH="80")
                environment.pop("LC_ALL", None)
                shown = subprocess.run(["man", "--warnings", "-l", path], capture_output=True, text=True,
                                       env=environment)
                self.assertEqual((shown.returncode, shown.stderr), (0, ""))
                # A letter that man cannot show becomes "?", as Cyrillic does in a page made under C.
                with open(path, encoding="utf-8") as f:
                    self.assertLessEqual(shown.stdout.count("?"), f.read().count("?"))
                if page.endswith("quernel.1"):
                    self.assertIn("Информация о проекте", re.sub(r"\s+", " ", shown.stdout))
                self.assertLessEqual(max(len(line) for line in shown.stdout.splitlines()), 80)

    def test_the_window_texts_are_quoted_as_the_window_has_them(self):
        # The window's own sources, and the table of formats its save filters come from.
        sources = ""
        for room in ("app", "export"):
            folder = os.path.join(SOURCE_DIR, "src", room)
            for name in os.listdir(folder):
                if name.endswith(".cpp"):
                    with open(os.path.join(folder, name), encoding="utf-8") as f:
                        sources += f.read()
        for page in ("quernel.1", "ru/quernel.1"):
            roff, text = man_text(page)
            text = re.sub(r"\s+", " ", text.replace("\\(em", "—"))
            for quoted in WINDOW_TEXTS:
                with self.subTest(page=page, text=quoted):
                    self.assertIn(quoted, text)
                    self.assertIn(quoted, sources)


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
