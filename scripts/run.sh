#!/usr/bin/env bash
# Builds Verandel Desktop and opens its window.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --run-only
# Its own build directory (preset run, build-run/): the test command's build/
# stays as it is.
cmake --preset run >/dev/null
cmake --build --preset run -j"$(nproc)"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Verandel Desktop a besoin d'un écran : aucun affichage graphique (DISPLAY ou WAYLAND_DISPLAY) n'est disponible ici." >&2
  exit 1
fi
exec build-run/verandel-desktop
