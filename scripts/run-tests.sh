#!/usr/bin/env bash
# Starts the loopback test services, runs ctest in the given build dir and
# stops the services again, whatever the outcome.
set -euo pipefail
build_dir=${1:?build dir}
jobs=${2:-$(nproc)}
here=$(cd "$(dirname "$0")" && pwd)

state=$(mktemp -d /tmp/quorin-services.XXXXXX)
export QUORIN_SERVICES_DIR=$state
trap '"$here/test-services.sh" stop >/dev/null 2>&1 || true; rm -rf "$state"' EXIT
# The tests' temp files (gtest's TempDir(), temp_directory_path()) in a dir
# of this run: two runs side by side on one machine, or a test binary run by
# hand beside one, would otherwise share the files that tests give fixed names.
export TMPDIR=$state/tmp
mkdir -p "$TMPDIR"
"$here/test-services.sh" start
eval "$("$here/test-services.sh" env)"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# A ThreadSanitizer build: every report fails its test; the libraries it
# cannot see into are routed (C11 threads) or suppressed (tsan/suppressions).
if grep -q '^QUORIN_TSAN:BOOL=ON' "$build_dir/CMakeCache.txt" 2>/dev/null; then
  export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=0:exitcode=66:second_deadlock_stack=1:suppressions=$here/tsan/suppressions}
  export LD_PRELOAD=$(cd "$build_dir" && pwd)/libquorin_c11_threads.so${LD_PRELOAD:+:$LD_PRELOAD}
fi
# A hung test fails with its name after 5 minutes instead of holding CI.
ctest --test-dir "$build_dir" --output-on-failure --timeout 300 -j "$jobs"

# Memory figures of a sanitized process are the sanitizer's: after a
# sanitized run, the scenarios that measure the process's memory run again
# against a release build (beside the given one), where they mean something.
if grep -q '^QUORIN_SANITIZE:BOOL=ON' "$build_dir/CMakeCache.txt" 2>/dev/null; then
  release_dir=$(dirname "$build_dir")/release-tests
  # No compiler cache: a precompiled header it hands over from another
  # build directory crashes the compiler.
  if [ ! -f "$release_dir/build.ninja" ]; then
    cmake -S "$here/.." -B "$release_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER_LAUNCHER= >/dev/null
  fi
  cmake --build "$release_dir" -j "$jobs" --target hostile_http_test tcpsvr_memory_test cors_gateway_test
  ctest --test-dir "$release_dir" --output-on-failure --timeout 300 -R '^(HostileHttp\.Memory|TcpSvrMemory\.|GatewayMemory\.)'
fi
