#!/usr/bin/env bash
# Runs the fuzz targets built by `make fuzz`, each for SECONDS on a copy of its
# seed corpus (fuzz/corpus/TARGET), with the format's keywords from
# fuzz/dict/TARGET.dict when there is one, $FUZZ_JOBS at a time (default 4)
# under nice -n 19, and prints one line a target: executions and findings.
# Started by hand only.
#   scripts/fuzz_run.sh SECONDS [TARGET ...]     (default: every target)
# Work corpora, logs and crash inputs go to $FUZZ_OUT (default /tmp/larkspan-fuzz).
# $FUZZ_ARGS adds libFuzzer options after the defaults, which they override
# (say FUZZ_ARGS="-rss_limit_mb=300 -malloc_limit_mb=300 -timeout=5"). Under
# so low a memory limit, ASAN_OPTIONS=quarantine_size_mb=16 keeps the freed
# blocks AddressSanitizer holds back (256 MB by default) from counting.
# Undefined behaviour stops a run and counts as a finding, as a crash does,
# unless $UBSAN_OPTIONS says otherwise.
set -euo pipefail
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:?usage: scripts/fuzz_run.sh SECONDS [TARGET ...]}
shift
out=${FUZZ_OUT:-/tmp/larkspan-fuzz}
mkdir -p "$out"
if [ $# -eq 0 ]; then
  set -- $(ls "$root/fuzz/corpus")
fi

run_one() {
  local t=$1 bin="$root/build-fuzz/fuzz/$1"
  if [ ! -x "$bin" ]; then
    echo "$t: not built"
    return
  fi
  mkdir -p "$out/$t/work" "$out/$t/crashes"
  local dict=()
  if [ -f "$root/fuzz/dict/$t.dict" ]; then dict=(-dict="$root/fuzz/dict/$t.dict"); fi
  local extra=()
  read -r -a extra <<< "${FUZZ_ARGS:-}"
  nice -n 19 "$bin" "${dict[@]}" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=30 -print_final_stats=1 \
    "${extra[@]}" -artifact_prefix="$out/$t/crashes/" "$out/$t/work" "$root/fuzz/corpus/$t" > "$out/$t/log" 2>&1 || true
  local runs findings
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$out/$t/log" | grep -o '[0-9]*$' || echo "?")
  findings=$(ls "$out/$t/crashes" | wc -l)
  echo "$t: ${runs:-?} executions, $findings findings"
}
export -f run_one
jobs=${FUZZ_JOBS:-4}
export root seconds out
printf '%s\n' "$@" | xargs -P "$jobs" -I{} bash -c 'run_one {}'
