#!/usr/bin/env bash
# Sets up the machine, checks the format, builds every target with clang in
# Debug with AddressSanitizer and UndefinedBehaviorSanitizer and warnings as
# errors, and runs all tests.
set -euo pipefail
cd "$(dirname "$0")/.."

# The parallel jobs of the build and the tests: QUIL_JOBS, or every processor.
source scripts/run.sh
jobs=$(build_jobs)

bash scripts/setup.sh
bash scripts/check-format.sh

build=${QUIL_TEST_BUILD_DIR:-build/test}
# clang compiles the sanitized, unoptimised tests in less than half the
# processor time GCC takes, with the same checks; the application's own
# build (scripts/run.sh) stays with the system's compiler, and the code
# builds warning-free with both. A build folder made by another compiler is
# made anew: CMake keeps a folder's first compiler.
if [[ -f "$build/CMakeCache.txt" ]] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang++' "$build/CMakeCache.txt"; then
  rm -rf "$build"
fi
# Sources compile in batches: each header is parsed once a batch instead of
# once a file, which is most of a clean build's time.
# Line tables are all the sanitizers' reports need to name files and lines;
# full debugging information costs a sixth of the build more.
cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DQUIL_SANITIZE=ON -DQUIL_WERROR=ON -DQUIL_UNITY_BUILD=ON
cmake --build "$build" -j "$jobs"

# A batch hides what a source compiled alone shows (a header it uses but does
# not include, a neighbour's helper, a constant of its own left unused):
# scripts/compile_alone.py compiles sources alone with their batch's
# command, syntax only. Every source alone costs about twice the whole
# build's processor time, more than a run of this command may take, so the
# pass over every source is recorded: scripts/compile-alone.base names the
# commit at which every source compiled alone, and by default the sources
# changed since then, or including (at any depth) a header changed since
# then, are compiled alone, which together make sure every source compiles
# alone. QUIL_COMPILE_ALONE=all compiles every one, and records the commit
# when all do on a tree without uncommitted changes (commit the file);
# =record does the same from the recorded commit, compiling alone only the
# sources changed since it; =off compiles none.
status=0
alone=${QUIL_COMPILE_ALONE:-since-base}
case $alone in
  all) /usr/bin/python3 scripts/compile_alone.py "$build" --jobs "$jobs" --all --record scripts/compile-alone.base || status=$? ;;
  record)
    /usr/bin/python3 scripts/compile_alone.py "$build" --jobs "$jobs" --changed-since "$(cat scripts/compile-alone.base)" \
      --record scripts/compile-alone.base || status=$?
    ;;
  off) ;;
  since-base)
    base=$(cat scripts/compile-alone.base 2>/dev/null || true)
    if [[ -n "$base" ]] && git merge-base --is-ancestor "$base" HEAD 2>/dev/null; then
      /usr/bin/python3 scripts/compile_alone.py "$build" --jobs "$jobs" --changed-since "$base" || status=$?
    else
      # No recorded pass this history holds: every source.
      /usr/bin/python3 scripts/compile_alone.py "$build" --jobs "$jobs" --all || status=$?
    fi
    ;;
  *)
    echo "test: QUIL_COMPILE_ALONE=$alone is none of all, record, since-base, off" >&2
    exit 2
    ;;
esac

# Under these, every program carries the defaults of
# cmake/SanitizerDefaults.cpp, which keep the leak checker whole on a desktop.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# A test program's bound is far beyond its run on a quiet machine: the
# longest take minutes there, and several times that on a busy one.
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 1800 || status=$?

# A skipped test passes in ctest's eyes and its reason stays in the log of
# the run: say here which were skipped and why.
log="$build/Testing/Temporary/LastTest.log"
if [[ -f "$log" ]] && grep -q ': Skipped$' "$log"; then
  echo "Skipped tests:"
  awk '/^[0-9]+\/[0-9]+ Testing: /{program=$3} /: Skipped$/{getline why; print "  " program ": " $0 " " why}' "$log"
fi
exit "$status"
