# What the emulation of 32-bit x86 programs needs: read (sourced) by scripts/install-tools.sh, which
# sets it up, and by tests/wine/wine-prefix.sh, which checks it.

# The oldest qemu that 32-bit x86 programs may run under: older ones cannot hold Wine's address
# space (they ignore MAP_FIXED_NOREPLACE).
qemu_minimum_major=10

# The major version of the qemu-i386 program $1, or nothing when it cannot tell.
qemu_major() {
  "$1" --version 2>/dev/null | sed -n 's/^qemu-i386 version \([0-9]*\)\..*/\1/p'
}
