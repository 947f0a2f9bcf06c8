#!/bin/sh
# The benchmark: measures the installer against what a developer would use instead, on the same
# payload and this machine, and prints one table. Not a test: run it on demand, on a quiet machine.
#
#   scripts/bench.sh            every figure, 9 paired runs each
#   scripts/bench.sh --quick    every figure, 5 paired runs each (under 5 minutes)
#
# Measured on 2 cores, builds up to date: 75 to 88 s for the full run on a quiet machine,
# 139 to 150 s for the quick one under a heavier load (the Wine runs take most of it).
#
# Each timed figure is the median of paired runs of ours and of the peer, taken alternately (the
# order inside a pair alternates too), after one pair that warms up and is not counted; the ratio
# is the median of the pairs' ratios. The figures:
#
#   size        bytes beyond the payload (the file less its four payload files): the shipped x86
#               file against an NSIS x86-ansi installer of the same four files, uncompressed,
#               written here at run time and made by makensis (Debian's nsis package, which
#               scripts/install-tools.sh installs)
#   start       from the start of the process to its first box on the screen, as the UI driver
#               (tests/wine/uidriver.cpp, "clock") sees it: the x86-64 twin against NSIS amd64
#               under Wine, and the shipped file against NSIS x86 under the emulation
#   work        from OK on the welcome box to the final box on the screen, the same pairs
#   throughput  the native installer's whole run (start-up, boxes answered from a pipe, INI
#               entries included) extracting 64 and 256 MiB in files of varied sizes, against cp of
#               the same files into the same empty folder; the page cache holds both sources (read
#               just before each run) and the written data of the previous run is synced first
#   memory      peak resident size (GNU time's %M) of those runs and of a 0.5 MiB payload, against
#               cp's
#   growth      the native installer's whole run with 0, 40 and 512 users, the most that the
#               2,561-byte key list holds with the shortest keys ("::" and two characters)
#
# The benchmark's installers come from payload lists that it writes, built by the same function
# as the test installers (lexorin_add_installer) in a native build folder of its own,
# build/bench/build. The 256 MiB installer and everything extracted are removed at the end.
# The last lines are for machines:
#
#   ratio size_vs_nsis=...
#   ratio start_vs_nsis_wine=...
#   ratio throughput_vs_cp=...          (256 MiB)
#   peak_rss_kib 0.5MiB=... 64MiB=... 256MiB=...
set -eu
cd "$(dirname "$0")/.."
source_dir=$PWD

mode=full
pairs=9
case "${1:-}" in
  "") ;;
  --quick) mode=quick; pairs=5 ;;
  *) echo "usage: scripts/bench.sh [--quick]" >&2; exit 2 ;;
esac
began=$(date +%s)

build=$source_dir/build
bench=$build/bench
results=$bench/results
prefix_script=$source_dir/tests/wine/wine-prefix.sh
export LEXORIN_TRAP_PRELOAD="$build/emulation/trap-number.so"
mib=1048576

say() { echo "bench: $*" >&2; }

# ------------------------------------------------------------------------------------------------
# Clean-up: whatever this run started or made large goes, whatever way it ends.

wine_work=$bench/wine
keeper_open=""
xvfb_state=$bench/xvfb.state
clean_up() {
  if [ -n "$keeper_open" ]; then
    exec 8>&-
    keeper_open=""
  fi
  [ ! -d "$wine_work/prefix" ] || "$prefix_script" stop "$wine_work" >/dev/null 2>&1 || true
  [ ! -f "$xvfb_state" ] || "$source_dir/tests/wine/xvfb.sh" stop "$xvfb_state" >/dev/null 2>&1 || true
  rm -rf "$bench/native" "$bench/build/bench-installers/payload-256MiB" \
    "$bench/build/payloads/bench-payload-256MiB" "$bench/build/CMakeFiles/bench-payload-256MiB.dir"
}
trap clean_up EXIT
trap 'exit 130' INT TERM

# ------------------------------------------------------------------------------------------------
# Arithmetic on the results: one line per pair, "<figure> <ours> <peer>".

# Prints the median of the numbers on standard input.
median() {
  sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) exit 1; m = int((NR + 1) / 2);
    printf "%.6g\n", (NR % 2) ? v[m] : (v[m] + v[m + 1]) / 2 }'
}
# ours | peer | ratio of a figure: the medians of each side and of the pairs' ratios.
# Times are shown to a tenth of a millisecond, ratios to three decimals.
ours() { awk -v f="$1" '$1 == f { print $2 }' "$results" | median | round 1; }
peer() { awk -v f="$1" '$1 == f { print $3 }' "$results" | median | round 1; }
ratio() { awk -v f="$1" '$1 == f && $3 > 0 { print $2 / $3 }' "$results" | median | round 3; }
# For figures where more is better (throughput): peer time / our time.
inverse_ratio() { awk -v f="$1" '$1 == f && $2 > 0 { print $3 / $2 }' "$results" | median | round 3; }
round() { awk -v d="$1" '{ v = sprintf("%." d "f", $1); if (d == 1) sub(/\.0$/, "", v); print v }'; }
record() { echo "$1 $2 $3" >>"$results"; }

# Runs `pairs` pairs of our command and the peer's, each printing the values of two figures
# ("<first> <second>"), in alternating order, after one pair that warms up and is not counted;
# records both figures. A fifth argument is run once, after our first run (a check of its work).
paired() {
  first=$1
  second=$2
  our_command=$3
  peer_command=$4
  check=${5:-}
  i=0
  while [ "$i" -le "$pairs" ]; do
    if [ $((i % 2)) = 0 ]; then
      a=$(eval "$our_command")
      [ "$i" -gt 0 ] || [ -z "$check" ] || eval "$check"
      b=$(eval "$peer_command")
    else
      b=$(eval "$peer_command")
      a=$(eval "$our_command")
    fi
    if [ "$i" -gt 0 ]; then
      record "$first" "${a% *}" "${b% *}"
      record "$second" "${a#* }" "${b#* }"
    fi
    i=$((i + 1))
  done
}

now_ns() { date +%s%N; }
ms_between() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f\n", (b - a) / 1e6 }'; }

# ------------------------------------------------------------------------------------------------
# Builds: the three builds, then the benchmark's own installers.

say "building (log: $bench/build.log)"
mkdir -p "$bench"
rm -f "$results"
if ! { scripts/install-tools.sh && cmake --preset default && cmake --build --preset default; } >"$bench/build.log" 2>&1; then
  tail -n 30 "$bench/build.log" >&2
  exit 1
fi

# A payload of `total` bytes in 50 files of varied sizes: half of it, a quarter, ... down to a
# thousandth, then 40 small files (one empty) of pseudo-random sizes sharing the rest.
write_list() {
  total=$1
  awk -v total="$total" 'BEGIN {
    n = 0; left = total
    for (part = total / 2; part >= total / 1024; part /= 2) { size[++n] = int(part); left -= int(part) }
    small = 40; seed = 12345
    for (i = 1; i < small; i++) {
      seed = (seed * 1103515245 + 12345) % 2147483648
      s = (i == 1) ? 0 : int(left * (seed % 1000) / 1000 / (small - i))
      size[++n] = s; left -= s
    }
    size[++n] = left
    print "# Written by scripts/bench.sh: " total " bytes in " n " files."
    for (i = 1; i <= n; i++) printf "file f%03d.dat %d 2001-05-29 11:07:50\n", i, size[i]
  }'
}

sizes="0.5MiB 64MiB 256MiB"
bytes_of() {
  case "$1" in
    0.5MiB) echo $((mib / 2)) ;;
    64MiB) echo $((64 * mib)) ;;
    256MiB) echo $((256 * mib)) ;;
  esac
}
mkdir -p "$bench/lists"
lists=""
for size in $sizes; do
  list=$bench/lists/payload-$size.list
  write_list "$(bytes_of "$size")" >"$list.new"
  if cmp -s "$list.new" "$list"; then rm "$list.new"; else mv "$list.new" "$list"; fi
  lists="$lists${lists:+;}$list"
done
if ! cmake -S "$source_dir" -B "$bench/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DLEXORIN_WINDOWS_BUILDS=OFF "-DLEXORIN_BENCH_PAYLOADS=$lists" >>"$bench/build.log" 2>&1 ||
  ! cmake --build "$bench/build" --target bench-payload-0.5MiB bench-payload-64MiB >>"$bench/build.log" 2>&1; then
  tail -n 30 "$bench/build.log" >&2
  exit 1
fi
started=$(now_ns)
if ! cmake --build "$bench/build" --target bench-payload-256MiB >>"$bench/build.log" 2>&1; then
  tail -n 30 "$bench/build.log" >&2
  exit 1
fi
big_build_s=$(awk -v a="$started" -v b="$(now_ns)" 'BEGIN { printf "%.1f", (b - a) / 1e9 }')
say "the 256 MiB installer was made in $big_build_s s"

# ------------------------------------------------------------------------------------------------
# The NSIS peers: the same four files, the same two boxes, the same four INI entries.

payload_expect=$build/payloads/lexorin-setup/payload.expect
nsis=$bench/nsis
rm -rf "$nsis"
mkdir -p "$nsis/files"
payload_bytes=0
while read -r _ size stamp data name; do
  cp "$data" "$nsis/files/$name"
  payload_bytes=$((payload_bytes + size))
done <"$payload_expect"

# Writes the NSIS script for `target` (x86-ansi or amd64-unicode) and engine width tag.
write_nsis() {
  target=$1
  width=$2
  out=$3
  cat <<EOF
; Written by scripts/bench.sh: the NSIS peer of lexorin-setup.exe, for measurement only.
Target $target
Name "Lexorin"
OutFile "$out"
SetCompress off
SilentInstall silent
RequestExecutionLevel admin
XPStyle on
Section
  MessageBox MB_OKCANCEL "Installation of Lexorin for $width-bit Quorlin is about to begin." IDOK +2
  Quit
  ReadINIStr \$INSTDIR "\$WINDIR\\win.ini" "Applications" "Quorlin"
  StrCmp \$INSTDIR "" 0 +2
  StrCpy \$INSTDIR "C:\\TARN"
  SetOutPath \$INSTDIR
EOF
  while read -r _ _ _ _ name; do
    echo "  File \"files/$name\""
  done <"$payload_expect"
  cat <<EOF
  WriteINIStr "\$INSTDIR\\quorlin.ini" "Spell Check" "Engine32" "\$INSTDIR\\ssce53$width.dll"
  WriteINIStr "\$INSTDIR\\quorlin.ini" "SSCE" "HelpFile" "\$INSTDIR\\ssce.hlp"
  WriteINIStr "\$INSTDIR\\quorlin.ini" "SSCE" "MainLexPath" "\$INSTDIR"
  WriteINIStr "\$INSTDIR\\quorlin.ini" "SSCE" "MainLexFiles" "SSCEAM.TLX,SSCEAM2.CLX"
  MessageBox MB_OK "Installation completed successfully.\$\\r\$\\rYou can spell-checK a new text in Quorlin by pressing Alt-K."
SectionEnd
EOF
}
write_nsis x86-ansi 32 nsis-x86.exe >"$nsis/x86.nsi"
write_nsis amd64-unicode 64 nsis-amd64.exe >"$nsis/amd64.nsi"
for script in x86 amd64; do
  if ! (cd "$nsis" && makensis -V2 "$script.nsi") >>"$bench/build.log" 2>&1; then
    tail -n 30 "$bench/build.log" >&2
    exit 1
  fi
done
nsis_version=$(makensis -VERSION)

shipped=$build/windows-x86/lexorin-setup.exe
twin=$build/windows-x64/lexorin-setup.exe
ours_size=$(($(stat -c %s "$shipped") - payload_bytes))
nsis_size=$(($(stat -c %s "$nsis/nsis-x86.exe") - payload_bytes))
record size "$ours_size" "$nsis_size"

# ------------------------------------------------------------------------------------------------
# Start and work under Wine: one prefix for every run, kept running by a program that waits on a
# pipe (so that Wine's own processes are not started again for each run), on an X server of its
# own.

driver=$build/windows-x64/tests/wine/uidriver.exe
public=$wine_work/prefix/drive_c/users/Public
owner=""
[ "$(id -u)" != 0 ] || owner=nobody:nogroup

wine_start() {
  say "starting Wine"
  "$source_dir/tests/wine/xvfb.sh" start "$xvfb_state" >/dev/null
  DISPLAY=$(sed -n 's/^display=//p' "$xvfb_state")
  export DISPLAY
  "$prefix_script" template "$build/wine/template"
  "$prefix_script" copy "$build/wine/template" "$wine_work"
  drive_c=$wine_work/prefix/drive_c
  mkdir -p "$drive_c/TARN" "$public/Downloads"
  printf '[Common]\r\nVersion=42\r\n' >"$drive_c/TARN/quorlin.ini"
  printf 'MZ\r\n' >"$drive_c/TARN/quorlinx.exe"
  printf '\r\n[Applications]\r\nQuorlin=C:\\TARN\r\n' >>"$drive_c/windows/win.ini"
  cp "$twin" "$public/Downloads/lexorin-twin.exe"
  cp "$shipped" "$public/Downloads/lexorin-shipped.exe"
  cp "$nsis/nsis-amd64.exe" "$nsis/nsis-x86.exe" "$public/Downloads/"
  printf 'clock\nbox ok\nbox ok\n' >"$public/bench-script.txt"
  [ -z "$owner" ] || chown -R "$owner" "$drive_c/TARN" "$drive_c/windows/win.ini" "$public"
  mkfifo "$wine_work/keeper"
  "$prefix_script" exec "$wine_work" cmd.exe <"$wine_work/keeper" >/dev/null 2>&1 &
  exec 8>"$wine_work/keeper"
  keeper_open=yes
}

# Runs one installer of C:\users\Public\Downloads under the driver; prints "<start> <work>" in ms.
wine_run() {
  log=$public/bench-log.txt
  rm -f "$log"
  "$prefix_script" exec "$wine_work" "$driver" 'C:\users\Public\bench-script.txt' \
    'C:\users\Public\bench-log.txt' "C:\\users\\Public\\Downloads\\$1" 60 >/dev/null 2>&1 || true
  # Two boxes answered OK, the installer ended with status 0.
  if [ "$(grep -c '^answer:  OK' "$log" 2>/dev/null)" != 2 ] || ! grep -qx 'exit: 0' "$log"; then
    say "$1 did not run as expected; the driver's log:"
    cat "$log" >&2 2>/dev/null || true
    exit 1
  fi
  awk '$1 == "time:" { n++; if (n == 1) { start = $3; ok = $5 } else if (n == 2) final = $3 }
       END { printf "%.1f %.1f\n", start, final - ok }' "$log"
}

# Pairs of two installers under Wine; records start-<name> and work-<name>.
wine_pairs() {
  say "start and work under $1: $pairs pairs"
  paired "start-$1" "work-$1" "wine_run $2" "wine_run $3"
}

wine_start
wine_pairs wine lexorin-twin.exe nsis-amd64.exe
emulation_problem=$("$prefix_script" check32 2>&1) || true
if [ -z "$emulation_problem" ]; then
  wine_pairs emulation lexorin-shipped.exe nsis-x86.exe
else
  say "no runs under the emulation: $emulation_problem"
fi
exec 8>&-
keeper_open=""
"$prefix_script" stop "$wine_work" >/dev/null 2>&1 || true
"$source_dir/tests/wine/xvfb.sh" stop "$xvfb_state" >/dev/null 2>&1 || true
unset DISPLAY

# ------------------------------------------------------------------------------------------------
# The native installer: throughput and memory against cp, and growth with the users.

native=$bench/native
host=$native/root/c/TARN
installers=$bench/build/bench-installers

# A fresh host under $native/root with `users` user folders inside it.
lay_host() {
  users=$1
  rm -rf "$native/root"
  mkdir -p "$native/root/c/windows" "$host"
  printf '[Applications]\r\nQuorlin=C:\\TARN\r\n' >"$native/root/c/windows/win.ini"
  printf 'MZ\r\n' >"$host/quorlinx.exe"
  {
    printf '[Common]\r\nVersion=42\r\n'
    if [ "$users" -gt 0 ]; then
      printf '[Users]\r\n'
      awk -v n="$users" 'BEGIN { a = "abcdefghijklmnopqrstuvwxyz0123456789"
        for (i = 0; i < n; i++) printf "::%s%s=\r\n", substr(a, int(i / 36) + 1, 1), substr(a, i % 36 + 1, 1) }'
    fi
  } >"$host/quorlin.ini"
  if [ "$users" -gt 0 ]; then
    (cd "$host" && awk -v n="$users" 'BEGIN { a = "abcdefghijklmnopqrstuvwxyz0123456789"
        for (i = 0; i < n; i++) printf "%s%s\n", substr(a, int(i / 36) + 1, 1), substr(a, i % 36 + 1, 1) }' |
      xargs mkdir)
  fi
}

# Runs the installer `size` on a fresh host with `users` users; prints "<ms> <peak KiB>".
run_ours() {
  size=$1
  users=$2
  lay_host "$users"
  cat "$installers/payload-$size" "$native/src-$size"/* >/dev/null 2>&1 || true
  start=$(now_ns)
  printf 'ok\nok\n' | LEXORIN_ROOT=$native/root /usr/bin/time -f %M -o "$native/rss" \
    "$installers/payload-$size" >/dev/null
  end=$(now_ns)
  echo "$(ms_between "$start" "$end") $(cat "$native/rss")"
}

# Copies the same files with cp into the same folder of a fresh host; prints "<ms> <peak KiB>".
run_cp() {
  size=$1
  lay_host 0
  cat "$installers/payload-$size" "$native/src-$size"/* >/dev/null
  start=$(now_ns)
  /usr/bin/time -f %M -o "$native/rss" cp "$native/src-$size"/* "$host/"
  end=$(now_ns)
  echo "$(ms_between "$start" "$end") $(cat "$native/rss")"
}

# Checks that the run before extracted the payload of `size` byte for byte.
check_extracted() {
  while read -r _ _ _ data name; do
    cmp -s "$data" "$host/$name" || { say "$name of the $1 payload was not extracted right"; exit 1; }
  done <"$bench/build/payloads/bench-payload-$1/payload.expect"
}

mkdir -p "$native"
for size in $sizes; do
  # The files that cp copies: the packed payload files under their names (links, so that they
  # share the page cache with the packed files).
  mkdir -p "$native/src-$size"
  while read -r _ _ _ data name; do
    ln -f "$data" "$native/src-$size/$name"
  done <"$bench/build/payloads/bench-payload-$size/payload.expect"
  say "throughput and memory with $size: $pairs pairs"
  paired "time-$size" "rss-$size" "run_ours $size 0" "run_cp $size" "check_extracted $size"
done
[ "$(awk -v s="$big_build_s" 'BEGIN { print (s < 60) }')" = 1 ] || say "the 256 MiB installer took $big_build_s s to make"

# The most users: keys of 5 bytes with their NUL, and the list's last NUL, in 2,561 bytes.
user_key_list=2561
most_users=$(((user_key_list - 1) / 5))
say "growth with the users: $pairs runs each"
i=0
while [ "$i" -le "$pairs" ]; do
  base=$(run_ours 0.5MiB 0)
  forty=$(run_ours 0.5MiB 40)
  most=$(run_ours 0.5MiB "$most_users")
  if [ "$i" = 0 ]; then
    made=$(find "$host" -name user.tlx | wc -l)
    [ "$made" = "$most_users" ] || { say "$made of $most_users users were set up"; exit 1; }
  else
    record users-40 "${forty% *}" "${base% *}"
    record "users-$most_users" "${most% *}" "${base% *}"
    record users-0 "${base% *}" "${base% *}"
  fi
  i=$((i + 1))
done

# ------------------------------------------------------------------------------------------------
# The table.

load=$(cut -d ' ' -f 1-3 /proc/loadavg)
mib_per_s() { awk -v t="$1" -v b="$2" 'BEGIN { printf "%.0f", b / 1048576 / (t / 1000) }'; }
verdict() { awk -v v="$1" -v op="$2" -v g="$3" 'BEGIN { ok = (op == "<=") ? v <= g : v >= g; print ok ? "met" : "MISSED" }'; }
row() { printf '%-44s %14s %18s %8s   %s\n' "$@"; }

echo
echo "Lexorin benchmark, $mode run: $pairs paired runs per timed figure (medians), $(date -u '+%Y-%m-%d %H:%M UTC'),"
echo "$(nproc) cores, load average $load at the end; peers: $nsis_version (NSIS), $(cp --version | head -n 1) (cp)"
echo
row "figure" "ours" "peer" "ratio" "goal"
r=$(ratio size)
row "size: bytes beyond the payload, x86" "$ours_size B" "$nsis_size B NSIS" "$r" "<= 0.25 $(verdict "$r" "<=" 0.25)"
for backend in wine emulation; do
  grep -q "^start-$backend " "$results" || continue
  label=$([ "$backend" = wine ] && echo "Wine, x86-64 twin" || echo "emulation, shipped x86")
  r=$(ratio "start-$backend")
  row "start: to the first box, $label" "$(ours "start-$backend") ms" "$(peer "start-$backend") ms NSIS" "$r" "<= 1.0 $(verdict "$r" "<=" 1.0)"
  r=$(ratio "work-$backend")
  row "work: OK to the final box, $label" "$(ours "work-$backend") ms" "$(peer "work-$backend") ms NSIS" "$r" "<= 1.0 $(verdict "$r" "<=" 1.0)"
done
for size in $sizes; do
  bytes=$(bytes_of "$size")
  r=$(inverse_ratio "time-$size")
  goal=""
  [ "$size" = 0.5MiB ] || goal=">= 0.9 $(verdict "$r" ">=" 0.9)"
  row "throughput: $size, native ($(ours "time-$size") ms)" "$(mib_per_s "$(ours "time-$size")" "$bytes") MiB/s" \
    "$(mib_per_s "$(peer "time-$size")" "$bytes") MiB/s cp" "$r" "$goal"
done
small_rss=$(ours rss-0.5MiB)
for size in $sizes; do
  rss=$(ours "rss-$size")
  # The goal holds at 256 MiB; at 64 MiB the growth is shown for comparison.
  growth=$(awk -v a="$rss" -v b="$small_rss" 'BEGIN { print a - b }')
  goal=""
  [ "$size" != 64MiB ] || goal="+$growth KiB"
  [ "$size" != 256MiB ] || goal="+$growth KiB <= 1024 $(verdict "$growth" "<=" 1024)"
  row "peak memory: $size payload" "$rss KiB" "$(peer "rss-$size") KiB cp" "$(ratio "rss-$size")" "$goal"
done
row "growth: run with 0 users, native" "$(ours users-0) ms" "" "" ""
for users in 40 "$most_users"; do
  row "growth: run with $users users, native" "$(ours "users-$users") ms" "$(peer "users-$users") ms 0 users" "$(ratio "users-$users")" ""
done
echo
echo "The 256 MiB installer was made in $big_build_s s; this run took $(($(date +%s) - began)) s."
echo "ratio size_vs_nsis=$(ratio size)"
echo "ratio start_vs_nsis_wine=$(ratio start-wine)"
echo "ratio throughput_vs_cp=$(inverse_ratio time-256MiB)"
echo "peak_rss_kib 0.5MiB=$(ours rss-0.5MiB) 64MiB=$(ours rss-64MiB) 256MiB=$(ours rss-256MiB)"
