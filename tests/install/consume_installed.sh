#!/usr/bin/env bash
# consume_installed.sh BUILD_DIR WORK_DIR CONSUMER_SOURCE CMAKE
set -euo pipefail
build="$1" work="$2" consumer="$3" cmake="$4"
rm -rf "$work"
"$cmake" --install "$build" --prefix "$work/prefix" >/dev/null

echo "find_package(vexil):"
"$cmake" -S "$consumer" -B "$work/by-cmake" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
"$cmake" --build "$work/by-cmake" >/dev/null
"$work/by-cmake/consumer"

echo "pkg-config vexil:"
libdir=$(ls -d "$work"/prefix/lib*/pkgconfig | head -n 1)
export PKG_CONFIG_PATH="$libdir"
block_library=$(pkg-config --variable=blocklibrary vexil)
c++ -std=c++20 "$consumer/main.cpp" -o "$work/by-pkg-config" \
    -DVEXIL_BLOCK_LIBRARY="\"$block_library\"" $(pkg-config --cflags --libs vexil) -ldl
"$work/by-pkg-config"

echo "vexil-sim installed:"
"$work/prefix/bin/vexil-sim" --help >/dev/null
# A picture needs the renderer module, found beside the installed host, and
# the context's expressions the parser's module, in the installed lib folder.
examples="$(cd "$(dirname "$0")/../../examples" && pwd)"
"$work/prefix/bin/vexil-sim" run "$examples/qpsk_scope.json" --set frames=3 --out "$work/pictures" >/dev/null
test -s "$work/pictures/window-1.png"
echo ok
