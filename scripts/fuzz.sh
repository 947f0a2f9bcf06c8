#!/bin/sh
# Runs the fuzz targets (tests/fuzz) with libFuzzer, one after another, and prints a line for each:
#   fuzz <target>: E executions (R/s), C corpus inputs, F findings
#
#   scripts/fuzz.sh [--seconds N] [TARGET...]
#
# N seconds per target (60 unless given); every target unless some are named. The fuzz build
# (preset "fuzz", clang) is made first. Each target starts from its corpus in the repository and
# grows a working corpus of its own in build-fuzz/corpus/<target>, which the next run goes on
# from; an input that breaks a check is kept in build-fuzz/findings/<target>/ and ends that
# target's run. The new inputs worth keeping are minimized into the repository's corpus by hand
# (libFuzzer's -merge=1), with every finding once it is mended. One process at a time: the
# machine is shared. The exit status is 1 when anything was found.
set -eu
cd "$(dirname "$0")/.."

seconds=60
if [ "${1:-}" = "--seconds" ]; then
  seconds=$2
  shift 2
fi
targets="$*"
if [ -z "$targets" ]; then
  targets=$(sed -n 's/^set(LEXORIN_FUZZ_TARGETS \(.*\))$/\1/p' tests/fuzz/CMakeLists.txt)
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz >/dev/null

# AddressSanitizer keeps freed memory from reuse for a while, to catch a use after the free: 256 MB
# by default, whose ever fresh pages made a third of the time of the INI-heavy targets (measured on
# the users corpus: 4.7 s with the default, 3.4 s with 32 MB). 32 MB is many times what one input
# allocates. Any other ASAN_OPTIONS given are kept.
ASAN_OPTIONS="quarantine_size_mb=32${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export ASAN_OPTIONS

status=0
for target in $targets; do
  program=build-fuzz/tests/fuzz/fuzz-$target
  [ -x "$program" ] || { echo "fuzz $target: no such target" >&2; status=1; continue; }
  work=build-fuzz/corpus/$target
  findings=build-fuzz/findings/$target
  mkdir -p "$work" "$findings"
  before=$(find "$findings" -type f | wc -l)
  log=build-fuzz/fuzz-$target.log
  # libFuzzer ends with a non-zero status on a finding; the count below tells it.
  "$program" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$findings/" \
    "$work" "tests/fuzz/corpus/$target" >"$log" 2>&1 || true
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  inputs=$(sed -n 's/.*DONE .* corp: \([0-9]*\)\/.*/\1/p' "$log")
  found=$(($(find "$findings" -type f | wc -l) - before))
  echo "fuzz $target: ${executions:-0} executions (${rate:-0}/s), ${inputs:-0} corpus inputs, $found findings"
  if [ "$found" != 0 ]; then
    status=1
    grep -E 'check failed|ERROR|runtime error' "$log" | head -5
    echo "  kept in $findings/ (the whole output: $log)"
  fi
done
exit "$status"
