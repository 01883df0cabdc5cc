#!/bin/sh
# Every function the public header exports is declared in each binding:
#   check_declared.sh include/vemkasdk.h bindings
set -eu
header="$1"
dir="$2"
declared=$(grep -oE 'VEMKA_CALL \**VemkaSDK_[A-Za-z0-9_]+\(' "$header" | grep -oE 'VemkaSDK_[A-Za-z0-9_]+' | sort -u)
[ -n "$declared" ] || { echo "no exports found in $header" >&2; exit 1; }
missing=0
for name in $declared; do
  # Python: a row of the EXPORTS table; C#: an extern method; Pascal: an
  # external declaration bound by name.
  grep -q "(\"$name\"," "$dir/python/vemkasdk/_native.py" || { echo "python: $name not declared"; missing=1; }
  grep -qE "static extern .* $name\(" "$dir/csharp/VemkaSdk.cs" || { echo "csharp: $name not declared"; missing=1; }
  grep -q "name '$name';" "$dir/pascal/VemkaSDK.pas" || { echo "pascal: $name not declared"; missing=1; }
done
exit $missing
