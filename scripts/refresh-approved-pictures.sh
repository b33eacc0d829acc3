#!/bin/sh
# Writes the approved pictures of the preview window anew from the test that
# compares them (tests/data/report/preview/). Run it only after a change of
# the window that is meant to show, and look at the pictures before
# committing them.
# Usage: scripts/refresh-approved-pictures.sh [BUILD_DIR]   (default build/test)
set -eu
cd "$(dirname "$0")/.."
build="${1:-build/test}"
cmake --build "$build" -j 4 --target report_engine_preview_tests
LC_ALL=C.UTF-8 QUIL_REFRESH_APPROVED=1 QT_QPA_PLATFORM=offscreen \
  "$build/tests/report/engine/preview/report_engine_preview_tests" \
  --gtest_filter='PreviewWindow.ItsPicturesMatchTheApprovedOnes'
git status --short tests/data/report/preview/
