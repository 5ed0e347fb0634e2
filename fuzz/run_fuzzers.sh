#!/usr/bin/env bash
# Runs every fuzz target side by side, each in a folder of its own under
# BUILD: what it learns goes to BUILD/TARGET/corpus, a crashing, hanging
# (over 10 s) or swelling (over 512 MiB) input to BUILD/TARGET/artifacts, its
# logs are BUILD/TARGET/fuzz-N.log. The jobs are shared out among the
# targets; each target makes RUNS executions in all, or stops after SECONDS.
# MAX_LEN bounds an input: CI's minute takes the seeds whole (8 KB); a long
# campaign makes several times the executions with 256 bytes and reaches the
# same code (docs/fuzzing.md).
#   fuzz/run_fuzzers.sh BUILD JOBS RUNS SECONDS MAX_LEN
set -uo pipefail
build=$1 jobs=$2 runs=$3 seconds=$4 max_len=$5
here=$(cd "$(dirname "$0")" && pwd)
# ASan keeps 256 MiB of freed memory in quarantine by default, which a
# fuzzer's resident memory counts: the 512 MiB bound would then be that of
# the input's live memory plus the quarantine. A small quarantine still
# catches a use after free of the input just run.
export ASAN_OPTIONS="quarantine_size_mb=16:${ASAN_OPTIONS:-}"
# Fontconfig's caches live as long as the process (tests/lsan.supp): Qt's
# text in the QPainter target fills them as it meets new letters.
export LSAN_OPTIONS="suppressions=$here/../tests/lsan.supp:print_suppressions=0:${LSAN_OPTIONS:-}"

targets=()
seeds=()
for target in plot svg png pdf qpainter thumbnail; do
  [[ -x "$build/fuzz/${target}_fuzzer" ]] || continue
  targets+=("$target")
  case "$target" in
    plot) seeds+=("$here/corpus") ;;
    thumbnail) seeds+=("$here/corpus-thumbnail") ;;
    *) seeds+=("$here/corpus-pictures") ;;
  esac
done
each=$(( jobs / ${#targets[@]} ))
(( each >= 1 )) || each=1
# A long run goes in rounds of at most 20 minutes, each a new process on the
# corpus learnt so far: a fuzzer's resident memory grows with every new
# path, as ASan keeps the stack of each place that allocates (flat without
# them, malloc_context_size=0), by some 8 MiB a minute at a thousand
# executions a second, and would reach the 512 MiB bound within the hour on
# no input of its own. A round that stops on a finding is followed by the
# next one.
round=${FUZZ_ROUND_SECONDS:-1200}
rounds=$(( (seconds + round - 1) / round ))
(( rounds >= 1 )) || rounds=1

pids=()
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  folder="$build/$target"
  mkdir -p "$folder/corpus" "$folder/artifacts"
  rm -f "$folder"/fuzz-*.log "$folder"/artifacts/*
  ( cd "$folder" && exec "../fuzz/${target}_fuzzer" -jobs=$(( each * rounds )) -workers="$each" \
      -runs=$(( (runs + each * rounds - 1) / (each * rounds) )) -max_total_time=$(( (seconds + rounds - 1) / rounds )) \
      -max_len="$max_len" \
      -timeout=10 -rss_limit_mb=512 -dict="$here/plot.dict" -artifact_prefix=artifacts/ corpus "${seeds[$i]}" \
      > "fuzz.out" 2>&1 ) &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  folder="$build/$target"
  status=0
  wait "${pids[$i]}" || status=$?
  # Each job's last line: "Done RUNS runs in SECONDS second(s)"; EACH jobs
  # run side by side, the rounds one after the other.
  read -r executions rate < <(cat "$folder"/fuzz-*.log 2>/dev/null |
    awk -v each="$each" '/^Done [0-9]+ runs in [0-9]+ second/ { runs += $2; time += $5 }
         END { printf "%d %d\n", runs, (time > 0 ? runs * each / time : 0) }')
  crashes=$(find "$folder/artifacts" -type f | wc -l)
  if (( status != 0 || crashes > 0 )); then
    echo "fuzz: ${target}_fuzzer FAILED after $executions executions; $crashes inputs in $folder/artifacts"
    tail -n 40 "$folder"/fuzz-*.log
    failed=1
  else
    echo "fuzz: ${target}_fuzzer $executions executions ($rate a second) on $each jobs, no crash, hang or swelling"
  fi
done
exit $failed
