#!/usr/bin/env bash
# Installs the Debian packages that building and testing KQ need, when any
# of them is missing.
set -euo pipefail
packages="cmake make g++ pkg-config googletest libgtest-dev libgmock-dev libvterm-dev libncurses-dev"
missing=""
for p in $packages; do
  dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
done
if [ -n "$missing" ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing
fi
