#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program on the simulated device library;
# without a display it runs the guided tour, which saves a screenshot of each step.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"${JOBS:-2}" --target mx7730-demo mx7730-tour

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "There is no display here (neither DISPLAY nor WAYLAND_DISPLAY is set), so this is a"
    echo "guided tour instead: the program's windows run offscreen on the simulated board and each"
    echo "step is saved as a screenshot. To use the program itself in a virtual X server, run"
    echo "    xvfb-run -a ./build/app/mx7730-demo"
    echo
    exec ./build/tools/tour/mx7730-tour "${TOUR_FOLDER:-tour-screenshots}"
fi
exec ./build/app/mx7730-demo
