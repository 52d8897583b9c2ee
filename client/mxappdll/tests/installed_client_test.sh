#!/bin/bash
# Installs the client library's component into a temporary prefix, builds a C program with
# nothing but the installed header and pkg-config file, and runs it in an empty runtime.
# Usage: installed_client_test.sh BUILD_DIR SOURCE.c
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" --component mxappdll >/dev/null
export PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig"
flags=$(pkg-config --cflags --libs mxappdll)
cc -std=c99 -Wall -Wextra -Werror -o "$work/client" "$source" $flags
mkdir -m 700 "$work/run"
KINETRA_RUNTIME_DIR="$work/run" "$work/client"
