#!/usr/bin/env bash
# Installs a build into fresh prefixes, once with --prefix and once under
# DESTDIR, checks that kavo's four files and the companion programs' files
# land where a Linux system looks for them, and runs the installed programs.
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

# The companion programs installed beside kavo, each with its own man page
# and completion.
companions=(kavo-report kavo-export kavo-import)

# check_tree ROOT: the files under ROOT, the data files unchanged.
check_tree() {
  local root=$1 pair name
  local -a pairs=(share/man/man1/kavo.1:doc/kavo.1
    share/bash-completion/completions/kavo:completion/kavo.bash
    share/zsh/site-functions/_kavo:completion/_kavo)
  for name in kavo "${companions[@]}"; do
    [[ -x $root/bin/$name ]] || fail "$root/bin/$name missing or not executable"
  done
  for name in "${companions[@]}"; do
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

if ! "$work/prefix/bin/kavo-report" --help >"$work/report-help.out" 2>&1; then
  cat "$work/report-help.out"
  fail "installed kavo-report --help exited non-zero"
fi

# kavo-export and kavo-import run on their own too: an export of the empty
# database is an empty list, and it imports back.
for name in kavo-export kavo-import; do
  if ! env -u XDG_CONFIG_HOME HOME="$work/home" "$work/prefix/bin/$name" --help >"$work/help.out" 2>&1 ||
    ! grep -q "^Usage: $name" "$work/help.out"; then
    cat "$work/help.out"
    fail "installed $name --help"
  fi
done
exported=$(env -u XDG_CONFIG_HOME HOME="$work/home" "$work/prefix/bin/kavo-export" 2>&1)
[[ $exported == $'[\n]' ]] || fail "installed kavo-export printed '$exported'"
imported=$(env -u XDG_CONFIG_HOME HOME="$work/home" "$work/prefix/bin/kavo-import" <<<"$exported" 2>&1)
[[ $imported == "Imported 0 entries, skipped 0 (start already taken)" ]] ||
  fail "installed kavo-import printed '$imported'"

# `man kavo` finds the page through the installed man directory.
if command -v man >/dev/null 2>&1; then
  found=$(MANPATH="$work/prefix/share/man" man -w kavo 2>/dev/null)
  [[ $found == "$work/prefix/share/man/man1/kavo.1" ]] || fail "man -w kavo gave '$found'"
  found=$(MANPATH="$work/prefix/share/man" man -w kavo-report 2>/dev/null)
  [[ $found == "$work/prefix/share/man/man1/kavo-report.1" ]] ||
    fail "man -w kavo-report gave '$found'"
fi

if ((failures == 0)); then
  echo "install layout: all checks passed"
fi
((failures == 0))
