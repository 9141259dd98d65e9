#!/usr/bin/env bash
# Installs a build into fresh prefixes, once with --prefix and once under
# DESTDIR, checks that the files of kavo and of each companion program land
# where a Linux system looks for them, and runs the installed programs.
# Usage: install_test.sh CMAKE BUILD_DIR
set -u
# The companion programs installed beside kavo.
companions=(kavo-report kavo-check kavo-export kavo-import kavo-sync)
cmake=${1:?usage: $0 CMAKE BUILD_DIR}
build=${2:?usage: $0 CMAKE BUILD_DIR}
source_dir=$(cd "$(dirname "$0")/.." && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Only the default component, so that the manifest of a real `make install`
# (install_manifest.txt, which `make uninstall` reads) is left alone.
install_into() {
  if ! "$cmake" --install "$build" --component Unspecified "$@" >"$work/install.log" 2>&1; then
    cat "$work/install.log"
    fail "cmake --install $*"
  fi
}

# check_tree ROOT: the files under ROOT, the data files unchanged.
check_tree() {
  local root=$1 pair
  local pairs=() name
  for name in kavo "${companions[@]}"; do
    [[ -x $root/bin/$name ]] || fail "$root/bin/$name missing or not executable"
    pairs+=("share/man/man1/$name.1:doc/$name.1"
      "share/bash-completion/completions/$name:completion/$name.bash"
      "share/zsh/site-functions/_$name:completion/_$name")
  done
  for pair in "${pairs[@]}"; do
    local installed=${pair%%:*} source=${pair#*:}
    if [[ ! -f $root/$installed ]]; then
      fail "$root/$installed missing"
    elif ! cmp -s "$root/$installed" "$source_dir/$source"; then
      fail "$root/$installed differs from $source"
    fi
  done
}

install_into --prefix "$work/prefix"
check_tree "$work/prefix"

DESTDIR="$work/stage" install_into --prefix /usr
check_tree "$work/stage/usr"
# `make uninstall` puts DESTDIR in front of each path of the manifest.
manifest=$build/install_manifest_Unspecified.txt
if [[ ! -s $manifest ]]; then
  fail "no install manifest in $build"
else
  while IFS= read -r path || [[ -n $path ]]; do
    [[ -f $work/stage$path ]] || fail "manifest path $path not under DESTDIR"
  done <"$manifest"
fi

# The installed binary runs on its own, with a fresh configuration home.
mkdir -p "$work/home/.config"
if ! (cd "$work" && env -u XDG_CONFIG_HOME HOME="$work/home" \
  "$work/prefix/bin/kavo" help >"$work/help.out" 2>&1); then
  cat "$work/help.out"
  fail "installed kavo help exited non-zero"
elif [[ $(head -n 1 "$work/help.out") != "kavo - A simple timekeeping application" ]]; then
  cat "$work/help.out"
  fail "installed kavo help does not print the help"
fi

for name in "${companions[@]}"; do
  if ! "$work/prefix/bin/$name" --help >"$work/$name-help.out" 2>&1; then
    cat "$work/$name-help.out"
    fail "installed $name --help exited non-zero"
  fi
done

# kavo-export and kavo-import run on their own with a fresh configuration
# home: an export of the empty database is an empty list, and it imports
# back.
exported=$(env -u XDG_CONFIG_HOME HOME="$work/home" "$work/prefix/bin/kavo-export" 2>&1)
[[ $exported == $'[\n]' ]] || fail "installed kavo-export printed '$exported'"
imported=$(env -u XDG_CONFIG_HOME HOME="$work/home" "$work/prefix/bin/kavo-import" <<<"$exported" 2>&1)
[[ $imported == "Imported 0 entries, skipped 0 (start already taken)" ]] ||
  fail "installed kavo-import printed '$imported'"

# `man kavo` finds the page through the installed man directory.
if command -v man >/dev/null 2>&1; then
  found=$(MANPATH="$work/prefix/share/man" man -w kavo 2>/dev/null)
  [[ $found == "$work/prefix/share/man/man1/kavo.1" ]] || fail "man -w kavo gave '$found'"
  for name in "${companions[@]}"; do
    found=$(MANPATH="$work/prefix/share/man" man -w "$name" 2>/dev/null)
    [[ $found == "$work/prefix/share/man/man1/$name.1" ]] || fail "man -w $name gave '$found'"
  done
fi

if ((failures == 0)); then
  echo "install layout: all checks passed"
fi
((failures == 0))
