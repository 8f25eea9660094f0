#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those
# missing; does nothing (and nothing slow) when all are present.
set -euo pipefail

packages=(
  # build (librsvg2-common: the SVG loader that draws the icon's PNG sizes)
  cmake g++ make pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev libbrotli-dev nlohmann-json3-dev
  libcurl4-openssl-dev libssl-dev uuid-dev ca-certificates libcairo2-dev libpango1.0-dev librsvg2-common
  # bank statements (OFX/QFX, CAMT.053, CSV) and handing drafts to the mail program
  libofx-dev libpugixml-dev libcsv-dev xdg-utils
  # tests (desktop-file-utils, appstream, dpkg-dev: the package's checks)
  googletest libgtest-dev libbenchmark-dev libcpp-httplib-dev
  xvfb xauth x11-utils libx11-dev webkit2gtk-driver openssl python3 poppler-utils
  clang libclang-rt-14-dev util-linux
  desktop-file-utils appstream dpkg-dev nodejs faketime
  # the window's application tests start a private session bus and watch it
  dbus-daemon dbus-bin
)
if [ "${1:-}" = "--run-only" ]; then
  packages=(cmake g++ make pkg-config libgtk-3-dev libwebkit2gtk-4.1-dev libbrotli-dev
            nlohmann-json3-dev libcurl4-openssl-dev libssl-dev uuid-dev ca-certificates
            libcairo2-dev libpango1.0-dev librsvg2-common
            libofx-dev libpugixml-dev libcsv-dev xdg-utils)
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = "installed" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installation des paquets manquants : ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
