#!/bin/sh
# Runs one host-language binding's test program against the built library
# and a simulated Hecr scale in a vemka-sim process of its own.
#   run_binding.sh LANGUAGE SOURCE-DIR LIBRARY VEMKA-SIM WORK-DIR
# LANGUAGE is python, csharp or pascal. The program is built in WORK-DIR and
# run as PROGRAM SCALE-ADDRESS PLU-FILE UPLOAD-FILE: it downloads the PLU
# table from PLU-FILE, uploads it into UPLOAD-FILE and checks the scale's
# device record itself; this script then checks that every cell sent came
# back. The file names carry non-ASCII letters, so a binding that passes the
# UTF-16 names wrongly fails.
set -eu
lang="$1"
src="$(cd "$2" && pwd)"
lib="$3"
sim="$4"
work="$5"
here="$(cd "$(dirname "$0")" && pwd)"
libdir="$(dirname "$lib")"

rm -rf "$work"
mkdir -p "$work"

# A loopback range of our own: the same lock files the C++ test programs
# claim (tests/support/loopback.cpp), held on descriptor 9 until we exit.
tmp="${TMPDIR:-/tmp}"
range=""
k=1
while [ "$k" -le 250 ]; do
  exec 9>"$tmp/vemka-test-range-$k.lock"
  if flock -n 9; then
    range=$k
    break
  fi
  exec 9>&-
  k=$((k + 1))
done
if [ -z "$range" ]; then
  echo "no free loopback test range" >&2
  exit 1
fi
scale="127.0.$range.2"

export VEMKASDK_INI="$work/libvemkasdk.ini"
printf '[System]\nSyncTimeOut=500\nSyncTryCount=3\nGetDeviceTimeOut=300\nGetDeviceTryCount=2\nDebugDir=%s\n' \
  "$work/debug" >"$VEMKASDK_INI"
export VEMKASDK_LIBRARY="$lib"
export LD_LIBRARY_PATH="$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
# What the scale reports in its device record, at places spread over the
# record, so that a misplaced field of a binding's record shows.
export VEMKA_TEST_SCALE_NAME=VKBIND01 VEMKA_TEST_HOTKEYS=77 VEMKA_TEST_TOUCH=2
exported() { nm -D --defined-only "$lib" | grep -q " $1\$"; }

. "$src/scripts/sim-process.sh"
trap stop_sim EXIT
trap 'exit 130' INT TERM
start_sim "$work/sim.out" "$sim" --hecr "$scale" --codepage 65001 --name "$VEMKA_TEST_SCALE_NAME" \
  --hotkeys "$VEMKA_TEST_HOTKEYS" --touch "$VEMKA_TEST_TOUCH" --quiet --duration 300

plu="$work/plu-Grüße.txt"
back="$work/back-Grüße.txt"
cp "$here/plu.txt" "$plu"

case "$lang" in
python)
  # An offline install (no package index is reachable) with Debian's pip,
  # setuptools and wheel, into a virtual environment that sees them, from a
  # copy of the package so that the build leaves nothing in the source tree.
  py=python3
  [ -x /usr/bin/python3 ] && py=/usr/bin/python3
  "$py" -m venv --system-site-packages --without-pip "$work/venv"
  cp -R "$src/bindings/python" "$work/pkg"
  "$work/venv/bin/python" -m pip install --quiet --no-index --no-build-isolation "$work/pkg" >"$work/pip.out" 2>&1 ||
    { cat "$work/pip.out" >&2; exit 1; }
  # Run from the work directory so that the installed package is imported.
  (cd "$work" && "$work/venv/bin/python" "$here/python/test_vemkasdk.py" "$scale" "$plu" "$back")
  ;;
csharp)
  mcs -nologo -warnaserror -out:"$work/BindingTest.exe" "$src/bindings/csharp/VemkaSdk.cs" "$here/csharp/BindingTest.cs"
  mono "$work/BindingTest.exe" "$scale" "$plu" "$back"
  ;;
pascal)
  defs=""
  exported VemkaSDK_GetVersion && defs="-dVEMKA_HAVE_GETVERSION"
  mkdir -p "$work/units"
  # shellcheck disable=SC2086
  fpc -v0 -Sew $defs -Fu"$src/bindings/pascal" -FU"$work/units" -Fl"$libdir" -o"$work/bindingtest" \
    "$here/pascal/bindingtest.pas" >"$work/fpc.out" 2>&1 || { cat "$work/fpc.out" >&2; exit 1; }
  "$work/bindingtest" "$scale" "$plu" "$back"
  ;;
*)
  echo "unknown language $lang" >&2
  exit 2
  ;;
esac

# Every cell of the table sent is in the uploaded table, rows matched by ID
# (the upload holds every column of the record, in its own order, after a
# byte-order mark).
awk -F'\t' '
  { sub(/\r$/, ""); if (FNR == 1) sub(/^\357\273\277/, "") }
  NR == FNR && FNR == 1 { for (i = 1; i <= NF; i++) scol[i] = $i; sn = NF; next }
  NR == FNR { srow[$1] = $0; ids[++count] = $1; next }
  FNR == 1 { for (i = 1; i <= NF; i++) ucol[$i] = i; next }
  { urow[$1] = $0 }
  END {
    for (r = 1; r <= count; r++) {
      id = ids[r]
      if (!(id in urow)) { printf "PLU %s missing from the upload\n", id; bad++; continue }
      split(srow[id], s, "\t"); split(urow[id], u, "\t")
      for (i = 1; i <= sn; i++)
        if (!(scol[i] in ucol) || s[i] != u[ucol[scol[i]]]) {
          printf "PLU %s %s: sent \"%s\", got back \"%s\"\n", id, scol[i], s[i], u[ucol[scol[i]]]; bad++
        }
    }
    exit bad ? 1 : 0
  }' "$plu" "$back"
echo "$lang binding: table round trip through $scale passed"
