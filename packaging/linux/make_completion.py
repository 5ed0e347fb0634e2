"""Writes plt2dxf's bash and zsh completion from the program's own --help and
--list-fonts, so that an option added to the program is completed without an
edit here.

usage: make_completion.py PLT2DXF BASH_FILE ZSH_FILE
"""
import re
import subprocess
import sys

# An option line of --help, as GNU tools write them: "  -o, --output PATH  description"
# or, without a letter, "      --to FORMAT  description"; a long name and its
# value may push the description onto the next line, which is indented further.
OPTION_LINE = re.compile(r"^ {2,6}(-[^\s,]+(?:, ?-[^\s,]+)*)(?: (?!-)(\S+)(?: \.\.\.)?)?(?:\s{2,}(.*))?$")
CONTINUATION = re.compile(r"^\s{8,}(\S.*)$")
CHOICES = re.compile(r"\{([^{}]*)\}")


class Option:
    def __init__(self, names, value, description):
        self.names = names
        self.value = value  # the value's name, or None for a flag
        self.description = description
        self.words = []  # the values the program takes, where it names them

    def kind(self):
        """What the value is: fonts, dirs, files, choices or none."""
        if self.value is None:
            return "flag"
        if "--font" in self.names:
            return "fonts"
        if CHOICES.search(self.value) or self.words:
            return "choices"
        if self.value == "DIR":
            return "dirs"
        if self.value in ("PATH", "FILE"):
            return "files"
        return "none"

    def choices(self):
        found = CHOICES.search(self.value)
        return [c.strip() for c in found.group(1).split(",")] if found else self.words


def read_options(help_text):
    options, section = [], None
    for line in help_text.splitlines():
        if line and not line.startswith(" "):
            section = line.rstrip(":")
            continue
        if section != "Options":
            continue
        match = OPTION_LINE.match(line)
        if match:
            names = [name.strip() for name in match.group(1).split(",")]
            options.append(Option(names, match.group(2), match.group(3) or ""))
            continue
        more = CONTINUATION.match(line)
        if more and options:
            options[-1].description = (options[-1].description + " " + more.group(1)).strip()
    if not options:
        raise SystemExit("make_completion.py: no options found in --help")
    return options


def ask_for_choices(program, options):
    """The values of an option that takes one of a few words: the program names
    them when it refuses a value ("one of dxf, svg, not ...")."""
    for option in options:
        if option.kind() != "none":
            continue
        refused = subprocess.run([program, option.names[-1], "\x01"], capture_output=True, text=True).stderr
        found = re.search(r'one of ([\w-]+(?:, [\w-]+)*), not "', refused)
        if found:
            option.words = found.group(1).split(", ")


def read_fonts(list_text):
    return [m.group(1) for m in re.finditer(r'^"([^"]*)"', list_text, re.MULTILINE) if m.group(1)]


def shell_words(words):
    return " ".join("'" + w.replace("'", "'\\''") + "'" for w in words)


def bash_script(options, fonts):
    cases = {}
    for option in options:
        kind = option.kind()
        if kind != "flag":
            cases.setdefault((kind, tuple(option.choices())), []).extend(option.names)
    lines = [
        "# bash completion of plt2dxf, made from its --help and --list-fonts at build time.",
        "_plt2dxf_words() {",
        "  # The words after the first that start with it; a font name may hold blanks.",
        "  local word start=${1//\\\\/}",  # typed as Arial\\ C or 'Arial C
        "  start=${start#[\\\"\\']}",
        "  shift",
        "  for word; do",
        "    if [[ $word == \"$start\"* ]]; then COMPREPLY+=(\"$word\"); fi",
        "  done",
        "}",
        "",
        "_plt2dxf_plots() {",
        "  # Plot files, whatever the case of their extension, and folders to go into.",
        "  local name names",
        "  mapfile -t names < <(compgen -f -- \"$1\")",
        "  for name in \"${names[@]}\"; do",
        "    if [[ -d $name || ${name,,} == *.plt ]]; then COMPREPLY+=(\"$name\"); fi",
        "  done",
        "}",
        "",
        "_plt2dxf() {",
        "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}",
        "  COMPREPLY=()",
        "  # --option=value arrives as three words: the option, \"=\" and the value.",
        "  if [[ $cur == = ]]; then",
        "    cur=",
        "  elif [[ $prev == = ]]; then",
        "    prev=${COMP_WORDS[COMP_CWORD-2]}",
        "  fi",
        "  compopt -o filenames 2>/dev/null",
        "  case $prev in",
    ]
    for (kind, choices), names in cases.items():
        pattern = "|".join(names)
        if kind == "fonts":
            action = "_plt2dxf_words \"$cur\" %s" % shell_words(fonts)
        elif kind == "choices":
            action = "_plt2dxf_words \"$cur\" %s" % shell_words(choices)
        elif kind == "dirs":
            action = "mapfile -t COMPREPLY < <(compgen -d -- \"$cur\")"
        elif kind == "files":
            action = "mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")"
        else:
            action = ":"  # a value of the option's own, nothing to offer
        lines.append("    %s) %s; return ;;" % (pattern, action))
    all_names = [name for option in options for name in option.names]
    lines += [
        "  esac",
        "  if [[ $cur == -* ]]; then",
        "    _plt2dxf_words \"$cur\" %s" % " ".join(all_names),
        "    return",
        "  fi",
        "  _plt2dxf_plots \"$cur\"",
        "}",
        "complete -F _plt2dxf plt2dxf",
        "",
    ]
    return "\n".join(lines)


def zsh_quote(text):
    return "'" + text.replace("'", "'\\''") + "'"


def zsh_script(options, fonts):
    lines = [
        "#compdef plt2dxf",
        "# zsh completion of plt2dxf, made from its --help and --list-fonts at build time.",
        "_arguments -s -S \\",
    ]
    for option in options:
        description = re.sub(r"([\[\]\\])", r"\\\1", option.description)
        kind = option.kind()
        if kind == "flag":
            action = ""
        elif kind == "fonts":
            action = ":font:(%s)" % " ".join(re.sub(r"([ ()\\])", r"\\\1", f) for f in fonts)
        elif kind == "choices":
            action = ":%s:(%s)" % (option.value, " ".join(option.choices()))
        elif kind == "dirs":
            action = ":folder:_files -/"
        elif kind == "files":
            action = ":file:_files"
        else:
            action = ":%s: " % option.value
        exclusive = "(" + " ".join(option.names) + ")"
        for name in option.names:
            argument = name
            if kind != "flag":
                argument += "=" if name.startswith("--") else "+"
            lines.append("  %s \\" % zsh_quote(exclusive + argument + "[" + description + "]" + action))
    lines.append("  %s" % zsh_quote('*:plot file:_files -g "*.(#i)plt(-.)"'))
    lines.append("")
    return "\n".join(lines)


def main():
    program, bash_file, zsh_file = sys.argv[1:4]
    help_text = subprocess.run([program, "--help"], capture_output=True, text=True, check=True).stdout
    fonts_text = subprocess.run([program, "--list-fonts"], capture_output=True, text=True, check=True).stdout
    options, fonts = read_options(help_text), read_fonts(fonts_text)
    ask_for_choices(program, options)
    if not fonts:
        raise SystemExit("make_completion.py: no fonts found in --list-fonts")
    with open(bash_file, "w", encoding="utf-8") as f:
        f.write(bash_script(options, fonts))
    with open(zsh_file, "w", encoding="utf-8") as f:
        f.write(zsh_script(options, fonts))


if __name__ == "__main__":
    main()
