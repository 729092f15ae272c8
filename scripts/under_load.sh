#!/usr/bin/env bash
# Runs a command on a deliberately busy machine: a CPU burner on every core and
# a disk writer that syncs every 64 MiB it writes (one file, rewritten, so it
# never holds more), then stops the load whatever the command did. A test that
# passes only on a quiet machine fails here instead of on a newcomer's.
#   scripts/under_load.sh COMMAND [ARG...]
# The writer's file goes to $LOAD_DIR (default: $TMPDIR or /tmp).
set -euo pipefail

load_dir=$(mktemp -d "${LOAD_DIR:-${TMPDIR:-/tmp}}/quotecheck-load.XXXXXX")
pids=()
stop_load() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$load_dir"
}
trap stop_load EXIT
trap 'exit 130' INT TERM

for _ in $(seq "$(nproc)"); do
  sh -c 'while :; do :; done' &
  pids+=($!)
done
sh -c 'while :; do dd if=/dev/zero of="$1/fill" bs=1M count=64 conv=fsync 2>/dev/null; done' \
  sh "$load_dir" &
pids+=($!)

"$@"
