#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need when they are
# missing: the companion programs' JSON and option libraries, groff for the
# man page test, zsh for the zsh completion test, clang-format for the
# layout check and git, which kavo-sync drives. Does nothing when all are
# present, so it is cheap to run before every build. With the argument
# "browser", also what .ci/run's browser check of kavo-report's page needs:
# Debian's Chromium, poppler-utils (pdfinfo, pdftotext), python3 and a font.
set -euo pipefail
missing=()
if [ "${1:-}" = browser ]; then
  command -v chromium >/dev/null 2>&1 || missing+=(chromium)
  command -v pdftotext >/dev/null 2>&1 || missing+=(poppler-utils)
  command -v python3 >/dev/null 2>&1 || missing+=(python3)
  [ -d /usr/share/fonts/truetype/dejavu ] || missing+=(fonts-dejavu-core)
fi
[ -f /usr/include/nlohmann/json.hpp ] || missing+=(nlohmann-json3-dev)
[ -f /usr/include/CLI/CLI.hpp ] || missing+=(libcli11-dev)
command -v groff >/dev/null 2>&1 || missing+=(groff-base)
command -v zsh >/dev/null 2>&1 || missing+=(zsh)
command -v clang-format >/dev/null 2>&1 || missing+=(clang-format)
command -v git >/dev/null 2>&1 || missing+=(git)
((${#missing[@]})) || exit 0
echo "installing ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null 2>&1 || { echo "need root (or sudo) to install: ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}"
