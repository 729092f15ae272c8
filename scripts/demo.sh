#!/usr/bin/env bash
# The demo: builds quotecheck and the bundled stand-in backend (the release
# preset, the programs the Debian packages hold, which needs no test
# libraries), starts the backend in a fresh demo root (build/demo), runs
# quotecheck from a directory two levels below that root, then stops the
# backend.
# Extra arguments go to the backend, e.g. a scenario flag:
#   scripts/demo.sh --market-closed
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
scripts/setup.sh

cmake --preset release >/dev/null
cmake --build --preset release --target quotecheck quotecheck-backend
bin=$top/build/release/bin

root=$top/build/demo
rm -rf "$root"
mkdir -p "$root/data/ticks/XAUUSD" "$root/clients/checker"

"$bin/quotecheck-backend" --root "$root" "$@" >"$root/backend.log" 2>&1 &
backend=$!
stop_backend() {
  kill -TERM "$backend" 2>/dev/null || true
  wait "$backend" 2>/dev/null || true
}
trap stop_backend EXIT

# The backend prints one line once it listens.
for _ in $(seq 100); do
  grep -q "listening" "$root/backend.log" && break
  if ! kill -0 "$backend" 2>/dev/null; then
    cat "$root/backend.log" >&2
    exit 1
  fi
  sleep 0.1
done
echo "== $(head -n 1 "$root/backend.log")" >&2

status=0
(cd "$root/clients/checker" && "$bin/quotecheck") || status=$?
echo "== quotecheck exited with status $status" >&2
exit "$status"
