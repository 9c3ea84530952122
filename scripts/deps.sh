#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the program need; skips those present.
set -euo pipefail
packages=(g++ cmake ninja-build pkg-config qt6-base-dev qt6-qpa-plugins libsqlite3-dev libicu-dev libsodium-dev
          libbenchmark-dev fonts-noto-cjk clang-format
          zlib1g-dev qt6-translations-l10n poppler-utils libfreexl-dev libzip-dev)
missing=()
# `deps.sh package`: also what making the Debian package needs (dpkg-shlibdeps, file).
if [ "${1:-}" = package ]; then packages+=(dpkg-dev file); fi
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
