#!/bin/sh
# Installs the Debian 12 packages the SDK, its tools and tests need.
# Runs as root; does nothing when everything is already there. With the
# argument "windows" it installs the Windows cross-compilers (mingw-w64 with
# posix threads) and Wine (64-bit) instead, and builds the libraries the DLL
# needs from Debian's source packages (scripts/build-mingw-deps.sh).
set -eu
if [ "${1:-}" = windows ]; then
  PACKAGES="g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64 wine wine64 googletest libasio-dev dpkg-dev"
else
# pkg-config and binutils: the install test builds a host with pkg-config's
# flags and reads the installed files' dynamic sections. The last line: the
# toolchains of the host-language bindings' tests.
PACKAGES="cmake ninja-build g++ make pkg-config binutils libicu-dev zlib1g-dev libgtest-dev \
libbenchmark-dev libcli11-dev libfmt-dev libpugixml-dev libsqlite3-dev libasio-dev \
python3 python3-venv python3-pip python3-setuptools python3-wheel mono-mcs mono-runtime fpc util-linux"
fi
missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  echo "Installing:$missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  # shellcheck disable=SC2086
  apt-get install -y -qq --no-install-recommends $missing
fi
if [ "${1:-}" = windows ]; then
  # What the DLL links and Debian builds only for Linux: from source.
  sh "$(dirname "$0")/build-mingw-deps.sh" x86_64-w64-mingw32 i686-w64-mingw32
fi
