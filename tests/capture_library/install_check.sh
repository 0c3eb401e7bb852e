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
# No LD_LIBRARY_PATH: the program's RUNPATH names the capture library's
# folder, and the capture library's own ($ORIGIN) finds libwlandec beside it.
capture_library=$(ls "$tmp"/prefix/lib*/libwlandec-capture.so.0)
runpath=$(readelf -d "$capture_library" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
[ "$runpath" = '$ORIGIN' ] || { echo "install_check: $capture_library has RUNPATH '$runpath', not \$ORIGIN" >&2; exit 1; }
out=$(env -u LD_LIBRARY_PATH "$tmp/cmake/print_aps" "$sample")
echo "$out"
grep -q "$want" <<<"$out" || { echo "install_check: find_package build printed no access point" >&2; exit 1; }
grep -q "ikeriri-5g" <<<"$out" || { echo "install_check: no SSID" >&2; exit 1; }

libdir=$(ls -d "$tmp"/prefix/lib*/pkgconfig | head -n 1)
flags=$(PKG_CONFIG_PATH="$libdir" pkg-config --cflags --libs wlandec-capture)
# shellcheck disable=SC2086
# A program linked by pkg-config's flags names the prefix's library folder
# in its own RUNPATH, as one outside the system's folders must.
cc -std=c89 -Wall -Wextra -pedantic -o "$tmp/print_aps_pc" "$source/tests/capture_library/example/print_aps.c" $flags \
  -Wl,-rpath,"$(PKG_CONFIG_PATH="$libdir" pkg-config --variable=libdir wlandec-capture)"
out=$(env -u LD_LIBRARY_PATH "$tmp/print_aps_pc" "$sample")
grep -q "$want" <<<"$out" || { echo "install_check: pkg-config build printed no access point" >&2; exit 1; }
echo "install_check: ok"
