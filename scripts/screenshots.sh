#!/bin/sh
# Takes the pictures of the installer's boxes and of its open-file dialog that README.md shows.
# The 64-bit Windows build (the same program as the product, which cannot run on this machine)
# runs under Wine on an X server of its own, through four runs that the tests' UI driver plays;
# the driver saves each box and the dialog as they are on the screen, frame and caption included.
#
#   scripts/screenshots.sh [<build folder> [<picture folder>]]
#
# The build folder (default: build) must hold the builds of the default preset. The pictures go
# into the picture folder (default: docs/pictures) as PNG files of a few KiB:
#
#   welcome.png            the first box of every run
#   success.png            the last box of the typical run
#   locate-prompt.png      the box that asks for the host program when its folder is not found
#   locate-dialog.png      the open-file dialog that follows it
#   refused-version.png    a gate that refuses the run: the host is too old
#   host-running.png       the box that waits until the host is closed
#
# It needs wine64, Xvfb and python3 (scripts/install-tools.sh installs them) and takes about
# 20 seconds. The test "screenshots" runs it into a folder of its own and checks that it still
# makes every picture of the picture folder.
set -eu
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
pictures=${2:-$repo/docs/pictures}
mkdir -p "$pictures"
pictures=$(cd "$pictures" && pwd)

prefix_script="$repo/tests/wine/wine-prefix.sh"
installer="$build/windows-x64/lexorin-setup.exe"
driver="$build/windows-x64/tests/wine/uidriver.exe"
for file in "$installer" "$driver"; do
  [ -f "$file" ] || { echo "screenshots.sh: $file is missing; build the default preset first" >&2; exit 1; }
done
work="$build/screenshots"
rm -rf "$work"
mkdir -p "$work"

# The X server's state lies outside the work folder, which goes at the end: the server is ended
# however the script ends (an interruption too).
xvfb_state="$build/screenshots.xvfb.state"
"$repo/tests/wine/xvfb.sh" start "$xvfb_state" >/dev/null
trap '"$repo/tests/wine/xvfb.sh" stop "$xvfb_state" >/dev/null' EXIT
trap 'exit 130' INT TERM
display=$(sed -n 's/^display=//p' "$xvfb_state")
echo "X server $(sed -n 's/^pid=//p' "$xvfb_state") on display $display"
"$prefix_script" template "$build/wine/template"

# put <run> <Windows path below C:\> <contents>: a file on drive C of the run's prefix.
put() {
  file="$work/$1/prefix/drive_c/$(printf '%s' "$2" | tr '\\' /)"
  mkdir -p "$(dirname "$file")"
  printf "$3" >"$file"
}

# play <run> <script>: lays out nothing more, runs the installer under the driver with <script>.
play() {
  run=$1
  public="$work/$run/prefix/drive_c/users/Public"
  mkdir -p "$public/Downloads" "$public/pictures"
  cp "$installer" "$public/Downloads/lexorin-setup.exe"
  printf '%s\npictures C:\\users\\Public\\pictures\n' "$2" >"$public/uidriver-script.txt"
  [ "$(id -u)" != 0 ] || chown -R nobody:nogroup "$work/$run"
  env DISPLAY="$display" TZ=UTC "$prefix_script" run "$work/$run" "$driver" 'C:\users\Public\uidriver-script.txt' \
    'C:\users\Public\uidriver-log.txt' 'C:\users\Public\Downloads\lexorin-setup.exe' 30
  if grep -q '^problem:' "$public/uidriver-log.txt"; then
    cat "$public/uidriver-log.txt" >&2
    exit 1
  fi
}

# keep <run> <dialog number> <picture name>: converts the driver's picture of that dialog.
keep() {
  python3 "$repo/scripts/bmp-to-png.py" "$work/$1/prefix/drive_c/users/Public/pictures/dialog-$2.bmp" \
    "$pictures/$3.png"
  echo "$pictures/$3.png: $(wc -c <"$pictures/$3.png") bytes"
}

host_ini='[Common]\r\nVersion=42\r\n'

# The typical run: the host in the default folder.
"$prefix_script" copy "$build/wine/template" "$work/typical"
put typical 'TARN\quorlinx.exe' 'MZ'
put typical 'TARN\quorlin.ini' "$host_ini"
play typical "$(printf 'box ok\nbox ok')"
keep typical 1 welcome
keep typical 2 success

# The host elsewhere: the user is asked to locate it.
"$prefix_script" copy "$build/wine/template" "$work/locate"
put locate 'Quorlin\quorlinx.exe' 'MZ'
put locate 'Quorlin\quorlin.ini' "$host_ini"
play locate "$(printf 'box ok\nbox ok\nopen C:\\Quorlin\\quorlinx.exe\nbox ok')"
keep locate 2 locate-prompt
keep locate 3 locate-dialog

# A host too old for the engine.
"$prefix_script" copy "$build/wine/template" "$work/refused"
put refused 'TARN\quorlinx.exe' 'MZ'
put refused 'TARN\quorlin.ini' '[Common]\r\nVersion=40\r\n'
play refused "$(printf 'box ok\nbox ok')"
keep refused 2 refused-version

# The host is running; it is closed once the box asks for it.
"$prefix_script" copy "$build/wine/template" "$work/running"
put running 'TARN\quorlinx.exe' 'MZ'
put running 'TARN\quorlin.ini' "$host_ini"
play running "$(printf 'box ok\nbox ok\nbox ok\nhold 2 Quorlin')"
keep running 2 host-running

rm -rf "$work"
