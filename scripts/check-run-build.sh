#!/usr/bin/env bash
# Checks the build log of "make run" (or of scripts/setup.sh without BUILD_TARGETS): the build of the
# program and what it runs compiles and links no test, benchmark or fuzzer.
#
# Usage: scripts/check-run-build.sh BUILD_LOG
set -euo pipefail
if [ $# -ne 1 ] || [ ! -f "$1" ]; then
  echo "usage: $0 BUILD_LOG" >&2
  exit 2
fi
# Ninja's and make's step lines: "Building CXX object CMakeFiles/test_app.dir/...", "Linking CXX
# executable bench_routing", "Compiling src/... for the fuzzers", "Linking the reply fuzzer".
steps="$(grep -E '(Building|Linking|Compiling|Generating)' "$1" || true)"
if [ -z "$steps" ]; then
  echo "check-run-build: $1 shows no build step (was the build folder fresh?)" >&2
  exit 1
fi
extra="$(printf '%s\n' "$steps" |
  grep -E '(CMakeFiles/(test_|bench_|fake_|flumewright_test_support)|/tests/|/bench/|[Ff]uzz|gtest|gmock| test_[a-z_]+$| bench_[a-z_]+$)' ||
  true)"
if [ -n "$extra" ]; then
  echo "check-run-build: the build of the program built tests, benchmarks or fuzzers:" >&2
  printf '%s\n' "$extra" | head -n 20 >&2
  exit 1
fi
echo "check-run-build: $(printf '%s\n' "$steps" | wc -l) build steps, none of a test, benchmark or fuzzer"
