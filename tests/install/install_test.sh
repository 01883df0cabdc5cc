#!/bin/sh
# Installs the build into a temporary prefix and uses it as a host would.
#
#   install_test.sh tree BUILD_DIR PREFIX VERSION
#     cmake --install into PREFIX (replacing it), then checks the tree: the
#     library's versioned name and links, its SONAME, the header, the
#     commands with a RUNPATH inside the prefix, the CMake package, the
#     pkg-config file, the docs; the installed vemka prints both versions
#     and its library reads the INI file beside libvemkasdk.so.
#   install_test.sh pkgconfig PREFIX VERSION CC SOURCE WORK_DIR
#     builds SOURCE with the flags pkg-config gives for vemkasdk and runs it.
#
# VEMKA_LIBDIR and VEMKA_DOCDIR name the library and documentation folders
# below the prefix (lib and share/doc/VemkaSDK when unset).
set -eu
libdir=${VEMKA_LIBDIR:-lib}
docdir=${VEMKA_DOCDIR:-share/doc/VemkaSDK}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# dynamic_tag FILE TAG: the value of one dynamic-section entry, "" if none.
dynamic_tag() {
  objdump -p "$1" | awk -v t="$2" '$1 == t { print $2 }'
}

case ${1:-} in
tree)
  build=$2 prefix=$3 version=$4
  major=${version%%.*}
  rm -rf "$prefix"
  cmake --install "$build" --prefix "$prefix" > /dev/null

  lib=$prefix/$libdir
  if [ ! -f "$lib/libvemkasdk.so.$version" ] || [ -L "$lib/libvemkasdk.so.$version" ]; then
    fail "no library file libvemkasdk.so.$version"
  fi
  [ "$(readlink "$lib/libvemkasdk.so.$major")" = "libvemkasdk.so.$version" ] ||
    fail "libvemkasdk.so.$major does not link to libvemkasdk.so.$version"
  [ "$(readlink "$lib/libvemkasdk.so")" = "libvemkasdk.so.$major" ] ||
    fail "libvemkasdk.so does not link to libvemkasdk.so.$major"
  soname=$(dynamic_tag "$lib/libvemkasdk.so.$version" SONAME)
  [ "$soname" = "libvemkasdk.so.$major" ] || fail "SONAME is '$soname'"
  for f in include/vemkasdk.h bin/vemka bin/vemka-sim "$libdir/cmake/VemkaSDK/VemkaSDKConfig.cmake" \
    "$libdir/cmake/VemkaSDK/VemkaSDKConfigVersion.cmake" "$libdir/cmake/VemkaSDK/VemkaSDKTargets.cmake" \
    "$libdir/pkgconfig/vemkasdk.pc" "$docdir/README.md" "$docdir/architecture.md"; do
    [ -f "$prefix/$f" ] || fail "$f is not installed"
  done

  # No installed binary may point into the build tree.
  build_real=$(cd "$build" && pwd -P)
  for f in "$prefix"/bin/* "$lib/libvemkasdk.so.$version"; do
    for tag in RPATH RUNPATH; do
      case $(dynamic_tag "$f" $tag) in
        *"$build"* | *"$build_real"*) fail "$f has a $tag into the build tree" ;;
      esac
    done
  done
  runpath=$(dynamic_tag "$prefix/bin/vemka" RUNPATH)
  # shellcheck disable=SC2016 # $ORIGIN is the loader's, not the shell's
  [ "$runpath" = "\$ORIGIN/../$libdir" ] || fail "vemka's RUNPATH is '$runpath'"

  # The installed vemka loads the installed library as libvemkasdk.so.0,
  # which reads libvemkasdk.ini beside it: its DebugDir is created at load.
  debug=$prefix/debug-from-ini
  printf '[System]\nDebugDir=%s\n' "$debug" > "$lib/libvemkasdk.ini"
  out=$(env -u LD_LIBRARY_PATH -u VEMKASDK_INI "$prefix/bin/vemka" --version) ||
    fail "vemka --version exits with $?"
  [ "$out" = "vemka $version (library $version)" ] || fail "vemka --version prints '$out'"
  [ -d "$debug" ] || fail "the library did not read $lib/libvemkasdk.ini"
  ;;
pkgconfig)
  prefix=$2 version=$3 cc=$4 source=$5 work=$6
  export PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig"
  [ "$(pkg-config --modversion vemkasdk)" = "$version" ] || fail "pkg-config gives another version"
  mkdir -p "$work"
  # shellcheck disable=SC2046 # the flags are a word list
  "$cc" -std=c11 -Wall -Werror "$source" -o "$work/consumer_pc" $(pkg-config --cflags --libs vemkasdk)
  LD_LIBRARY_PATH="$prefix/$libdir" "$work/consumer_pc" "$version"
  ;;
*)
  echo "usage: $0 tree BUILD_DIR PREFIX VERSION | pkgconfig PREFIX VERSION CC SOURCE WORK_DIR" >&2
  exit 2
  ;;
esac
