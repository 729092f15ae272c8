#!/usr/bin/env bash
# Checks of the Debian packages, one per CTest test:
#   checks.sh CHECK PACKAGE_DIR VERSION ARGS...
# A package is found by name as PACKAGE_DIR/<name>_<VERSION>_<arch>.deb.
set -euo pipefail

check=$1 dir=$2 version=$3
shift 3

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The one .deb of package $1 at this version.
deb_of() {
  local found=("$dir/$1_${version}_"*.deb)
  [ ${#found[@]} -eq 1 ] && [ -f "${found[0]}" ] || fail "expected one $1_${version}_<arch>.deb in $dir, found: ${found[*]}"
  echo "${found[0]}"
}

tmp=""
scratch() {
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
}

# built NAME:BINARY...: each package exists and was made after its program was built.
check_built() {
  local pair name binary deb
  for pair in "$@"; do
    name=${pair%%:*} binary=${pair#*:}
    deb=$(deb_of "$name")
    [ "$deb" -nt "$binary" ] || fail "$deb is older than $binary: run cpack (cmake --workflow --preset package)"
    echo "$deb"
  done
}

# contents NAME EXPECTED MAX_BYTES: exactly the entries (mode, owner, path, a
# link's target) of EXPECTED, the project's version, dependencies from
# dpkg-shlibdeps on the C library alone, and at most MAX_BYTES (0: no limit).
check_contents() {
  local name=$1 expected=$2 max=$3 deb actual field depends size
  deb=$(deb_of "$name")
  actual=$(dpkg-deb --contents "$deb" | awk '{ line = $1 " " $2 " " $6; if ($7 == "->") line = line " -> " $8; print line }' | LC_ALL=C sort)
  if ! diff -u <(grep -v '^#' "$expected" | LC_ALL=C sort) <(echo "$actual"); then
    fail "$name: contents differ from $expected (- expected, + actual)"
  fi

  for field in Package Version Section Maintainer Description; do
    [ -n "$(dpkg-deb --field "$deb" "$field")" ] || fail "$name: no $field field"
  done
  [ "$(dpkg-deb --field "$deb" Package)" = "$name" ] || fail "$name: wrong Package field"
  [ "$(dpkg-deb --field "$deb" Version)" = "$version" ] || fail "$name: Version is not $version"
  depends=$(dpkg-deb --field "$deb" Depends)
  [[ $depends =~ ^libc6\ \(\>=\ [0-9.]+\)$ ]] || fail "$name: Depends is '$depends', not the C library alone"
  echo "$name: Depends: $depends"

  size=$(stat -c %s "$deb")
  echo "$name: $size bytes"
  if [ "$max" -gt 0 ] && [ "$size" -gt "$max" ]; then
    fail "$name: $size bytes, more than $max"
  fi
}

# lintian NAME...: no error and no warning but the accepted ones.
check_lintian() {
  # Warnings accepted, each with its reason: none so far. An entry reads
  #   [tag-name]="why it is right for this package"
  local -A accepted=(
  )
  local name deb report line tag bad=0
  for name in "$@"; do
    deb=$(deb_of "$name")
    report=$(lintian --fail-on none --tag-display-limit 0 "$deb")
    echo "$report"
    while read -r line; do
      [[ $line =~ ^([EW]):\ [^:]+:\ ([^ ]+) ]] || continue
      tag=${BASH_REMATCH[2]}
      if [ -z "${accepted[$tag]+set}" ]; then
        echo "not accepted: $line" >&2
        bad=1
      fi
    done <<<"$report"
  done
  [ "$bad" -eq 0 ] || fail "lintian reported errors or warnings"
}

# ldd NAME:PROGRAM...: the extracted program needs the C library's parts only
# (libc, libm, the loader, the vDSO).
check_ldd() {
  scratch
  local pair name program libs line glibc
  for pair in "$@"; do
    name=${pair%%:*} program=${pair#*:}
    dpkg-deb -x "$(deb_of "$name")" "$tmp/$name"
    libs=$(ldd "$tmp/$name/usr/bin/$program")
    echo "$program:"
    echo "$libs"
    grep -q 'libc\.so\.6' <<<"$libs" || fail "$program: not linked against the C library"
    while read -r line; do
      [[ $line =~ ^(linux-vdso\.so\.1|libc\.so\.6|libm\.so\.6|/lib[^ ]*/ld-linux[^ ]*\.so\.[0-9]+)[\ ] ]] ||
        fail "$program needs more than the C library: $line"
    done <<<"$libs"
    glibc=$(objdump -T "$tmp/$name/usr/bin/$program" | grep -o 'GLIBC_[0-9.]*' | sort -uV | tail -n 1)
    echo "$program: newest C library symbol version $glibc"
  done
}

# man_flags NAME PROGRAM: every flag PROGRAM --help prints has an entry in its man page.
check_man_flags() {
  local name=$1 program=$2 flags flag page missing=0
  scratch
  dpkg-deb -x "$(deb_of "$name")" "$tmp/pkg"
  flags=$("$tmp/pkg/usr/bin/$program" --help | grep -oE -- '--[a-z][a-z0-9-]*' | sort -u)
  [ -n "$flags" ] || fail "$program --help names no flag"
  page=$(zcat "$tmp/pkg/usr/share/man/man1/$program.1.gz" | sed 's/\\-/-/g')
  for flag in $flags; do
    if ! grep -qE -- "(^|[^a-z0-9-])$flag([^a-z0-9-]|\$)" <<<"$page"; then
      echo "not in the man page: $flag" >&2
      missing=1
    fi
  done
  [ "$missing" -eq 0 ] || fail "$program.1 misses flags of $program --help"
  echo "$program.1 has all $(wc -w <<<"$flags") flags"
}

# run CHECKER BACKEND: both packages extracted; the backend started in a temp
# demo root, the checker run two levels below it, to a success verdict.
check_run() {
  local checker=$1 backend=$2 root line status=0
  scratch
  dpkg-deb -x "$(deb_of "$checker")" "$tmp/pkg"
  dpkg-deb -x "$(deb_of "$backend")" "$tmp/pkg"
  root=$tmp/demo
  mkdir -p "$root/data/ticks/XAUUSD" "$root/clients/checker"

  unset QUOTECHECK_ACCOUNT QUOTECHECK_PASSWORD QUOTECHECK_BACKEND_ACCOUNT QUOTECHECK_BACKEND_PASSWORD
  # --duration: the backend ends by itself even if this script is killed.
  coproc server { exec "$tmp/pkg/usr/bin/quotecheck-backend" --root "$root" --duration 120 2>&1; }
  backend_pid=$server_PID
  trap 'kill -TERM "$backend_pid" 2>/dev/null; wait "$backend_pid" 2>/dev/null; rm -rf "$tmp"' EXIT
  read -r -t 10 line <&"${server[0]}" || fail "the backend did not start"
  echo "backend: $line"
  [[ $line == "listening on 127.0.0.1:7999, root "* ]] || fail "the backend did not listen on 7999"

  (cd "$root/clients/checker" && timeout 90 "$tmp/pkg/usr/bin/quotecheck") 2>"$tmp/checker.log" || status=$?
  cat "$tmp/checker.log"
  [ "$status" -eq 0 ] || fail "quotecheck exited with status $status"
  grep -Eq '✅ SUCCESS: Received [1-9][0-9]* XAUUSD ticks from FIX 4\.4$' "$tmp/checker.log" ||
    fail "no success verdict"
  # The monitoring plugin from the same package, against the same backend.
  # From where the monitoring engines look for it.
  line=$(timeout 60 "$tmp/pkg/usr/lib/nagios/plugins/check_quotecheck" -W 2) || status=$?
  echo "check_quotecheck: $line"
  [ "$status" -eq 0 ] || fail "check_quotecheck exited with status $status"
  [[ $line == "QUOTECHECK OK - "*" | ticks="* ]] || fail "check_quotecheck gave no OK line"
}

"check_$check" "$@"
