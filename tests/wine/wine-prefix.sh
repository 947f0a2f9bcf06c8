#!/bin/sh
# Runs Windows test programs under Wine, each in a fresh prefix of its own.
#
#   wine-prefix.sh template <template folder>
#       Makes the template prefix once (it takes 6 to 20 s): created by the user that runs the
#       programs, with Wine's window manager wait and its crash debugger switched off.
#   wine-prefix.sh build-template <template folder> <recipe>
#       The making itself, without the lock and the look at whether the template is ready: the
#       command "template" runs it.
#   wine-prefix.sh copy <template folder> <work folder>
#       Copies the template into a fresh work folder (large files as hard links).
#   wine-prefix.sh run <work folder> <program.exe> [argument ...]
#       Runs a program in the work folder's prefix as that user, waits until every process of the
#       prefix has ended, and exits with the program's status. DISPLAY, TZ and WINEDLLOVERRIDES
#       are passed on.
#   wine-prefix.sh exec <work folder> <program.exe> [argument ...]
#       Runs a program in the work folder's prefix as that user and exits with its status, without
#       waiting for the rest of the prefix: for a caller that keeps the prefix running across
#       several programs and stops it itself (scripts/bench.py).
#   wine-prefix.sh slot <template folder> <slot folder>
#       Makes the slot folder a copy of the template, unless it already is one of its current
#       recipe: a prefix that several scenarios use one after another, its server and services
#       kept running in between (see tests/e2e/wine_backend.cpp), and ended by "stop".
#   wine-prefix.sh stop <work folder>
#       Ends whatever still runs in the work folder's prefix (after a run that was cut short).
#   wine-prefix.sh once <template folder> <program.exe> [argument ...]
#       copy + run in a temporary work folder that is removed afterwards (CTest's emulator).
#   wine-prefix.sh check32
#       Tells whether 32-bit Windows programs can run here (see below); prints what is missing
#       and exits with 1 when they cannot.
#
# 32-bit programs run under Debian's 32-bit Wine with the i386 user space emulated by qemu-i386,
# registered with binfmt_misc by scripts/install-tools.sh. When LEXORIN_TRAP_PRELOAD names the
# library made from trap_number.c, every emulated process of a prefix gets it (through qemu's
# QEMU_SET_ENV), so that faults reach Wine as the processor reports them.
#
# Programs run as the user "nobody" when the script runs as root: as root, Wine writes into
# read-only files and folders, which Windows refuses; as an ordinary user it refuses them too.
set -eu

wine64=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
[ -x "$wineserver" ] || wineserver=/usr/lib/wine/wineserver

if [ "$(id -u)" = 0 ]; then
  as_user() { setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$@"; }
  owner=nobody:nogroup
else
  as_user() { "$@"; }
  owner=""
fi

# Runs a command in the prefix of work folder $1.
in_prefix() {
  work=$1
  shift
  as_user env HOME="$work/home" WINEPREFIX="$work/prefix" WINEDEBUG=-all \
    XDG_RUNTIME_DIR="$work/home" ${LEXORIN_TRAP_PRELOAD:+"QEMU_SET_ENV=LD_PRELOAD=$LEXORIN_TRAP_PRELOAD"} "$@"
}

# qemu_minimum_major and qemu_major
. "$(dirname "$0")/emulation.sh"
binfmt=/proc/sys/fs/binfmt_misc

# Prints what keeps 32-bit Windows programs from running here, or nothing.
missing32() {
  if [ ! -x /usr/lib/wine/wine ]; then
    echo "Debian's 32-bit Wine (the package wine32:i386) is not installed"
    return
  fi
  if [ ! -e "$binfmt/status" ]; then
    echo "binfmt_misc is not mounted on $binfmt"
    return
  fi
  if ! grep -qx enabled "$binfmt/status"; then
    echo "binfmt_misc is switched off ($binfmt/status)"
    return
  fi
  entry="$binfmt/qemu-i386"
  if [ ! -e "$entry" ] || ! grep -qx enabled "$entry"; then
    echo "no enabled binfmt_misc entry runs 32-bit x86 programs through qemu-i386 ($entry)"
    return
  fi
  qemu=$(sed -n 's/^interpreter //p' "$entry")
  major=$(qemu_major "$qemu")
  if [ -z "$major" ] || [ "$major" -lt "$qemu_minimum_major" ]; then
    echo "the registered interpreter $qemu is not qemu-i386 $qemu_minimum_major or newer"
    return
  fi
  if [ -n "${LEXORIN_TRAP_PRELOAD:-}" ] && [ ! -r "$LEXORIN_TRAP_PRELOAD" ]; then
    echo "the fault-repair library $LEXORIN_TRAP_PRELOAD is missing"
    return
  fi
  if ! /usr/lib/wine/wine --version >/dev/null 2>&1; then
    echo "the 32-bit Wine loader does not start under the emulation (/usr/lib/wine/wine --version fails)"
  fi
}

# The recipe of the template below; a template made by another recipe is made again, and so is
# one made while 32-bit programs could not run here when they can now.
recipe=5

# The programs' user must be able to pass through every folder above the work folders, the build
# folder among them. A folder on the way that only its owner may enter (a checkout inside a folder
# that "mktemp -d" made, mode 0700) is opened for passing through: o+x lets others enter it by a
# name they know, not list it. Each folder opened is named on standard error.
open_way() {
  [ -n "$owner" ] || return 0
  folder=$(cd "$1" && pwd -P)
  way=""
  while [ "$folder" != / ]; do
    way="$folder
$way"
    folder=$(dirname "$folder")
  done
  # From the top down: a folder can only be tried once its parent lets the user through.
  printf '%s' "$way" | while IFS= read -r folder; do
    if ! as_user test -x "$folder"; then
      chmod o+x "$folder"
      echo "wine-prefix.sh: opened $folder for passing through (o+x), for the user that runs Wine" >&2
    fi
  done
  if ! as_user test -x "$1"; then
    echo "wine-prefix.sh: the user that runs Wine (${owner%%:*}) cannot reach $1" >&2
    exit 1
  fi
}

# Runs one step of making the template in its prefix, its output kept in step.log beside the
# prefix. A step that fails is named on standard error with its status, its time and its output,
# and ends the script.
step() {
  template=$1
  name=$2
  shift 2
  log="$template/step.log"
  started=$(date +%s.%N)
  status=0
  in_prefix "$template" "$@" >"$log" 2>&1 </dev/null || status=$?
  [ "$status" = 0 ] && return 0
  seconds=$(echo "$(date +%s.%N) $started" | awk '{ printf "%.1f", $1 - $2 }')
  echo "wine-prefix.sh: making the template prefix failed at \"$name\" (status $status after $seconds s); its output:" >&2
  sed 's/^/  /' "$log" >&2
  exit 1
}

# Makes the template prefix in folder $1 from nothing and marks it ready with $2 (the command
# "build-template", which make_template runs under its lock).
build_template() {
  template=$1
  rm -f "$template/ready"
  rm -rf "$template/prefix" "$template/home"
  mkdir -p "$template/home"
  [ -z "$owner" ] || chown -R "$owner" "$template"
  step "$template" "wineboot -i" "$wine64" wineboot -i
  # Services that no test needs, and that each cost a start in every fresh prefix (about 0.4 s
  # together): the menu builder (desktop entries), Plug and Play, and the service host.
  for program in winemenubuilder.exe plugplay.exe svchost.exe; do
    step "$template" "override $program" "$wine64" reg add 'HKCU\Software\Wine\DllOverrides' /v "$program" /d '' /f
  done
  # Without a window manager Wine waits 2 s whenever a window closes, unless windows are unmanaged.
  step "$template" "unmanaged windows" "$wine64" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f
  # A crash must end the program at once with its exception code. Without a Debugger value Wine
  # still starts its own debugger, which attaches and makes the status 0; a debugger that cannot
  # be started lets the crash end the program.
  # 32-bit programs read the key through the registry's 32-bit view, which has a value of its own.
  for view in 64 32; do
    step "$template" "debugger ($view-bit view)" "$wine64" reg add \
      'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /d 'no-debugger-for-tests %ld %ld' /f /reg:$view
  done
  step "$template" "wineserver -w" "$wineserver" -w
  rm -f "$template/step.log"
  echo "$2" >"$template/ready"
}

# Makes the template prefix in folder $1 unless it is ready for this recipe. Making it failed once
# in a CI run on a fresh clone, at a step that could not be told (its output was thrown away then),
# and not again in 14 attempts by hand under load. So a failed attempt names its step on standard
# error (CTest keeps that in its test log, and scripts/test.sh shows it) and the template is made
# once more from nothing; a second failure fails the fixture.
make_template() {
  template=$1
  mkdir -p "$template"
  open_way "$template"
  exec 9>"$template.lock"
  flock 9
  # The 32-bit part of a win64 prefix is set up only when 32-bit programs can run.
  wanted="$recipe"
  [ -n "$(missing32)" ] || wanted="$recipe wow64"
  if [ "$(cat "$template/ready" 2>/dev/null)" = "$wanted" ]; then
    return 0
  fi
  "$0" build-template "$template" "$wanted" && return 0
  echo "wine-prefix.sh: making the template prefix once more" >&2
  stop_prefix "$template"
  "$0" build-template "$template" "$wanted"
}

copy_template() {
  template=$1
  work=$2
  [ -f "$template/ready" ] || { echo "no template prefix in $template" >&2; exit 2; }
  rm -rf "$work"
  mkdir -p "$work"
  cp -al "$template/prefix" "$work/prefix"
  mkdir -p "$work/home"
  # Files that Wine or the tests rewrite in place must not be shared with the template.
  for file in "$work"/prefix/*.reg "$work"/prefix/drive_c/windows/win.ini "$work"/prefix/drive_c/windows/system.ini; do
    [ -f "$file" ] || continue
    cp --remove-destination "$template/prefix/${file#"$work"/prefix/}" "$file"
  done
  rm -f "$work/prefix/wineserver"
  # The user folders link into the template's home; make them plain folders of this prefix.
  find "$work/prefix/drive_c/users" -type l -exec sh -c 'rm "$1" && mkdir "$1"' _ {} \;
  [ -z "$owner" ] || chown -R "$owner" "$work"
}

# Ends every process of the prefix of work folder $1, its server included. They are found by the
# WINEPREFIX in their environment and killed outright: registry changes that the server has not
# saved yet are given up, which no test needs, and "wineserver -k" spends most of a second waiting
# for the server to save the registry and leave. The server's socket folder goes with it.
stop_prefix() {
  prefix="$1/prefix"
  for tries in 1 2 3 4 5 6 7 8 9 10; do
    # -z: the entries of an environment end with NUL.
    found=$(grep -lzxF "WINEPREFIX=$prefix" /proc/[0-9]*/environ 2>/dev/null | sed 's|^/proc/\([0-9]*\)/environ$|\1|')
    [ -n "$found" ] || break
    # shellcheck disable=SC2086
    kill -9 $found 2>/dev/null || true
    sleep 0.05
  done
  # Debian's Wine names the server's folder under /tmp in the prefix's file "wineserver".
  server=$(cat "$prefix/wineserver" 2>/dev/null || true)
  case "$server" in
    wine-*) rm -rf "/tmp/$server" ;;
  esac
}

run_program() {
  work=$1
  shift
  status=0
  in_prefix "$work" "$wine64" "$@" || status=$?
  stop_prefix "$work"
  return $status
}

command=${1:-}
[ $# -gt 0 ] && shift
case "$command" in
  template) make_template "$1" ;;
  build-template) build_template "$1" "$2" ;;
  copy) copy_template "$1" "$2" ;;
  run) run_program "$@" ;;
  exec)
    work=$1
    shift
    in_prefix "$work" "$wine64" "$@"
    ;;
  slot)
    template=$1
    slot=$2
    if [ ! -d "$slot/prefix" ] || ! cmp -s "$template/ready" "$slot/ready"; then
      stop_prefix "$slot"
      copy_template "$template" "$slot"
      cp "$template/ready" "$slot/ready"
    fi
    ;;
  stop) stop_prefix "$1" ;;
  check32)
    problem=$(missing32)
    if [ -n "$problem" ]; then
      echo "32-bit Windows programs cannot run here: $problem (scripts/install-tools.sh sets it up, as root)" >&2
      exit 1
    fi
    ;;
  once)
    template=$1
    shift
    work=$(mktemp -d "${TMPDIR:-/tmp}/lexorin-wine-XXXXXX")
    copy_template "$template" "$work"
    status=0
    run_program "$work" "$@" || status=$?
    rm -rf "$work"
    exit $status
    ;;
  *)
    echo "usage: wine-prefix.sh template|copy|run|exec|slot|stop|once|check32 ..." >&2
    exit 2
    ;;
esac
