#!/usr/bin/env bash
# Builds the third-party libraries that Debian does not ship for mingw (libbzip2 and the
# compiled bzip2 filter of Boost.Iostreams) for one cross target, from Debian's source
# packages, into a cache outside the source tree. A second call finds them and returns.
#
#   cmake/deps.sh x86_64-w64-mingw32|i686-w64-mingw32
#
# The cache is $VERANDEL_DEPS_DIR (default /var/cache/verandel-deps):
#   src/                      the downloaded source packages
#   boost-include/boost       a link to /usr/include/boost, and nothing else
#   <triple>/include/bzlib.h  <triple>/lib/libbz2.a  <triple>/lib/libboost_iostreams_bzip2.a
set -euo pipefail

triple=${1:?usage: deps.sh TRIPLE}
cache=${VERANDEL_DEPS_DIR:-/var/cache/verandel-deps}
out=$cache/$triple
stamp=$out/.complete

mkdir -p "$cache/boost-include"
[ -e "$cache/boost-include/boost" ] || ln -s /usr/include/boost "$cache/boost-include/boost"

if [ -f "$stamp" ]; then
  exit 0
fi

src=$cache/src
mkdir -p "$src"
if ! ls "$src"/bzip2_1.0.8.orig.tar.gz >/dev/null 2>&1 || ! ls "$src"/boost1.74_*.orig.tar.xz >/dev/null 2>&1; then
  # A source list that was added but never fetched needs one update first.
  (cd "$src" && { apt-get source --download-only bzip2 boost1.74 >/dev/null 2>&1 ||
                  { apt-get update -qq && apt-get source --download-only bzip2 boost1.74 >/dev/null; }; })
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tar -xzf "$src"/bzip2_1.0.8.orig.tar.gz -C "$work"
tar -xJf "$src"/boost1.74_*.orig.tar.xz -C "$work" --wildcards '*/libs/iostreams/src/bzip2.cpp'

cc=$triple-gcc-posix
cxx=$triple-g++-posix
ar=$triple-ar
bz=$work/bzip2-1.0.8
mkdir -p "$out/include" "$out/lib" "$work/obj"

for f in blocksort huffman crctable randtable compress decompress bzlib; do
  "$cc" -O2 -D_FILE_OFFSET_BITS=64 -c "$bz/$f.c" -o "$work/obj/$f.o"
done
"$ar" rcs "$out/lib/libbz2.a" "$work"/obj/{blocksort,huffman,crctable,randtable,compress,decompress,bzlib}.o
cp "$bz/bzlib.h" "$out/include/"

"$cxx" -O2 -std=c++20 -DBOOST_IOSTREAMS_NO_LIB -DBOOST_ALL_NO_LIB \
  -isystem "$cache/boost-include" -isystem "$out/include" \
  -c "$(ls "$work"/boost*/libs/iostreams/src/bzip2.cpp)" -o "$work/obj/iostreams_bzip2.o"
"$ar" rcs "$out/lib/libboost_iostreams_bzip2.a" "$work/obj/iostreams_bzip2.o"

touch "$stamp"
