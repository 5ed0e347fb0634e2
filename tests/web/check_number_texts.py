#!/usr/bin/env python3
"""The number texts of the WebAssembly build, run under node, are the native
build's bytes: every plot word and width byte under every scale, and many
doubles besides.

  check_number_texts.py NATIVE_PROGRAM WEBASSEMBLY_PROGRAM.js
"""
import os
import shutil
import subprocess
import sys


def main():
    native, web = sys.argv[1], sys.argv[2]
    node = shutil.which("node") or sys.exit("check_number_texts: no node")
    want = subprocess.run([native], capture_output=True)
    env = dict(os.environ, NODE_PATH="/usr/share/nodejs")
    got = subprocess.run([node, web], capture_output=True, env=env)
    for name, result in (("native", want), ("WebAssembly", got)):
        if result.returncode != 0:
            sys.exit("check_number_texts: the %s program failed (%d): %s" %
                     (name, result.returncode, result.stderr.decode(errors="replace")[:2000]))
    if got.stdout != want.stdout:
        wanted, gotten = want.stdout.split(b"\n"), got.stdout.split(b"\n")
        line = next((i for i, (a, b) in enumerate(zip(wanted, gotten)) if a != b), min(len(wanted), len(gotten)))
        sys.exit("check_number_texts: line %d differs: WebAssembly %r, native %r" %
                 (line + 1, gotten[line:line + 1], wanted[line:line + 1]))
    print("check_number_texts: %d lines the same" % want.stdout.count(b"\n"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
