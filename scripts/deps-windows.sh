#!/usr/bin/env bash
# Installs what the Windows cross build needs (mingw-w64 C++ compiler; wine64 to try the programs
# when RD_WINE=1), only the packages that are missing, and says what it installs.
set -euo pipefail
PKGS=(g++-mingw-w64-x86-64 cmake make)
if [ "${RD_WINE:-0}" = "1" ]; then
  PKGS+=(wine64)
fi
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "deps-windows: everything is installed"
  exit 0
fi
echo "deps-windows: installing ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
