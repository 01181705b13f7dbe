#!/usr/bin/env bash
# Builds everything and runs every test and lint.
set -euo pipefail
cd "$(dirname "$0")/.."
# The packages only the tests use (the printing tests' own print server).
scripts/install-deps.sh --tests
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja
cmake --build "$build"
# Tests run with their own temporary settings and data folders; no display is needed.
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
