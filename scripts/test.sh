#!/usr/bin/env bash
# Builds and runs the whole test suite through CTest: the optimised build,
# then the AddressSanitizer+UndefinedBehaviorSanitizer and ThreadSanitizer
# builds, then each fuzz target for a bounded time.
#   scripts/test.sh           everything
#   scripts/test.sh --quick   the optimised build only
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

presets=(default asan tsan fuzz)
if [ "${1:-}" = "--quick" ]; then
  presets=(default)
fi

for preset in "${presets[@]}"; do
  echo "== $preset build ==" >&2
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$(nproc)"
  ctest --preset "$preset"
done
