#!/usr/bin/env bash
# Files per second of plt2dxf over 1,000 small plot files with 1 job and with
# 8 jobs. Target: 8 jobs at least 5 times the rate of 1 job, on a machine with
# 8 or more processors.
#   bench/batch_scaling.sh PLT2DXF [FILES]
set -euo pipefail
plt2dxf=${1:?usage: batch_scaling.sh PLT2DXF [FILES]}
files=${2:-1000}
examples="$(cd "$(dirname "$0")/.." && pwd)/examples"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/in" "$work/out"
for ((i = 0; i < files; i++)); do
  if ((i % 2)); then source=board; else source=schematic; fi
  cp "$examples/$source.plt" "$work/in/$(printf 'plot%04d.plt' "$i")"
done

rate() {
  rm -f "$work"/out/*
  local start end
  start=$(date +%s%N)
  "$plt2dxf" -q -j "$1" -O "$work/out" "$work"/in/*.plt
  end=$(date +%s%N)
  [[ $(ls "$work/out" | wc -l) -eq $files ]] || { echo "batch_scaling: files missing" >&2; exit 1; }
  awk -v n="$files" -v ns="$((end - start))" 'BEGIN { printf "%.0f\n", n / (ns / 1e9) }'
}

rate 1 >/dev/null  # warm the page cache
one=$(rate 1)
eight=$(rate 8)
cores=$(nproc)
awk -v one="$one" -v eight="$eight" -v cores="$cores" -v files="$files" 'BEGIN {
  speedup = eight / one
  printf "%d files, %d processors\n", files, cores
  printf "-j 1  %d files/s\n", one
  printf "-j 8  %d files/s\n", eight
  printf "speed-up %.1f (target at least 5 with 8 or more processors): %s\n", speedup,
         cores < 8 ? "not judged, fewer than 8 processors" : (speedup >= 5 ? "met" : "MISSED")
}'
