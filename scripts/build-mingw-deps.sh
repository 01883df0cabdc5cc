#!/bin/sh
# Builds the libraries the Windows DLL needs and Debian ships no MinGW build
# of, from Debian's own source packages, and installs them under
# build-deps/TRIPLET (where cmake/mingw-common.cmake looks for them).
#
#   scripts/build-mingw-deps.sh x86_64-w64-mingw32 i686-w64-mingw32
#
# Today that is pugixml and zlib (both static). Does nothing for a triplet whose prefix
# already holds the library. Runs as root: it may add the source entries of
# Debian's archive to apt's sources and fetch the package lists.
set -eu
cd "$(dirname "$0")/.."
root="$(pwd)/build-deps"
src="$root/src"

fetch_source() {  # fetch_source PACKAGE: unpacks Debian's source into $src/PACKAGE-*
  pkg=$1
  if ls -d "$src/$pkg"-*/ >/dev/null 2>&1; then return 0; fi
  mkdir -p "$src"
  if ! apt-get source --print-uris "$pkg" >/dev/null 2>&1; then
    # No source entries yet: add them for the suites the binary entries use.
    cat >/etc/apt/sources.list.d/vemka-deb-src.sources <<'SOURCES'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
    apt-get update -qq
  fi
  (cd "$src" && apt-get source -qq "$pkg" >/dev/null)
}

build_pugixml() {  # build_pugixml TRIPLET
  triplet=$1
  prefix="$root/$triplet"
  if [ -f "$prefix/lib/cmake/pugixml/pugixml-config.cmake" ]; then return 0; fi
  fetch_source pugixml
  dir=$(ls -d "$src"/pugixml-*/ | head -1)
  build="$root/build/pugixml-$triplet"
  cmake -S "$dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_CXX_COMPILER="$triplet-g++-posix" \
    -DCMAKE_AR="$(command -v "$triplet-gcc-ar-posix")" -DCMAKE_RANLIB="$(command -v "$triplet-gcc-ranlib-posix")" \
    -DBUILD_SHARED_LIBS=OFF -DPUGIXML_BUILD_TESTS=OFF -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
  cmake --build "$build" >/dev/null
  cmake --install "$build" >/dev/null
  rm -rf "$build"
  echo "pugixml for $triplet installed in $prefix"
}

build_zlib() {  # build_zlib TRIPLET: a static libz.a with zlib.h and zconf.h
  triplet=$1
  prefix="$root/$triplet"
  if [ -f "$prefix/lib/libz.a" ] && [ -f "$prefix/include/zlib.h" ]; then return 0; fi
  fetch_source zlib
  dir=$(ls -d "$src"/zlib-*/ | head -1)
  build="$root/build/zlib-$triplet"
  rm -rf "$build"
  mkdir -p "$build" "$prefix/lib" "$prefix/include"
  # Debian's source has no Windows makefile: the library is its C files.
  for f in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees trees \
           uncompr zutil; do
    "$triplet-gcc-posix" -O2 -c "$dir/$f.c" -o "$build/$f.o"
  done
  "$triplet-gcc-ar-posix" rcs "$prefix/lib/libz.a" "$build"/*.o
  cp "$dir/zlib.h" "$dir/zconf.h" "$prefix/include/"
  rm -rf "$build"
  echo "zlib for $triplet installed in $prefix"
}

for triplet in "$@"; do
  build_pugixml "$triplet"
  build_zlib "$triplet"
done
