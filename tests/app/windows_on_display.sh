#!/usr/bin/env bash
# Runs tests of the cross-built command-line test program that need Windows' windows under
# Wine (boxes read and closed, the main window found): on an X server and window manager of
# their own, in a Wine prefix of their own, so that they share no server with the tests that
# run without a display.
#   windows_on_display.sh --program EXE --filter GTEST_FILTER --wine-run SCRIPT --prefix DIR
set -euo pipefail

source "$(dirname "$0")/../install/windows_desktop.sh"
take_options "program filter wine-run prefix=wine_prefix" "$@"

start_desktop
boot_wine
status=0
POLYMARK_WINEPREFIX=$wine_prefix timeout 280 "$wine_run" "$program" --gtest_filter="$filter" \
    </dev/null || status=$?
[ "$status" -eq 0 ] && pass "$(basename "$program") --gtest_filter=$filter passed on $DISPLAY" ||
    fail "$(basename "$program") --gtest_filter=$filter ended with status $status"
finish
