#!/bin/bash
# Installs the layer kit into a temporary prefix and builds a transport layer outside the
# suite with nothing but the installed headers and pkg-config file, then checks its exports.
# Usage: installed_layer_test.sh BUILD_DIR SOURCE.cpp
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" --component sdk >/dev/null
export PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig"
flags=$(pkg-config --cflags kinetra-layers)
c++ -std=c++20 -Wall -Wextra -Werror -shared -fPIC -o "$work/mylayer.so" "$source" $flags
exports=$(nm -D --defined-only "$work/mylayer.so")
for name in UdTransGetInfo UdTransInit UdTransSendEvent; do
  grep -qw "$name" <<<"$exports" || { echo "missing export $name"; exit 1; }
done
