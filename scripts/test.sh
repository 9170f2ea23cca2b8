#!/usr/bin/env bash
# Installs what is missing, builds both configurations (optimised, and with
# address and undefined-behaviour sanitizers) and runs every test in each;
# then builds with the thread sanitizer what runs on more than one thread --
# the server's map-compression worker and joins (label "join") and the
# renderer's drawing threads (label "threads") -- and runs those tests.
# Every configuration asked for is built and tested even when one before it
# failed, so a failure in one never hides what another would find; each
# one's counts are printed at the end, and the status is 1 when any build or
# test failed.
# Usage: scripts/test.sh [release|asan|tsan]...   (all three by default)
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh || exit 1
cfgs=("$@")
[ ${#cfgs[@]} -gt 0 ] || cfgs=(release asan tsan)
for cfg in "${cfgs[@]}"; do
  case "$cfg" in release | asan | tsan) ;; *) echo "unknown configuration: $cfg" >&2; exit 2 ;; esac
done
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
# Programs started by tests never ask a public service for their address.
export BKM_IP_SERVICE_HOST=${BKM_IP_SERVICE_HOST-off}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
summary=()
failed=0
for cfg in "${cfgs[@]}"; do
  targets=()
  select=()
  if [ "$cfg" = tsan ]; then
    # Only the server's join worker and the renderer's pool run threads.
    targets=(server test_server_join test_renderer)
    select=(-L 'join|threads')
  fi
  start=$SECONDS
  echo "== $cfg: build"
  if ! scripts/build.sh "$cfg" "${targets[@]}"; then
    summary+=("$cfg: the build failed, no test was run")
    failed=1
    continue
  fi
  echo "== $cfg: test"
  log=build/$cfg/test-output.txt
  mkdir -p "build/$cfg"
  ctest --test-dir "build/$cfg" --output-on-failure -j "${BKM_JOBS:-$(nproc)}" --timeout 600 "${select[@]}" 2>&1 |
    tee "$log"
  rc=${PIPESTATUS[0]}
  # ctest's own count line: "97% tests passed, 2 tests failed out of 60".
  counts=$(sed -n 's/^[0-9]*% tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\).*/\2 tests, \1 failed/p' "$log" | tail -n 1)
  # No count: ctest found no test or did not get that far.
  [ -n "$counts" ] || { counts="no test count (ctest status $rc)"; rc=1; }
  [ "$rc" = 0 ] || failed=1
  summary+=("$cfg: $counts ($((SECONDS - start)) s with the build)")
  # And the names ctest lists under "The following tests FAILED:".
  while IFS= read -r line; do
    summary+=("  $line")
  done < <(sed -n '/^The following tests FAILED:/,/^[^[:space:]]/{/^[[:space:]]/s/^[[:space:]]*//p}' "$log")
done
echo "== summary"
printf '%s\n' "${summary[@]}"
exit $failed
