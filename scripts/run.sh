#!/usr/bin/env bash
# Builds Verandel Desktop and opens its window.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --run-only
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVERANDEL_BUILD_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)" --target verandel-desktop
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Verandel Desktop a besoin d'un écran : aucun affichage graphique (DISPLAY ou WAYLAND_DISPLAY) n'est disponible ici." >&2
  exit 1
fi
exec build/verandel-desktop
