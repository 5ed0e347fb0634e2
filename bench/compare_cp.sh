#!/usr/bin/env bash
# Times plt2dxf converting a plot file against cp copying the DXF it wrote,
# side by side in one run, and measures plt2dxf's peak memory.
#   bench/compare_cp.sh PLT2DXF PLOT [RUNS]
# Targets: conversion at most 3 times the copy; peak resident memory at most
# 1.3 x the DXF size + the plot size + 30 MB. Prints the figures and a verdict.
set -euo pipefail
plt2dxf=${1:?usage: compare_cp.sh PLT2DXF PLOT [RUNS]}
plot=${2:?usage: compare_cp.sh PLT2DXF PLOT [RUNS]}
runs=${3:-5}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

now() { date +%s%N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# One conversion first: it writes the DXF that cp copies and warms the page cache.
"$plt2dxf" -q -o "$work/first.dxf" "$plot"

convert_times=()
copy_times=()
for ((i = 0; i < runs; i++)); do
  # Both write a new file each time: replacing one would add the freeing of
  # the old file's blocks to whichever ran second.
  rm -f "$work/out.dxf" "$work/copy.dxf"
  sync
  start=$(now)
  "$plt2dxf" -q -o "$work/out.dxf" "$plot"
  convert_times+=($(($(now) - start)))
  start=$(now)
  cp "$work/first.dxf" "$work/copy.dxf"
  copy_times+=($(($(now) - start)))
done
cmp -s "$work/first.dxf" "$work/out.dxf" || { echo "compare_cp: the conversions differ" >&2; exit 1; }

rm -f "$work/out.dxf"
/usr/bin/time -v "$plt2dxf" -q -o "$work/out.dxf" "$plot" 2>"$work/time.txt"
peak_kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt")

convert_ns=$(printf '%s\n' "${convert_times[@]}" | median)
copy_ns=$(printf '%s\n' "${copy_times[@]}" | median)
plot_bytes=$(stat -c %s "$plot")
dxf_bytes=$(stat -c %s "$work/first.dxf")

awk -v c="$convert_ns" -v p="$copy_ns" -v peak="$peak_kb" -v plot="$plot_bytes" -v dxf="$dxf_bytes" \
    -v runs="$runs" 'BEGIN {
  mb = 1000 * 1000
  ratio = c / p
  limit = 1.3 * dxf + plot + 30 * mb
  used = peak * 1024
  printf "plot %.1f MB, DXF %.1f MB, median of %d runs\n", plot / mb, dxf / mb, runs
  printf "plt2dxf   %.3f s\n", c / 1e9
  printf "cp        %.3f s\n", p / 1e9
  printf "ratio     %.2f (target at most 3): %s\n", ratio, ratio <= 3 ? "met" : "MISSED"
  printf "peak RSS  %.1f MB (target at most %.1f MB = 1.3 x DXF + plot + 30 MB): %s\n",
         used / mb, limit / mb, used <= limit ? "met" : "MISSED"
}'
