#!/bin/sh
# Writes the approved pictures anew from the tests that compare them: the
# preview window's and the print dialog's (tests/data/report/preview/) and
# the first page of the month report as printed
# (tests/data/app/relatorio-do-mes.png). Run it only after a change that is
# meant to show, and look at the pictures before committing them.
# Usage: scripts/refresh-approved-pictures.sh [BUILD_DIR]   (default build/test)
set -eu
cd "$(dirname "$0")/.."
build="${1:-build/test}"
cmake --build "$build" -j 4 --target report_engine_preview_tests app_tests
LC_ALL=C.UTF-8 QUIL_REFRESH_APPROVED=1 QT_QPA_PLATFORM=offscreen \
  "$build/tests/report/engine/preview/report_engine_preview_tests" \
  --gtest_filter='PreviewWindow.ItsPicturesMatchTheApprovedOnes:PrintDialogs.ThePrintDialogShowsEveryControlAsApproved'
LC_ALL=C.UTF-8 QUIL_REFRESH_APPROVED=1 QT_QPA_PLATFORM=offscreen \
  "$build/tests/app/app_tests" --gtest_filter='MonthReportTest.TheFirstPageLooksAsApproved'
git status --short tests/data/report/preview/ tests/data/app/
