#!/bin/sh
# Runs every test: installs what is missing, builds all three builds and runs CTest on them, then
# builds the native build again with AddressSanitizer and UndefinedBehaviorSanitizer and runs its
# tests (the unit tests, the conformance rows, the native scenarios, the fault walk) under them.
set -eu
cd "$(dirname "$0")/.."
scripts/install-tools.sh
cmake --preset default >/dev/null
cmake --build --preset default
ctest --preset default
cmake --preset asan >/dev/null
cmake --build --preset asan
ctest --preset asan
