#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the demo need, and any further
# packages named as arguments, if any is missing.
set -euo pipefail

packages=(build-essential cmake pkg-config qt6-base-dev qt6-base-dev-tools libqt6svg6 libgl-dev
          libgtest-dev libgmock-dev googletest libbenchmark-dev xvfb xauth desktop-file-utils
          libhdf5-dev hdf5-tools python3-h5py poppler-utils ccache pybind11-dev python3-numpy
          python3-pytest python3-matplotlib ninja-build lld libqt6sql6-sqlite libqt6sql6-psql postgresql sqlite3 "$@")

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
