#!/usr/bin/env bash
# Fails, naming the places, when a C++ file of the tree is not laid out the
# way clang-format writes it (.clang-format); `make format` lays them out.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
