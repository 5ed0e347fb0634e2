#!/usr/bin/env bash
# Runs as root in a fresh Debian 12 system, in a folder holding dist/*.deb and
# examples/*.plt: installs both packages as a user does, checks what a user
# meets, and removes them again. Any failed check ends it with exit status 1.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
apt=(apt-get -o DPkg::Lock::Timeout=600 -y -qq)
failed=0
check() {  # check WHAT COMMAND...: runs the command, says whether it held
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failed=1; fi
}

"${apt[@]}" update
# What the checks read with, before the packages, so that the packages' files
# reach the caches by these packages' triggers.
"${apt[@]}" install --no-install-recommends man-db xdg-utils libfile-mimeinfo-perl shared-mime-info \
  desktop-file-utils bash-completion python3 >/dev/null
"${apt[@]}" install ./dist/*.deb

check "no maintainer scripts" \
  bash -c '! ls /var/lib/dpkg/info/{plt2dxf,quernel}.{preinst,postinst,prerm,postrm} 2>/dev/null | grep -q .'
check "plt2dxf needs no Qt" bash -c '! dpkg-query -W -f="\${Depends}" plt2dxf | grep -qi qt'
check "quernel does not depend on plt2dxf" bash -c '! dpkg-query -W -f="\${Depends}" quernel | grep -q plt2dxf'
check "quernel --help speaks English under C" \
  bash -c 'LANG=C QT_QPA_PLATFORM=offscreen quernel --help 2>/dev/null | grep -q "a plot file (.plt) to open at start"'
check "and Russian under a Russian locale" \
  bash -c 'LANG=ru_RU.UTF-8 QT_QPA_PLATFORM=offscreen quernel --help 2>/dev/null | grep -q "файл PLT, открываемый при старте"'
check "plt2dxf --version names the MIT licence" bash -c 'plt2dxf --version | grep -q "MIT licence"'
check "the JSON schema stands where the man page says" \
  python3 -c 'import json; json.load(open("/usr/share/plt2dxf/plt2dxf-info.schema.json"))'
check "the AppStream data is installed" test -s /usr/share/metainfo/quernel.metainfo.xml

mkdir -p /tmp/out
check "plt2dxf converts the examples" plt2dxf -q -O /tmp/out examples/board.plt examples/schematic.plt
for name in board schematic; do
  check "$name.dxf is a whole DXF document" \
    bash -c "head -c 20 /tmp/out/$name.dxf | grep -q SECTION && tail -c 9 /tmp/out/$name.dxf | grep -q EOF"
done

type_of() { xdg-mime query filetype "$1" 2>/dev/null; }
check "xdg-mime names the plot file type" test "$(type_of examples/board.plt)" = application/x-quernel-plot
printf 'IN;SP1;PU0,0;PD1000,1000;PU;SP0;\n' > /tmp/hpgl.plt
check "a text HP-GL .plt is not claimed" test "$(type_of /tmp/hpgl.plt)" != application/x-quernel-plot
check "the desktop database offers quernel for it" \
  grep -q 'application/x-quernel-plot=.*quernel.desktop' /usr/share/applications/mimeinfo.cache

for page in plt2dxf quernel; do
  check "man $page shows the page" bash -c "man -P cat $page 2>/dev/null | grep -q 'EXIT STATUS'"
done
check "man -L ru quernel shows the Russian page" \
  bash -c "LANG=C.UTF-8 man -L ru -P cat quernel 2>/dev/null | grep -q 'КОД ЗАВЕРШЕНИЯ'"
check "man quernel quotes the window's texts in Cyrillic" \
  bash -c "LANG=C.UTF-8 man -P cat quernel 2>/dev/null | grep -q 'Открыть файл'"
check "man plt2dxf lists --output-dir" bash -c "man -P cat plt2dxf 2>/dev/null | grep -q -- '--output-dir'"

# Tab completion as an interactive bash loads it: bash-completion finds the
# file by the command's name.
complete_words() {
  bash -c 'source /usr/share/bash-completion/bash_completion
           __load_completion plt2dxf
           COMP_WORDS=("$@"); COMP_CWORD=$(( $# - 1 )); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
           _plt2dxf; printf "%s\n" "${COMPREPLY[@]}"' complete "$@"
}
check "Tab completes --output-dir" bash -c "$(declare -f complete_words); complete_words plt2dxf --output-d | grep -qx -- --output-dir"
check "Tab completes the font italict" bash -c "$(declare -f complete_words); complete_words plt2dxf -f itali | grep -qx italict"
check "Tab completes the plot files" bash -c "cd examples && $(declare -f complete_words); complete_words plt2dxf b | grep -qx board.plt"

files=$(dpkg -L plt2dxf quernel | while read -r path; do [[ -d "$path" ]] || echo "$path"; done)
check "the packages hold files" test -n "$files"
"${apt[@]}" purge plt2dxf quernel
left=$(for path in $files; do [[ -e "$path" || -L "$path" ]] && echo "$path"; done || true)
check "removing the packages leaves none of their files${left:+: $left}" test -z "$left"
check "the plot file type is gone with them" test "$(type_of examples/board.plt)" != application/x-quernel-plot
check "so is the desktop database's entry" bash -c '! grep -q quernel.desktop /usr/share/applications/mimeinfo.cache'

exit $failed
