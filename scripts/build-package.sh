#!/usr/bin/env bash
# Builds the Debian package of the program and the simulated device library: installs what is
# missing, configures a Release build in build-pkg/ (no tests, no benchmarks), builds, runs CPack
# and prints the path of the .deb.
#   BUILD_DIR=...  build somewhere else than build-pkg/ (relative to the project, or absolute)
set -euo pipefail
cd "$(dirname "$0")/.."
# What packaging needs beyond the build: dpkg-shlibdeps (dependencies), file and readelf (CPack
# finds the binaries and the library's SONAME with them). desktop-file-validate comes with the
# build's own packages, as the tests run it too.
./scripts/install-deps.sh dpkg-dev file binutils

desktop-file-validate packaging/mx7730-demo.desktop

build=${BUILD_DIR:-build-pkg}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
      -DCMAKE_INSTALL_RPATH= -DMX_BUILD_TESTS=OFF -DMX_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"${JOBS:-2}"
(cd "$build" && cpack -G DEB -B package)

deb=$(ls -t "$build"/package/*.deb | head -n 1)
echo "$(cd "$(dirname "$deb")" && pwd)/$(basename "$deb")"
