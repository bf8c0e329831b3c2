#!/usr/bin/env bash
# Installs the packages needed to build and test this project, only those that are missing.
set -euo pipefail
PKGS=(g++ cmake make libgtest-dev libgmock-dev libbenchmark-dev clang clang-format
      libclang-rt-14-dev ccache tmux python3 python3-dbf python3-dbfread libdbd-xbase-perl
      libcairo2-dev libcups2-dev fonts-liberation poppler-utils pkg-config systemd
      libsystemd-dev nlohmann-json3-dev)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "deps: everything is installed"
  exit 0
fi
echo "deps: installing ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
