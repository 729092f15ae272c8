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
  backend_pid=$server_PID
  trap 'kill -TERM "$backend_pid" 2>/dev/null; wait "$backend_pid" 2>/dev/null; rm -rf "$tmp"' EXIT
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

# chroot: the static programs of this architecture's tarball, each in an empty
# root (the program, an /etc/hosts without localhost, /etc/localtime; no C
# library, no name-service configuration, no /usr), against the tarball's
# backend outside it on loopback: a success verdict and OK, and quotecheck's
# log in the root's local time. Without a zone database the default market
# hours (New York) cannot be followed: check_quotecheck is UNKNOWN naming the
# zone and the exporter does not start; market hours written in UTC need none.
check_chroot() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "chroot needs root: skipped"
    exit 77
  fi
  local top root start status=0 line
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
  expect_ok "check_quotecheck in the empty root" "$status" "$line"
  local missing="market hours: time zone America/New_York not found: no /usr/share/zoneinfo/America/New_York (install tzdata, or set TZDIR)"
  status=0
  line=$(env -u TZ -u TZDIR timeout 60 chroot "$root" /check_quotecheck -W 2) || status=$?
  echo "== check_quotecheck in the empty root, New York hours: $line"
  [ "$status" -eq 3 ] || fail "check_quotecheck without the zone exited with status $status, not 3"
  [ "$line" = "QUOTECHECK UNKNOWN - $missing" ] || fail "check_quotecheck without the zone: no UNKNOWN naming it"
  status=0
  line=$(env -u TZ -u TZDIR timeout 60 chroot "$root" /quotecheck_exporter 2>&1) || status=$?
  echo "== quotecheck_exporter in the empty root, New York hours: $line"
  [ "$status" -eq 1 ] || fail "quotecheck_exporter without the zone exited with status $status, not 1"
  [[ $line == *" quotecheck_exporter: $missing" ]] || fail "quotecheck_exporter without the zone: no line naming it"
  status=0
  wait "$quotecheck_pid" || status=$?
  expect_success "quotecheck in the empty root" "$status" "$tmp/quotecheck.log"
  expect_local_time "$tmp/quotecheck.log" "$zone" "$start" "$(date +%s)"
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
