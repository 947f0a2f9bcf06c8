#!/bin/sh
# Runs every test: installs what is missing, builds all three builds and runs CTest on them; beside
# that run, builds the native build again with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs its tests (the unit tests, the conformance rows, the native scenarios) under them, then the
# fuzz targets (scripts/fuzz.sh) for a short time. The native scenarios run there only: the main
# run leaves them out, and the fault walk runs in the main run only (under the sanitizers it would
# take minutes more of the two processors that both runs share). The two go side by side because
# the scenarios under Wine leave much of the processor idle while they wait for windows; the
# sanitizer run's output follows the main run's.
set -eu
cd "$(dirname "$0")/.."
scripts/install-tools.sh
cmake --preset default >/dev/null
cmake --build --preset default

# The native fault walk's families after "once" take every operation that changes something and
# every 8th of the others: the whole walk (LEXORIN_WALK_STRIDE unset) takes too long for one run.
export LEXORIN_WALK_STRIDE=8
rm -f build/Testing/Temporary/LastTestsFailed.log build-asan/Testing/Temporary/LastTestsFailed.log \
  build-fuzz/Testing/Temporary/LastTestsFailed.log
asan_log=build/asan-run.log
# After the sanitizer run, the fuzz build (clang, libFuzzer) replays each target's corpus and runs
# each target for a few seconds: the sanitizer run has replayed the corpus too, under GCC's
# sanitizers (the main build leaves the replay out).
(cmake --preset asan >/dev/null && cmake --build --preset asan && ctest --preset asan &&
  cmake --preset fuzz >/dev/null && cmake --build --preset fuzz && ctest --preset fuzz &&
  scripts/fuzz.sh --seconds 5) >"$asan_log" 2>&1 &
asan=$!
status=0
ctest --preset default -E 'ScenarioTest\.Native/' || status=$?
asan_status=0
wait "$asan" || asan_status=$?
echo
echo "=== AddressSanitizer and UndefinedBehaviorSanitizer run (preset asan), then the fuzz targets ==="
cat "$asan_log"
[ "$asan_status" = 0 ] || { echo "the sanitizer run failed (status $asan_status)"; status=1; }
# CTest shows a test's output only when it fails: a Wine template prefix that was made at the
# second attempt passed, but what failed the first is shown here.
log=build/Testing/Temporary/LastTest.log
if grep -q '^wine-prefix.sh: making the template prefix once more' "$log" 2>/dev/null; then
  echo
  echo "=== The Wine template prefix was made at the second attempt; the first failed ==="
  sed -n '/^wine-prefix.sh: making the template prefix failed/,/^wine-prefix.sh: making the template prefix once more/p' "$log"
fi
# Every family of the fault walk prints one line.
echo
echo "=== The fault walk's families ==="
grep -h '^fault walk (' "$log" || echo "(no fault walk ran)"
# CTest prints a failing test's output where the test ends, amid hundreds of lines; the end of each
# one's output follows here again, where a reader of the run's last lines sees it. The lists of
# failed tests were removed before the runs, so each one found here is this run's.
for folder in build build-asan build-fuzz; do
  failed_list=$folder/Testing/Temporary/LastTestsFailed.log
  [ -s "$failed_list" ] || continue
  sed 's/^[0-9]*://' "$failed_list" | while IFS= read -r name; do
    echo
    echo "=== The end of the output of the failed test $name ($folder) ==="
    awk -v name="$name" '
      $0 ~ /^[0-9]+\/[0-9]+ Testing: / && substr($0, index($0, "Testing: ") + 9) == name { inside = 1; next }
      inside && index($0, "\"" name "\" end time: ") == 1 { inside = 0 }
      inside { print }' "$folder/Testing/Temporary/LastTest.log" | tail -n 40
  done
done
exit "$status"
