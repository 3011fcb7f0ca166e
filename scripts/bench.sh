#!/usr/bin/env bash
# Runs every benchmark program built in build/bench and fails when any of
# them fails. Without a display the programs run under a virtual X server, so
# the window benchmarks measure instead of stopping at "no display".
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

if [ -z "${DISPLAY:-}" ] && [ -z "${LARKSPAN_BENCH_XVFB:-}" ] && command -v xvfb-run >/dev/null 2>&1; then
  exec env LARKSPAN_BENCH_XVFB=1 xvfb-run -a "$0" "$@"
fi

status=0
for b in build/bench/*_bench; do
  [ -x "$b" ] || continue
  "$b" || { echo "bench: $b failed" >&2; status=1; }
done
exit $status
