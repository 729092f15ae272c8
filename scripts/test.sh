#!/usr/bin/env bash
# Builds and runs the whole test suite through CTest: the optimised build,
# then the AddressSanitizer+UndefinedBehaviorSanitizer and ThreadSanitizer
# builds, then each fuzz target for a bounded time, then the Debian packages
# of the release build.
#   scripts/test.sh             everything
#   scripts/test.sh --quick     the optimised build only
#   scripts/test.sh --package   the Debian packages only
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --tests

presets=(default asan tsan fuzz)
package=yes
case "${1:-}" in
  --quick) presets=(default) package=no ;;
  --package) presets=() ;;
esac

for preset in "${presets[@]}"; do
  echo "== $preset build ==" >&2
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$(nproc)"
  ctest --preset "$preset"
done

if [ "$package" = yes ]; then
  echo "== release packages ==" >&2
  cmake --workflow --preset package
  ctest --preset release
fi
