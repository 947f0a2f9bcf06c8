#!/bin/sh
# Installs, from Debian's packages, whatever the build and the tests need and this machine lacks,
# and makes the machine able to run the shipped 32-bit installer itself. Run as root; running it
# again changes nothing.
#
# The shipped installer is 32-bit, and this kind of machine cannot execute 32-bit code. The tests
# run it under Debian's 32-bit Wine (wine32:i386) with the i386 user space emulated by qemu's user
# mode: qemu-i386 is registered with the kernel's binfmt_misc for 32-bit x86 ELF files, so that
# Wine's 32-bit loader and every 32-bit process it starts run through it. Debian 12's own qemu
# (7.2) ignores MAP_FIXED_NOREPLACE and Wine cannot reserve its address space under it; qemu 10
# from the bookworm-backports suite of the same archive works.
#
# The registration is the machine's own, not a private one in a user and mount namespace: Wine
# runs the tests as the user "nobody" (so that read-only files behave as on Windows), and a user
# namespace made by root maps that one user only, so the switch to "nobody" would fail inside it.
# The machine cannot run 32-bit code in any other way, so the registration takes nothing from it.
set -eu

export DEBIAN_FRONTEND=noninteractive
# qemu_minimum_major and qemu_major
. "$(dirname "$0")/../tests/wine/emulation.sh"

# nsis (makensis) and time (GNU time) serve the benchmark, scripts/bench.py: its peer installers
# and the peak memory of a native run. clang and libclang-rt-14-dev (libFuzzer and clang's
# sanitizers) build the fuzz targets (preset "fuzz", scripts/fuzz.sh).
packages="cmake ninja-build g++ googletest libgtest-dev g++-mingw-w64-i686 g++-mingw-w64-x86-64
  binutils-mingw-w64-i686 binutils-mingw-w64-x86-64 wine wine64 wine32:i386 gcc-multilib xvfb
  libx11-dev util-linux osslsigncode openssl python3 fonts-wine nsis time clang libclang-rt-14-dev"
qemu_package=qemu-user
qemu_suite=bookworm-backports
backports_list=/etc/apt/sources.list.d/lexorin-bookworm-backports.sources

installed() {
  dpkg-query -W -f '${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

updated=""
update() {
  [ -n "$updated" ] || apt-get update -qq
  updated=yes
}

# 32-bit packages come from the i386 architecture.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "Adding the i386 architecture"
  dpkg --add-architecture i386
  updated=""
  update
fi

missing=""
for package in $packages; do
  installed "$package" || missing="$missing $package"
done
if [ -n "$missing" ]; then
  echo "Installing:$missing"
  update
  # shellcheck disable=SC2086
  apt-get install -y -qq $missing >/dev/null
fi

# A qemu new enough from bookworm-backports. The suite is added with the address of the Debian
# archive that apt already uses for bookworm, so that no archive is named here.
major=$(qemu_major qemu-i386)
if [ -z "$major" ] || [ "$major" -lt "$qemu_minimum_major" ]; then
  if ! apt-cache policy | grep -q " $qemu_suite/main "; then
    archive=$(apt-cache policy | awk '$3 == "bookworm/main" { print $2; exit }')
    if [ -z "$archive" ]; then
      echo "install-tools: apt lists no source for bookworm/main; cannot add $qemu_suite" >&2
      exit 1
    fi
    echo "Adding $qemu_suite from $archive"
    printf 'Types: deb\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: %s\n' \
      "$archive" "$qemu_suite" /usr/share/keyrings/debian-archive-keyring.gpg >"$backports_list"
    updated=""
  fi
  echo "Installing $qemu_package from $qemu_suite"
  update
  apt-get install -y -qq -t "$qemu_suite" --no-install-recommends "$qemu_package" >/dev/null
  major=$(qemu_major qemu-i386)
  if [ -z "$major" ] || [ "$major" -lt "$qemu_minimum_major" ]; then
    echo "install-tools: qemu-i386 $qemu_minimum_major or newer is needed; found: $(qemu-i386 --version | head -n 1)" >&2
    exit 1
  fi
fi

# The registration: 32-bit x86 ELF files (e_ident class 1, data 1, e_type 2 or 3, e_machine 3) run
# through qemu-i386. Flags: F opens the interpreter now, so that it is found from any mount
# namespace later; P keeps argv[0], which Wine's loader reads.
binfmt=/proc/sys/fs/binfmt_misc
qemu=$(command -v qemu-i386)
if [ ! -e "$binfmt/register" ]; then
  mount -t binfmt_misc binfmt_misc "$binfmt"
fi
entry="$binfmt/qemu-i386"
if [ -e "$entry" ] && ! grep -qx "interpreter $qemu" "$entry"; then
  echo "Replacing the binfmt_misc entry qemu-i386 ($(sed -n 's/^interpreter //p' "$entry"))"
  echo -1 >"$entry"
fi
if [ ! -e "$entry" ]; then
  echo "Registering $qemu for 32-bit x86 programs"
  printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:'"$qemu"':FP' \
    >"$binfmt/register"
fi
grep -qx enabled "$entry" || echo 1 >"$entry"
grep -qx enabled "$binfmt/status" || echo 1 >"$binfmt/status"
