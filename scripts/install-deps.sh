#!/usr/bin/env bash
# Installs every Debian package the workstation needs to build, run and test.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git
  qtbase5-dev libqt5sql5-mysql libqt5sql5-sqlite libqt5opengl5-dev libqt5svg5-dev
  libqwt-qt5-dev libqwtplot3d-qt5-dev libgl2ps-dev libglu1-mesa-dev
  libboost-system-dev libboost-filesystem-dev libspdlog-dev libfmt-dev
  libnewmat10-dev libgsl-dev libqrencode-dev libqzxing-dev libcurl4-openssl-dev
  libquazip5-dev libsqlcipher-dev libespeak-ng-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libquantlib0-dev
  mariadb-server sqlite3 xvfb xauth openbox libgl1-mesa-dri fonts-noto-cjk qttranslations5-l10n
  python3
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
