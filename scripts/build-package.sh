#!/usr/bin/env bash
# Builds the Debian package of the program and the simulated device library: installs what is
# missing, configures a Release build in build-pkg/ (no tests, no benchmarks), builds, runs CPack
# and prints the path of the .deb.
#   BUILD_DIR=...  build somewhere else than build-pkg/ (relative to the project, or absolute)
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

# What packaging needs beyond the build: dpkg-shlibdeps (dependencies), file and readelf (CPack
# finds the binaries and the library's SONAME with them), desktop-file-validate.
packages=(dpkg-dev file binutils desktop-file-utils)
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update -qq
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

desktop-file-validate packaging/mx7730-demo.desktop

build=${BUILD_DIR:-build-pkg}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
      -DCMAKE_INSTALL_RPATH= -DMX_BUILD_TESTS=OFF -DMX_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"${JOBS:-2}"
(cd "$build" && cpack -G DEB -B package)

deb=$(ls -t "$build"/package/*.deb | head -n 1)
echo "$(cd "$(dirname "$deb")" && pwd)/$(basename "$deb")"
