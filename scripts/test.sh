#!/usr/bin/env bash
# Builds and runs the whole test suite through CTest: the optimised build,
# then the AddressSanitizer+UndefinedBehaviorSanitizer and ThreadSanitizer
# builds, then each fuzz target for a bounded time, then the optimised build's
# suite once more on a deliberately busy machine (scripts/under_load.sh: a CPU
# burner on every core, a disk writer that syncs, twice as many tests at once
# as cores), then the Debian packages of the release build. A test that passes
# only on a quiet machine fails here, not on a newcomer's first run.
#   scripts/test.sh             everything
#   scripts/test.sh --quick     the optimised build only, on a quiet machine
#   scripts/test.sh --package   the Debian packages only
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --tests

presets=(default asan tsan fuzz)
loaded=yes
package=yes
case "${1:-}" in
  --quick) presets=(default) loaded=no package=no ;;
  --package) presets=() loaded=no ;;
esac

step() {
  local name=$1 started=$SECONDS
  shift
  echo "== $name ==" >&2
  "$@"
  echo "== $name: $(((SECONDS - started) / 60)) min $(((SECONDS - started) % 60)) s ==" >&2
}

build_and_test() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$(nproc)"
  ctest --preset "$1"
}

for preset in "${presets[@]}"; do
  step "$preset build" build_and_test "$preset"
done

if [ "$loaded" = yes ]; then
  # The writer's file goes in the build directory, which is there by now.
  step "default suite under load" env LOAD_DIR=build/default \
    scripts/under_load.sh ctest --preset default -j "$((2 * $(nproc)))"
fi

if [ "$package" = yes ]; then
  step "release packages" sh -c 'cmake --workflow --preset package && ctest --preset release'
fi
