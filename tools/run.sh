#!/usr/bin/env bash
# Installs what is needed, builds Vyncraft and runs it with the given arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-Release}
cmake --build "$build" -j"$(nproc)" --target vyn
exec "$build/bin/vyn" "$@"
