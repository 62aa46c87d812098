#!/usr/bin/env bash
# Builds Caxora in Release and its Debian package: build/package/caxora_<version>_amd64.deb.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
cpack --config build/CPackConfig.cmake -G DEB -B build/package
ls build/package/caxora_*_amd64.deb
