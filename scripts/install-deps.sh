#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, and says what it checked:
# nothing is installed when all of them are present already.
set -euo pipefail
packages=(
  cmake ninja-build g++ ccache mold pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libboost-dev libboost-regex-dev libboost-date-time-dev libboost-system-dev
  libprotobuf-dev protobuf-compiler python3-protobuf libtbb-dev liblua5.1-0-dev libtinyxml-dev
  zlib1g-dev libpng-dev libjpeg-dev libcurl4-openssl-dev liblzma-dev libsdl2-dev
  flex bison libdw-dev libelf-dev python3 xdelta3 libxml2-utils
  clang libclang-rt-14-dev xvfb x11-apps locales ngircd strace
  libgtk-3-dev libwebkit2gtk-4.1-dev libx11-dev
)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#packages[@]} packages present (${packages[*]})"
  exit 0
fi
echo "install-deps: ${#missing[@]} of ${#packages[@]} packages missing, installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
echo "install-deps: installed ${missing[*]}"
