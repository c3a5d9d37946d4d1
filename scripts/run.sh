#!/usr/bin/env bash
# Main job: set up, build, and show what the library makes.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset native >/dev/null
cmake --build --preset native
