#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program on the simulated device library.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"${JOBS:-2}" --target mx7730-demo

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "There is no display here (neither DISPLAY nor WAYLAND_DISPLAY is set)."
    echo "Run the program in a virtual X server instead:"
    echo "    xvfb-run -a ./build/app/mx7730-demo"
    exit 0
fi
exec ./build/app/mx7730-demo
