#!/usr/bin/env bash
# Installs what the browser check needs when it is missing: Debian's
# Chromium, poppler-utils (pdfinfo, pdftotext), python3 and a font.
set -euo pipefail
missing=()
command -v chromium >/dev/null 2>&1 || missing+=(chromium)
command -v pdftotext >/dev/null 2>&1 || missing+=(poppler-utils)
command -v python3 >/dev/null 2>&1 || missing+=(python3)
[ -d /usr/share/fonts/truetype/dejavu ] || missing+=(fonts-dejavu-core)
((${#missing[@]})) || exit 0
echo "installing ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null 2>&1 || { echo "need root (or sudo) to install: ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
