#!/usr/bin/env bash
# Checks of the Debian packages and release tarballs, one per CTest test:
#   checks.sh CHECK PACKAGE_DIR VERSION ARCH ARGS...
# A package is found by name as PACKAGE_DIR/<name>_<VERSION>_<ARCH>.deb (ARCH
# as dpkg names it), a tarball as PACKAGE_DIR/quotecheck-<VERSION>-linux-<ARCH>.tar.gz
# (ARCH as uname -m names it).
set -euo pipefail

check=$1 dir=$2 version=$3 arch=$4
shift 4

# How this architecture's programs start here: arm64 ones under user-mode
# emulation, the packaged (dynamic) ones with Debian's arm64 libraries, installed
# beside this machine's. Where Debian keeps this architecture's libraries, and
# its name for it.
runner=()
triple=""
deb_arch=$arch
case $arch in
  amd64) triple=x86_64-linux-gnu ;;
  arm64) runner=(qemu-aarch64-static) triple=aarch64-linux-gnu ;;
  x86_64) deb_arch=amd64 ;;
  aarch64) runner=(qemu-aarch64-static) deb_arch=arm64 ;;
esac

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The .deb of package $1 at this version and architecture.
deb_of() {
  local deb=$dir/$1_${version}_$arch.deb
  [ -f "$deb" ] || fail "no $deb"
  echo "$deb"
}

tmp=""
# The programs this script started in the background, ended when it ends.
started=()
finish() {
  local pid
  for pid in "${started[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${started[@]}"; do wait "$pid" 2>/dev/null || true; done
  [ -z "$tmp" ] || rm -rf "$tmp"
}
scratch() {
  tmp=$(mktemp -d)
  trap finish EXIT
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

# The shared libraries an extracted program needs (its dynamic section), one a line.
needed_of() {
  readelf --dynamic "$1" | sed -n 's/^.*(NEEDED).*\[\(.*\)\]$/\1/p'
}

# The installed Debian package (without its architecture) holding the shared
# library SONAME of this architecture, where the dynamic loader finds it.
package_of() {
  local soname=$1 dir owner
  for dir in /lib/$triple /usr/lib/$triple; do
    if [ -e "$dir/$soname" ] && owner=$(dpkg-query --search "$dir/$soname" 2>/dev/null); then
      echo "${owner%%:*}"
      return
    fi
  done
  fail "$soname: no installed Debian package of $arch holds it"
}

# The upstream version of installed package $1: its Debian version without
# the epoch and the Debian revision.
upstream_version() {
  local version
  version=$(dpkg-query --show --showformat='${Version}' "$1") || fail "$1 is not installed"
  version=${version#*:}
  echo "${version%-*}"
}

# contents NAME EXPECTED MAX_BYTES: exactly the entries (mode, owner, path, a
# link's target) of EXPECTED, the project's version, dependencies from
# dpkg-shlibdeps: exactly the packages of the shared libraries its programs
# need (and tzdata for the checker's market hours), and at most MAX_BYTES (0:
# no limit).
check_contents() {
  local name=$1 expected=$2 max=$3 deb actual field depends size soname wanted listed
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
  echo "$name: Depends: $depends"
  scratch
  dpkg-deb -x "$deb" "$tmp/pkg"
  wanted=""
  [[ $name == *-backend ]] || wanted="tzdata"
  for soname in $(find "$tmp/pkg" -type f -perm -u+x | while read -r program; do needed_of "$program"; done | sort -u); do
    wanted+=" $(package_of "$soname")"
  done
  wanted=$(tr ' ' '\n' <<<"$wanted" | sed '/^$/d' | LC_ALL=C sort -u)
  listed=$(sed 's/ *([^)]*)//g; s/, */\n/g' <<<"$depends" | LC_ALL=C sort -u)
  if ! diff -u <(echo "$wanted") <(echo "$listed"); then
    fail "$name: Depends does not name exactly the packages of the libraries its programs need (- needed, + Depends)"
  fi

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

# libraries NAME:PROGRAM:SONAME,...: the extracted program takes each library
# Debian ships that it uses from Debian's package, never a copy of its own: it
# needs each SONAME (its dynamic section names it), and it holds no OpenSSL
# version text (libcrypto's own, which a copy of it would bring in; nor one
# fixed when it was built, which would not be the host's). On this machine's
# architecture, ldd finds every library it needs.
check_libraries() {
  scratch
  local spec name program sonames file needed soname libs glibc
  for spec in "$@"; do
    IFS=: read -r name program sonames <<<"$spec"
    [ -d "$tmp/$name" ] || dpkg-deb -x "$(deb_of "$name")" "$tmp/$name"
    file=$tmp/$name/usr/bin/$program
    needed=$(needed_of "$file")
    echo "$program needs:" $needed
    for soname in ${sonames//,/ }; do
      grep -qxF "$soname" <<<"$needed" ||
        fail "$program does not need $soname: it carries a copy of that library instead of Debian's"
    done
    if strings -a "$file" | grep -E 'OpenSSL [0-9]+\.[0-9]+\.[0-9]+'; then
      fail "$program holds OpenSSL's version text: a copy of libcrypto, or a version fixed when it was built"
    fi
    if [ "$arch" = "$(dpkg --print-architecture)" ]; then
      libs=$(ldd "$file")
      echo "$libs"
      ! grep -q 'not found' <<<"$libs" || fail "$program: a library it needs is not found"
    fi
    glibc=$(readelf --dyn-syms --wide "$file" | grep -o 'GLIBC_[0-9.]*' | sort -uV | tail -n 1)
    echo "$program: newest C library symbol version $glibc"
  done
}

# The OpenSSL and libyaml lines of `quotecheck_exporter --version` ($1: the
# program), checked against the upstream versions of the Debian packages $2
# (OpenSSL's) and $3 (libyaml's) installed for this architecture.
expect_exporter_versions() {
  local program=$1 openssl_package=$2 yaml_package=$3 output openssl yaml
  output=$("${runner[@]}" "$program" --version) || fail "$program --version failed"
  echo "quotecheck_exporter --version:"
  echo "$output"
  openssl=$(upstream_version "$openssl_package:$deb_arch")
  yaml=$(upstream_version "$yaml_package:$deb_arch")
  [ "$(sed -n 1p <<<"$output")" = "quotecheck_exporter $version" ] || fail "--version does not name $version first"
  [[ $(sed -n 2p <<<"$output") == "OpenSSL $openssl "* ]] ||
    fail "--version does not name OpenSSL $openssl ($openssl_package:$deb_arch) second"
  [ "$(sed -n 3p <<<"$output")" = "libyaml $yaml" ] ||
    fail "--version does not name libyaml $yaml ($yaml_package:$deb_arch) third"
}

# exporter_version NAME: the packaged exporter names the OpenSSL and libyaml
# it runs with: Debian's shared libraries of this architecture, installed here
# (arm64: under qemu-aarch64-static).
check_exporter_version() {
  scratch
  dpkg-deb -x "$(deb_of "$1")" "$tmp/pkg"
  expect_exporter_versions "$tmp/pkg/usr/bin/quotecheck_exporter" libssl3 libyaml-0-2
}

# man_flags NAME PROGRAM: every flag PROGRAM --help prints has an entry in its man page.
check_man_flags() {
  local name=$1 program=$2 flags flag page missing=0
  scratch
  dpkg-deb -x "$(deb_of "$name")" "$tmp/pkg"
  flags=$("${runner[@]}" "$tmp/pkg/usr/bin/$program" --help | grep -oE -- '--[a-z][a-z0-9-]*' | sort -u)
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

# unit NAME UNIT: the package's unit usr/lib/systemd/system/UNIT.service, its
# program pointed at the extracted copy, passes systemd-analyze verify, and
# systemd rates its exposure 2.0 or less ("OK").
check_unit() {
  local name=$1 unit=$2 file exposure
  scratch
  dpkg-deb -x "$(deb_of "$name")" "$tmp/pkg"
  file=$tmp/$unit.service
  sed "s|ExecStart=/usr/bin/|ExecStart=$tmp/pkg/usr/bin/|" "$tmp/pkg/usr/lib/systemd/system/$unit.service" >"$file"
  systemd-analyze verify --man=no "$file" || fail "$unit.service: systemd-analyze verify failed"
  exposure=$(systemd-analyze security --offline=true --no-pager "$file" | grep -oE 'Overall exposure level for [^:]+: [0-9.]+' | grep -oE '[0-9.]+$')
  echo "$unit.service: exposure $exposure"
  awk -v e="$exposure" 'BEGIN { exit !(e != "" && e <= 2.0) }' || fail "$unit.service: exposure '$exposure' above 2.0"
}

# start_backend PROGRAM ROOT: the stand-in backend on 127.0.0.1:7999 with the
# demo root ROOT, until this script ends.
start_backend() {
  local program=$1 root=$2 line
  mkdir -p "$root/data/ticks/XAUUSD"
  unset QUOTECHECK_ACCOUNT QUOTECHECK_PASSWORD QUOTECHECK_BACKEND_ACCOUNT QUOTECHECK_BACKEND_PASSWORD
  # --duration: the backend ends by itself even if this script is killed.
  coproc server { exec "$program" --root "$root" --duration 120 2>&1; }
  started+=("$server_PID")
  read -r -t 10 line <&"${server[0]}" || fail "the backend did not start"
  echo "backend: $line"
  [[ $line == "listening on 127.0.0.1:7999, root "* ]] || fail "the backend did not listen on 7999"
}

# expect_success WHO STATUS LOG: quotecheck exited 0 with a success verdict.
expect_success() {
  local who=$1 status=$2 log=$3
  echo "== $who:"
  cat "$log"
  [ "$status" -eq 0 ] || fail "$who exited with status $status"
  grep -Eq '✅ SUCCESS: Received [1-9][0-9]* XAUUSD ticks from FIX 4\.4$' "$log" ||
    fail "$who: no success verdict"
}

# expect_ok WHO STATUS LINE: check_quotecheck exited 0 with an OK line.
expect_ok() {
  local who=$1 status=$2 line=$3
  echo "== $who: $line"
  [ "$status" -eq 0 ] || fail "$who exited with status $status"
  [[ $line == "QUOTECHECK OK - "*" | ticks="* ]] || fail "$who gave no OK line"
}

# expect_local_time LOG ZONE START END: the log's first time stamp is a moment
# between START and END (seconds since the epoch) shown in ZONE's local time.
expect_local_time() {
  local log=$1 zone=$2 start=$3 end=$4 stamp when
  stamp=$(grep -m 1 -oE '^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}' "$log") ||
    fail "no time stamp in the log"
  when=$(TZ=$zone date -d "${stamp//\//-}" +%s)
  echo "first time stamp $stamp: local time in $zone"
  [ "$when" -ge "$start" ] && [ "$when" -le "$end" ] ||
    fail "$stamp is not the time of the run in $zone (the run: $(TZ=$zone date -d "@$start") to $(TZ=$zone date -d "@$end"))"
}

# run CHECKER BACKEND: both packages extracted; the backend started in a temp
# demo root, the checker run two levels below it, to a success verdict.
check_run() {
  local checker=$1 backend=$2 root line status=0
  scratch
  dpkg-deb -x "$(deb_of "$checker")" "$tmp/pkg"
  dpkg-deb -x "$(deb_of "$backend")" "$tmp/pkg"
  root=$tmp/demo
  mkdir -p "$root/clients/checker"
  start_backend "$tmp/pkg/usr/bin/quotecheck-backend" "$root"

  (cd "$root/clients/checker" && timeout 90 "$tmp/pkg/usr/bin/quotecheck") 2>"$tmp/checker.log" || status=$?
  expect_success quotecheck "$status" "$tmp/checker.log"
  # The monitoring plugin from the same package, against the same backend.
  status=0
  # From where the monitoring engines look for it.
  line=$(timeout 60 "$tmp/pkg/usr/lib/nagios/plugins/check_quotecheck" -W 2) || status=$?
  expect_ok check_quotecheck "$status" "$line"
}

# The tarball of this architecture, and where it unpacks in $tmp.
tarball() {
  echo "$dir/quotecheck-$version-linux-$1.tar.gz"
}
unpack() {
  local file
  file=$(tarball "$1")
  [ -f "$file" ] || fail "no $file"
  tar -xzf "$file" -C "$tmp"
  echo "$tmp/quotecheck-$version-linux-$1"
}

# tarball EXPECTED MAX_BYTES BUILT...: the tarball holds exactly the entries
# (mode, owner, path) of EXPECTED, <top> standing for its top directory, and is
# newer than each BUILT program. Every program in it is fully static, for this
# architecture: no interpreter, no dynamic section, nothing for ldd; quotecheck
# and check_quotecheck at most MAX_BYTES each; check_quotecheck -V runs (arm64
# under qemu-aarch64-static).
check_tarball() {
  local expected=$1 max=$2 file top built actual program name description size
  shift 2
  scratch
  file=$(tarball "$arch")
  [ -f "$file" ] || fail "no $file"
  for built in "$@"; do
    [ "$file" -nt "$built" ] || fail "$file is older than $built: run cmake --workflow --preset package"
  done
  top=quotecheck-$version-linux-$arch
  actual=$(tar -tvzf "$file" | awk '{print $1, $2, $6}' | LC_ALL=C sort)
  if ! diff -u <(grep -v '^#' "$expected" | sed "s|<top>|$top|" | LC_ALL=C sort) <(echo "$actual"); then
    fail "$file: contents differ from $expected (- expected, + actual)"
  fi

  local machine
  case $arch in
    x86_64) machine=x86-64 ;;
    aarch64) machine="ARM aarch64" ;;
    *) fail "no check for $arch" ;;
  esac
  top=$(unpack "$arch")
  for program in "$top"/bin/*; do
    name=$(basename "$program")
    description=$(file -b "$program")
    echo "$name: $description"
    [[ $description == *", $machine, "* ]] || fail "$name is not for $machine"
    [[ $description == *"statically linked"* ]] || fail "$name is not statically linked"
    readelf --dynamic "$program" | grep -q '^There is no dynamic section in this file\.$' ||
      fail "$name has a dynamic section"
    ! readelf --program-headers "$program" | grep -q INTERP || fail "$name names an interpreter"
    [[ $(ldd "$program" 2>&1) == *"not a dynamic executable"* ]] || fail "ldd: $name is dynamic"
    size=$(stat -c %s "$program")
    echo "$name: $size bytes stripped"
    if [[ $name == quotecheck || $name == check_quotecheck ]] && [ "$size" -gt "$max" ]; then
      fail "$name: $size bytes, more than $max"
    fi
  done
  line=$("${runner[@]}" "$top/bin/check_quotecheck" -V)
  echo "check_quotecheck -V: $line"
  [[ $line == *"$version"* ]] || fail "check_quotecheck -V does not name $version"

  # The libraries the programs carry: those of the build machine's packages
  # (the archives the static programs linked), listed in libraries.txt and
  # named by the exporter's --version.
  local list=$top/share/doc/quotecheck/libraries.txt library package
  cat "$list"
  for library in OpenSSL:libssl-dev libcrypt:libcrypt-dev libyaml:libyaml-dev; do
    package=${library#*:}:$deb_arch library=${library%%:*}
    grep -qxF "$library $(upstream_version "$package"): $package $(dpkg-query --show --showformat='${Version}' "$package"), in quotecheck_exporter" "$list" ||
      fail "libraries.txt does not name $library as $package has it"
  done
  expect_exporter_versions "$top/bin/quotecheck_exporter" libssl-dev libyaml-dev
}

# A time zone far from UTC and not on a whole hour, for the local-time checks.
zone=Asia/Kolkata

# What each static program says once where the zone database has no New
# York, the exporter in its log, check_quotecheck in its long output (-v),
# up to the rule it names: the rule is judged by what the programs do with it.
fallback_note="market hours: time zone America/New_York not found: no /usr/share/zoneinfo/America/New_York (install tzdata, or set TZDIR); the default calendar follows the US rule "

# notes WHO TEXT COUNT: TEXT holds the fallback note COUNT times.
notes() {
  local who=$1 text=$2 count=$3 seen
  seen=$(grep -cF -- "$fallback_note" <<<"$text" || true)
  [ "$seen" -eq "$count" ] || fail "$who: the zone's fallback note $seen times, not $count"
}

# await_line LOG PATTERN WHO PID: prints the first line of LOG that matches
# the extended regular expression PATTERN, waited for at most 30 s, and no
# longer than process PID, which writes LOG, runs.
await_line() {
  local log=$1 pattern=$2 who=$3 pid=$4 i ended=""
  for ((i = 0; i < 300; i++)); do
    kill -0 "$pid" 2>/dev/null || ended=yes
    grep -m 1 -E -- "$pattern" "$log" 2>/dev/null && return
    [ -z "$ended" ] || break
    sleep 0.1
  done
  cat "$log" >&2
  [ -z "$ended" ] || fail "$who ended with no line matching '$pattern'"
  fail "$who: no line matching '$pattern' within 30 s"
}

# start_logged LOG COMMAND...: COMMAND in the background, its output in LOG,
# ended with this script; `$!` is its process. LOG is emptied before it
# starts, so that no earlier program's lines are read as its own.
start_logged() {
  local log=$1
  shift
  : >"$log"
  "$@" >>"$log" 2>&1 &
  started+=("$!")
}

# listening VAR LOG WHO PID: waits for the line of program PID, started with
# start_logged, that names the loopback port it took (the backend's "listening
# on 127.0.0.1:PORT, ...", the exporter's "serving /metrics on
# 127.0.0.1:PORT, ..."), and sets VAR to that port.
listening() {
  local var=$1 log=$2 who=$3 pid=$4 line
  line=$(await_line "$log" '(listening on|serving /metrics on) 127\.0\.0\.1:[0-9]+,' "$who" "$pid")
  echo "$who: $line"
  [[ $line =~ 127\.0\.0\.1:([0-9]+), ]] || fail "$who: no port in its first line"
  printf -v "$var" '%s' "${BASH_REMATCH[1]}"
}

# start_silent_backend VAR PROGRAM ROOT: the stand-in backend on a port of its
# own, whose feed opens and sends nothing (--market-closed); VAR is set to its
# port.
start_silent_backend() {
  local var=$1 program=$2 root=$3
  mkdir -p "$root/data/ticks/XAUUSD"
  start_logged "$root.log" "$program" --port 0 --root "$root" --duration 300 --market-closed
  listening "$var" "$root.log" "silent backend" "$!"
}

# market_gauges PORT: the market schedule's gauges on the exporter's
# /metrics on 127.0.0.1:PORT.
market_gauges() {
  local port=$1 fd line body=""
  exec {fd}<>"/dev/tcp/127.0.0.1/$port" || fail "no connection to the exporter on $port"
  printf 'GET /metrics HTTP/1.1\r\nHost: 127.0.0.1:%s\r\nConnection: close\r\n\r\n' "$port" >&"$fd"
  while IFS= read -r -t 30 line <&"$fd"; do body+=${line%$'\r'}$'\n'; done
  exec {fd}<&-
  # The schedule's three gauges; the counter of open seconds moves with the run.
  grep -E '^quotecheck_market_(open|quotes_expected|next_change_timestamp_seconds) ' <<<"$body" ||
    fail "no market gauges on the exporter's /metrics ($port)"
}

# check_verdict STATUS OUTPUT: what check_quotecheck's exit status and
# status line (OUTPUT's first) say of the market: the status, the
# market_open performance value and the market's words, if any.
check_verdict() {
  local line market
  line=$(head -n 1 <<<"$2")
  market=$(grep -oE 'market (open|closed)[^;|]*' <<<"$line" || true)
  echo "status $1, $(grep -oE 'market_open=[01]' <<<"$line" || echo 'no market_open')${market:+, $market}"
}

# agree WHAT INSIDE OUTSIDE: the text the command INSIDE prints (the program
# in the empty root) is the text OUTSIDE prints (the same program with the
# host's zone database) just before and just after it; `agreed` is set to it.
# When those two differ, the market or the minute shown changed between
# them: once more, then that is a failure too.
agreed=""
agree() {
  local what=$1 inside=$2 outside=$3 before seen after try
  for try in 1 2; do
    before=$($outside) || fail "$what: outside the root, $outside failed"
    seen=$($inside) || fail "$what: in the root, $inside failed"
    after=$($outside) || fail "$what: outside the root, $outside failed"
    if [ "$before" != "$after" ]; then
      echo "$what changed while it was compared (try $try)"
      continue
    fi
    if [ "$seen" != "$before" ]; then
      diff -u <(echo "$before") <(echo "$seen") | head -n 40 >&2 || true
      fail "$what: in the empty root not as outside it with the zone database (- outside, + in the root)"
    fi
    agreed=$seen
    echo "$what: the same in the empty root as outside it ($(wc -l <<<"$seen") lines), first:"
    head -n 3 <<<"$seen"
    return
  done
  fail "$what changed on both tries"
}

# The default schedule's next opens and closes, 1000 of them: about two
# years, each of New York's clock changes at least twice. In the root ($1:
# the program) without the fallback note, which must be there once; outside,
# where the note must not be.
listing_in_root() {
  local text
  text=$(env -u TZ -u TZDIR timeout 60 chroot "$root" "/$1" --market-hours-show=1000) ||
    fail "$1 --market-hours-show in the empty root failed"
  notes "$1 --market-hours-show in the empty root" "$text" 1
  grep -vF -- "$fallback_note" <<<"$text"
}
listing_outside() {
  local text
  text=$(env -u TZ -u TZDIR timeout 60 "$top/bin/$1" --market-hours-show=1000) ||
    fail "$1 --market-hours-show failed"
  notes "$1 --market-hours-show with the zone database" "$text" 0
  echo "$text"
}

# check_quotecheck's verdict on the silent backend, in the root (the note
# once in its long output) and outside it (no note).
silent_check_in_root() {
  local output status=0
  output=$(env -u TZ -u TZDIR timeout 60 chroot "$root" /check_quotecheck -W 2 -p "$silent_port" -v) ||
    status=$?
  notes "check_quotecheck -v in the empty root" "$output" 1
  check_verdict "$status" "$output"
}
silent_check_outside() {
  local output status=0
  output=$(env -u TZ -u TZDIR timeout 60 "$top/bin/check_quotecheck" -W 2 -p "$silent_port" -v) ||
    status=$?
  notes "check_quotecheck -v with the zone database" "$output" 0
  check_verdict "$status" "$output"
}

# chroot: the static programs of this architecture's tarball, each in an empty
# root (the program, an /etc/hosts without localhost, /etc/localtime; no C
# library, no name-service configuration, no /usr, so no zone database),
# against the tarball's backends outside it on loopback: a success verdict
# and OK, and quotecheck's log in the root's local time. The default market
# hours follow New York's rule without the zone database, and judge as the
# same programs do with it: check_quotecheck is OK against a healthy backend
# and says why once in -v; both programs list the same opens and closes for
# two years as outside the root; against a silent feed check_quotecheck gives
# the status it gives outside (OK while the market is closed, CRITICAL while
# quotes are expected), and the exporter starts, says why once in its log and
# serves the same market gauges as one outside.
check_chroot() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "chroot needs root: skipped"
    exit 77
  fi
  [ -f /usr/share/zoneinfo/America/New_York ] ||
    fail "no zone database here to compare with: scripts/setup.sh --tests installs tzdata"
  local top root start status=0 line output
  scratch
  top=$(unpack "$arch")
  start_backend "$top/bin/quotecheck-backend" "$tmp/demo"
  root=$tmp/root
  mkdir -p "$root/etc"
  cp "$top/bin/quotecheck" "$top/bin/check_quotecheck" "$top/bin/quotecheck_exporter" "$root/"
  printf '# no name for the loopback addresses here\n192.0.2.1\telsewhere.example\n' >"$root/etc/hosts"
  printf 'zone UTC\nopen Sun 22:00 Fri 21:00\n' >"$root/utc.hours"
  cp "/usr/share/zoneinfo/$zone" "$root/etc/localtime"
  echo "the root:"
  (cd "$root" && find . -mindepth 1 | LC_ALL=C sort)

  # Both at once, as two hosts' checks would.
  start=$(date +%s)
  env -u TZ timeout 90 chroot "$root" /quotecheck >"$tmp/quotecheck.log" 2>&1 &
  local quotecheck_pid=$!
  line=$(env -u TZ timeout 60 chroot "$root" /check_quotecheck -W 2 --market-hours /utc.hours) ||
    status=$?
  expect_ok "check_quotecheck in the empty root, hours in UTC" "$status" "$line"
  # The default hours: a healthy backend is OK at any hour of the week.
  status=0
  output=$(env -u TZ -u TZDIR timeout 60 chroot "$root" /check_quotecheck -W 2 -v) || status=$?
  expect_ok "check_quotecheck in the empty root, New York hours" "$status" "$(head -n 1 <<<"$output")"
  notes "check_quotecheck -v in the empty root" "$output" 1
  echo "its long output says once: $(grep -F -- "$fallback_note" <<<"$output")"
  status=0
  wait "$quotecheck_pid" || status=$?
  expect_success "quotecheck in the empty root" "$status" "$tmp/quotecheck.log"
  expect_local_time "$tmp/quotecheck.log" "$zone" "$start" "$(date +%s)"

  # The fallback rule against the zone database over two years of sessions.
  local program
  for program in check_quotecheck quotecheck_exporter; do
    agree "$program --market-hours-show=1000" "listing_in_root $program" "listing_outside $program"
    grep -q ' EST (' <<<"$agreed" && grep -q ' EDT (' <<<"$agreed" ||
      fail "$program --market-hours-show=1000 lists no change of New York's clocks"
  done

  # A feed that opens and sends nothing.
  local silent_port
  start_silent_backend silent_port "$top/bin/quotecheck-backend" "$tmp/silent"
  agree "check_quotecheck against a silent feed" silent_check_in_root silent_check_outside
  case $agreed in
    *"market_open=0"*) [[ $agreed == "status 0,"* ]] || fail "not OK with a silent feed while the market is closed" ;;
    *"quotes expected from"*) [[ $agreed == "status 0,"* ]] || fail "not OK with a silent feed within the grace after the open" ;;
    *"market_open=1"*) [[ $agreed == "status 2,"* ]] || fail "not CRITICAL with a silent feed while quotes are expected" ;;
    *) fail "check_quotecheck named no market_open" ;;
  esac

  # Two exporters on it, one in the root and one outside, each on a port of its own.
  local inside_port outside_port inside_pid outside_pid log
  start_logged "$tmp/exporter-root.log" env -u TZ -u TZDIR timeout 120 chroot "$root" \
    /quotecheck_exporter -p "$silent_port" --web.listen-address 127.0.0.1:0
  inside_pid=$!
  start_logged "$tmp/exporter.log" env -u TZ -u TZDIR timeout 120 "$top/bin/quotecheck_exporter" \
    -p "$silent_port" --web.listen-address 127.0.0.1:0
  outside_pid=$!
  listening inside_port "$tmp/exporter-root.log" "quotecheck_exporter in the empty root" "$inside_pid"
  listening outside_port "$tmp/exporter.log" "quotecheck_exporter with the zone database" "$outside_pid"
  agree "quotecheck_exporter's market gauges" "market_gauges $inside_port" "market_gauges $outside_port"
  kill -TERM "$inside_pid" "$outside_pid"
  wait "$inside_pid" "$outside_pid" || true
  for log in exporter-root exporter; do
    echo "== $log.log:"
    cat "$tmp/$log.log"
    grep -q ' quotecheck_exporter: stopping on SIGTERM$' "$tmp/$log.log" ||
      fail "$log.log: the exporter did not run to SIGTERM"
  done
  notes "quotecheck_exporter's log in the empty root" "$(cat "$tmp/exporter-root.log")" 1
  notes "quotecheck_exporter's log with the zone database" "$(cat "$tmp/exporter.log")" 0
}

# moments LIBFAKETIME: the static programs of this architecture's tarball at
# chosen moments of New York's week, where the host has no zone database.
# A static program takes no preloaded library, and no namespace moves the
# wall clock (Linux's time namespaces offset only the monotonic and boot
# clocks), so each runs under qemu's user-mode emulator (qemu-user's,
# dynamically linked): the emulator makes the program's clock calls for it
# (qemu 7.2 gives the program no vDSO, so they reach it as system calls), and
# LIBFAKETIME preloaded into the emulator moves that clock. Each runs in a
# mount namespace of its own where /usr/share/zoneinfo is an empty file
# system, TZ and TZDIR unset. The table's moments: a weekday hour, OK against
# a healthy backend (under the same clock) and CRITICAL with a silent feed; a
# Saturday with a silent feed, OK; the daily pause of the Monday before New
# York's clocks go forward and of the Monday after, OK with a silent feed.
# Each moment's next change (check_quotecheck's text file, the exporter's
# gauge) names the moment the program saw; the exporter's gauges with the
# silent feed are the table's too.
check_moments() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "a mount namespace needs root: skipped"
    exit 77
  fi
  local libfaketime=$1 emulator=qemu-$arch
  [ -f "$libfaketime" ] || fail "no libfaketime ($libfaketime): scripts/setup.sh --tests installs faketime"
  command -v "$emulator" >/dev/null || fail "no $emulator: scripts/setup.sh --tests installs qemu-user"
  local top silent_port
  scratch
  top=$(unpack "$arch")
  # Silent whatever its clock: it runs as it is.
  start_silent_backend silent_port "$top/bin/quotecheck-backend" "$tmp/silent"

  local -a zoneless=(unshare --mount -- sh -c
    'mount -t tmpfs -o ro,size=4k zones /usr/share/zoneinfo && exec "$@"' sh)
  local -a moments=(
    # moment (UTC)     feed    status next change (UTC)  the market in the status line
    "2027-01-13 17:00|healthy|0|2027-01-13 22:00|"
    "2027-01-13 17:00|silent|2|2027-01-13 22:00|"
    "2027-01-16 17:00|silent|0|2027-01-17 23:00|market closed (weekend) until Sun 2027-01-17 18:00 EST (23:00 UTC)"
    "2027-03-08 22:30|silent|0|2027-03-08 23:00|market closed (daily pause) until Mon 2027-03-08 18:00 EST (23:00 UTC)"
    "2027-03-15 21:30|silent|0|2027-03-15 22:00|market closed (daily pause) until Mon 2027-03-15 18:00 EDT (22:00 UTC)"
  )
  local entry moment feed want next market offset port status output line open backend_pid
  local -a clocked
  for entry in "${moments[@]}"; do
    IFS='|' read -r moment feed want next market <<<"$entry"
    echo "== $moment UTC, $feed feed"
    # The same offset for every program of the moment, so that ticks are
    # dated by the clock that judges them; from it a moment runs on for as
    # long as the test takes, a few seconds.
    offset=$(($(date -u -d "$moment" +%s) - $(date +%s)))
    clocked=(env -u TZ -u TZDIR FAKETIME_DONT_FAKE_MONOTONIC=1 "LD_PRELOAD=$libfaketime"
      "FAKETIME=$(printf '%+d' "$offset")" "$emulator" -U LD_PRELOAD -U FAKETIME
      -U FAKETIME_DONT_FAKE_MONOTONIC)
    port=$silent_port
    if [ "$feed" = healthy ]; then
      mkdir -p "$tmp/healthy/data/ticks/XAUUSD"
      start_logged "$tmp/healthy.log" "${clocked[@]}" "$top/bin/quotecheck-backend" --port 0 \
        --root "$tmp/healthy" --duration 120
      backend_pid=$!
      listening port "$tmp/healthy.log" "healthy backend" "$backend_pid"
    fi

    status=0
    output=$(timeout 120 "${zoneless[@]}" "${clocked[@]}" "$top/bin/check_quotecheck" -W 2 -p "$port" \
      -v --prometheus-textfile "$tmp/check.prom") || status=$?
    line=$(head -n 1 <<<"$output")
    echo "check_quotecheck: $line"
    notes "check_quotecheck -v" "$output" 1
    [ "$status" -eq "$want" ] || fail "check_quotecheck at $moment UTC ($feed feed) exited $status, not $want"
    open=1
    if [ -n "$market" ]; then
      open=0
      [[ $line == "QUOTECHECK OK - $market; "* ]] || fail "check_quotecheck at $moment UTC: not '$market'"
    else
      [[ $line != *"market "* ]] || fail "check_quotecheck at $moment UTC: the market not open, quotes not expected"
    fi
    [[ $line == *" market_open=$open;"* ]] || fail "check_quotecheck at $moment UTC: market_open not $open"
    [ "$feed" = silent ] || [[ $line == *" | ticks="[1-9]* ]] || fail "check_quotecheck at $moment UTC: no ticks"
    grep -qxF "quotecheck_market_next_change_timestamp_seconds{backend=\"localhost:$port\"} $(date -u -d "$next" +%s)" \
      "$tmp/check.prom" ||
      fail "check_quotecheck at $moment UTC: the next change is not $next UTC (so not the moment's)"

    if [ "$feed" = silent ]; then
      local gauges
      start_logged "$tmp/exporter.log" timeout 120 "${zoneless[@]}" "${clocked[@]}" \
        "$top/bin/quotecheck_exporter" -p "$port" --web.listen-address 127.0.0.1:0
      local exporter_pid=$! exporter_port
      listening exporter_port "$tmp/exporter.log" "quotecheck_exporter" "$exporter_pid"
      gauges=$(market_gauges "$exporter_port")
      kill -TERM "$exporter_pid"
      wait "$exporter_pid" || true
      cat "$tmp/exporter.log"
      echo "$gauges"
      notes "quotecheck_exporter's log" "$(cat "$tmp/exporter.log")" 1
      [ "$gauges" = "quotecheck_market_open $open
quotecheck_market_quotes_expected $open
quotecheck_market_next_change_timestamp_seconds $(date -u -d "$next" +%s)" ] ||
        fail "quotecheck_exporter at $moment UTC: not market_open $open, next change $next UTC"
    else
      kill -TERM "$backend_pid"
      wait "$backend_pid" || true
    fi
  done
}

# qemu BACKEND_ARCH: the static programs of this architecture's tarball under
# qemu-aarch64-static, against the backend of BACKEND_ARCH's tarball: a
# success verdict and OK, and quotecheck's log in the local time TZ names.
check_qemu() {
  local backend_top top start status=0 line
  scratch
  backend_top=$(unpack "$1")
  top=$(unpack "$arch")
  start_backend "$backend_top/bin/quotecheck-backend" "$tmp/demo"
  "qemu-$arch-static" "$top/bin/quotecheck-backend" --help >/dev/null ||
    fail "the $arch backend does not run"

  start=$(date +%s)
  (cd "$tmp" && TZ=$zone timeout 150 "qemu-$arch-static" "$top/bin/quotecheck") >"$tmp/quotecheck.log" 2>&1 &
  local quotecheck_pid=$!
  line=$(timeout 120 "qemu-$arch-static" "$top/bin/check_quotecheck" -W 2) || status=$?
  expect_ok "check_quotecheck ($arch)" "$status" "$line"
  status=0
  wait "$quotecheck_pid" || status=$?
  expect_success "quotecheck ($arch)" "$status" "$tmp/quotecheck.log"
  expect_local_time "$tmp/quotecheck.log" "$zone" "$start" "$(date +%s)"
}

"check_$check" "$@"
