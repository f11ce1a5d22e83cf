#!/usr/bin/env bash
# demo.sh - builds the tree and reads the sample resident card through the
# command-line host, recogn.dll and the simulated reader, all under Wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash tools/setup.sh
cmake --preset mingw
cmake --build --preset mingw

build=$root/build/mingw
export WINEPREFIX=$build/wineprefix WINEDEBUG=-all LC_ALL=zh_CN.UTF-8
bash tests/support/wine_prefix.sh init "$WINEPREFIX"

cd "$build/bin"
if [ -f idcard.exe ]; then
    # The card file by its Windows name (Wine's drive Z: is the Unix root).
    card="Z:$(printf '%s' "$root/sim/cards/resident.ini" | tr / '\\')"
    wine idcard.exe read --card "$card"
    echo "The card's photo is in $build/bin/photo.bmp"
else
    # Without the host program: at least show that the library loads and
    # initialises against the simulated reader.
    echo "idcard.exe is not built; running the lifecycle tests instead"
    wine lifecycle_test.exe --gtest_filter='Lifecycle.EachInitDetectsTheReaderAfresh'
fi
