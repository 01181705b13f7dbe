#!/usr/bin/env bash
# Saves a PNG of the window for every tab, sheet and dialog, in dark and in light, as drawn on a
# virtual X display: screenshots/<scene>-<dark|light>.png. Run by hand (not part of the tests).
#   scripts/screenshots.sh [OUTPUT_DIR]       (BUILD_DIR picks the build, default build/)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
out=${1:-screenshots}

cmake --build "$build" --target qml_smoke_tests
mkdir -p "$out"
# The smoke-test binary knows every scene; with --screenshots it draws each one and saves it,
# and fails if any of them printed a warning.
QT_QPA_PLATFORM=xcb xvfb-run --auto-servernum --server-args="-screen 0 1600x1000x24" \
    "$build/tests/qml/qml_smoke_tests" --screenshots "$out"
