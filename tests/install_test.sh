#!/usr/bin/env bash
# Installs a build into fresh prefixes, once with --prefix and once under
# DESTDIR, checks that kavo's four files and kavo-check's land where a Linux
# system looks for them, and runs the installed programs.
# Usage: install_test.sh CMAKE BUILD_DIR
set -u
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
  [[ -x $root/bin/kavo ]] || fail "$root/bin/kavo missing or not executable"
  [[ -x $root/bin/kavo-check ]] || fail "$root/bin/kavo-check missing or not executable"
  for pair in share/man/man1/kavo.1:doc/kavo.1 \
    share/bash-completion/completions/kavo:completion/kavo.bash \
    share/zsh/site-functions/_kavo:completion/_kavo \
    share/man/man1/kavo-check.1:doc/kavo-check.1 \
    share/bash-completion/completions/kavo-check:completion/kavo-check.bash \
    share/zsh/site-functions/_kavo-check:completion/_kavo-check; do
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

if ! "$work/prefix/bin/kavo-check" --help >"$work/check-help.out" 2>&1; then
  cat "$work/check-help.out"
  fail "installed kavo-check --help exited non-zero"
fi

# `man kavo` finds the page through the installed man directory.
if command -v man >/dev/null 2>&1; then
  found=$(MANPATH="$work/prefix/share/man" man -w kavo 2>/dev/null)
  [[ $found == "$work/prefix/share/man/man1/kavo.1" ]] || fail "man -w kavo gave '$found'"
  found=$(MANPATH="$work/prefix/share/man" man -w kavo-check 2>/dev/null)
  [[ $found == "$work/prefix/share/man/man1/kavo-check.1" ]] ||
    fail "man -w kavo-check gave '$found'"
fi

if ((failures == 0)); then
  echo "install layout: all checks passed"
fi
((failures == 0))
