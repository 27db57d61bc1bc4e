#!/usr/bin/env bash
# Installs the Debian packages the whole system needs to build and test.
# Idempotent and quick when everything is already there: apt is only touched
# when a package is missing. Add new packages to this one list.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libcups2-dev libcupsimage2-dev
  libusb-dev libdbus-1-dev dbus-daemon
  libsane-dev sane-utils
  cups-daemon cups-client cups  # tests: a private cupsd, lpinfo, and cups-deviced behind lpinfo -v
  cups-filters ghostscript  # tests and demo: documents converted to raster by CUPS's own filters
  libjpeg62-turbo-dev  # benchmark only: the Tambel decoder beside libjpeg-turbo
  liblcms2-dev  # benchmarks only: the yardstick of the colour conversion benchmark
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}" >&2
  SUDO=""
  if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq >&2
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi
