#!/usr/bin/env bash
# Installs the build into a fresh prefix and builds a C program against the
# installed package twice, through CMake's find_package (wlandec::capture) and
# through pkg-config, then runs both on a sample capture.
#   install_check.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 source=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
sample="$source/samples/wiki-wpa2-linkup-5ghz.pcap"
want="50:0f:80:70:18:d0  channel  36"

cmake -S "$source/tests/capture_library/example" -B "$tmp/cmake" -DCMAKE_PREFIX_PATH="$tmp/prefix" >/dev/null
cmake --build "$tmp/cmake" >/dev/null
out=$(LD_LIBRARY_PATH="$tmp/prefix/lib:$tmp/prefix/lib64" "$tmp/cmake/print_aps" "$sample")
echo "$out"
grep -q "$want" <<<"$out" || { echo "install_check: find_package build printed no access point" >&2; exit 1; }
grep -q "ikeriri-5g" <<<"$out" || { echo "install_check: no SSID" >&2; exit 1; }

libdir=$(ls -d "$tmp"/prefix/lib*/pkgconfig | head -n 1)
flags=$(PKG_CONFIG_PATH="$libdir" pkg-config --cflags --libs wlandec-capture)
# shellcheck disable=SC2086
cc -std=c89 -Wall -Wextra -pedantic -o "$tmp/print_aps_pc" "$source/tests/capture_library/example/print_aps.c" $flags
out=$(LD_LIBRARY_PATH="$(dirname "$libdir")" "$tmp/print_aps_pc" "$sample")
grep -q "$want" <<<"$out" || { echo "install_check: pkg-config build printed no access point" >&2; exit 1; }
echo "install_check: ok"
