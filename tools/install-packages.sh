#!/usr/bin/env bash
# Debian 12 packages of the build and the test run, and the deb-src entry through which
# cmake/deps.sh fetches the sources of libbzip2 and Boost.Iostreams. Quick when all is there.
set -euo pipefail
packages=(mingw-w64 g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine wine64
          libboost-dev googletest cmake xvfb imagemagick python3 dpkg-dev xz-utils)
src_list=/etc/apt/sources.list.d/bookworm-src.sources
missing=$(dpkg-query -W -f='${Status} ${Package}\n' "${packages[@]}" 2>/dev/null | grep -vc '^install ok installed' || true)
installed=$(dpkg-query -W -f='${Status}\n' "${packages[@]}" 2>/dev/null | grep -c '^install ok installed' || true)
if [ "$installed" -ne "${#packages[@]}" ] || [ ! -f "$src_list" ]; then
  if [ ! -f "$src_list" ]; then
    cat > "$src_list" <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  fi
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${packages[@]}" >/dev/null
fi
