#!/usr/bin/env bash
# Installs what quotecheck needs, from Debian's packages:
#   scripts/setup.sh          building the programs and their Debian packages
#                             (scripts/demo.sh, cmake --workflow --preset package)
#   scripts/setup.sh --tests  that, and what the test suite needs besides
# Idempotent: packages already present are left alone, and apt is not touched at all
# when nothing is missing.
set -euo pipefail

# Compilers, Boost and Howard Hinnant's date (its headers only: the market
# hours' time zones) for the programs; OpenSSL, libcrypt (bcrypt) and libyaml
# for the exporter's TLS, basic auth and web config file, for this machine and
# for arm64 (the Debian packages' programs link their shared libraries, the
# static programs their archives); dpkg-dev (dpkg-shlibdeps) and file for
# cpack's Debian packages; the arm64 cross compiler for the arm64 programs,
# and Debian's arm64 C++ runtime and Boost.JSON, which the arm64 packages'
# programs link and dpkg-shlibdeps reads their dependencies from.
packages=(
  g++ cmake ninja-build pkg-config
  libboost1.81-dev libboost-json1.81-dev libhowardhinnant-date-dev
  libssl-dev libcrypt-dev libyaml-dev
  dpkg-dev file
  crossbuild-essential-arm64
  libssl-dev:arm64 libcrypt-dev:arm64 libyaml-dev:arm64
  libstdc++6:arm64 libboost-json1.81.0:arm64
)
# GoogleTest, Google Benchmark, clang for the fuzz targets, the formatter, GNU
# time, lintian for the package tests, openssl (the test certificates) and
# prlimit (util-linux: a low descriptor limit) for the exporter's tests, qemu to run the arm64 programs
# (qemu-user's dynamically linked emulators too, whose clock libfaketime moves for the static programs) and
# tzdata for their local-time checks, promtool, the node exporter and
# Alertmanager (with amtool) for the alert rules' tests, and the
# monitoring engines that judge the shipped examples: Icinga 2, Nagios 4, the
# NRPE daemon and check_nrpe, systemd-analyze (their programs only: see below;
# the tests start the daemons themselves, on loopback); faketime to move the
# wall clock of the built programs through the market's week; Chromium, which
# opens the exporter's status page headless as a person would.
test_packages=(
  libgtest-dev libbenchmark-dev
  clang libclang-rt-14-dev clang-format
  time lintian qemu-user-static qemu-user tzdata
  openssl util-linux
  prometheus prometheus-node-exporter prometheus-alertmanager
  icinga2-bin icinga2-common nagios4-core nagios-nrpe-server nagios-nrpe-plugin systemd
  faketime chromium
)
# Packages that bring a daemon the tests never need running, with its service.
declare -A daemons=(
  [prometheus]=prometheus
  [prometheus-node-exporter]=prometheus-node-exporter
  [prometheus-alertmanager]=prometheus-alertmanager
  [icinga2-bin]=icinga2
  [nagios-nrpe-server]=nagios-nrpe-server
)

case "${1:-}" in
  "") ;;
  --tests) packages+=("${test_packages[@]}") ;;
  *)
    echo "usage: scripts/setup.sh [--tests]" >&2
    exit 64
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi

# The daemons' packages would start their services on install. A policy that
# refuses every start keeps them off, with or without systemd (containers
# usually have such a policy already; it is left as it is).
policy=/usr/sbin/policy-rc.d
own_policy=""
if [ ! -e "$policy" ]; then
  own_policy=$policy
  trap '$sudo rm -f "$own_policy"' EXIT
  printf '#!/bin/sh\n# scripts/setup.sh: no service starts while it installs\nexit 101\n' |
    $sudo tee "$policy" >/dev/null
  $sudo chmod 755 "$policy"
fi

echo "setup: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
# The arm64 libraries come from Debian's arm64 archive, beside this machine's.
if [ "$(dpkg --print-architecture)" != arm64 ] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
  $sudo dpkg --add-architecture arm64
fi
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null

# Under systemd the services would still start at the next boot.
if [ -d /run/systemd/system ]; then
  for p in "${missing[@]}"; do
    if [ -n "${daemons[$p]:-}" ]; then
      $sudo systemctl disable --now "${daemons[$p]}" >/dev/null 2>&1 || true
    fi
  done
fi
