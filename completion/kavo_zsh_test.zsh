#!/usr/bin/env zsh
# Drives the zsh completion in a real interactive zsh on a pseudo-terminal:
# types a command line and TAB, and records every match that reaches compadd.
# A stub kavo first on PATH stands for `kavo tags`.
# Usage: zsh -f kavo_zsh_test.zsh SOURCE_DIR
emulate -L zsh
zmodload zsh/zpty || exit 77
source_dir=${1:?usage: $0 SOURCE_DIR}

work=$(mktemp -d)
trap 'zpty -d shell 2>/dev/null; rm -rf $work' EXIT
mkdir -p $work/bin $work/dirs/alpha $work/dirs/beta
: >$work/dirs/afile
print -r -- '#!/bin/sh
if [ "$1" = tags ]; then printf "%s\n" meeting review work; fi' >$work/bin/kavo
chmod +x $work/bin/kavo

zpty shell "env PATH=$work/bin:$PATH HOME=$work zsh -f -i"
zpty -w shell "PS1='' PS2=''; unsetopt zle_bracketed_paste 2>/dev/null; cd $work/dirs"
zpty -w shell "fpath=($source_dir/completion \$fpath); autoload -Uz compinit; compinit -u -D"
# Every candidate passes through compadd; -O only collects what matches.
zpty -w shell 'compadd() { local -a m; builtin compadd -O m "$@"; (( $#m )) && print -rl -- "" "<m>"${^m}; builtin compadd "$@"; }'
zpty -w shell 'print RE""ADY'
zpty -r shell line '*READY*'

integer passes=0 failures=0

# offered LINE: prints the sorted matches offered for LINE, joined by blanks.
offered() {
  local out
  zpty -w -n shell "$1"$'\t\C-u'
  zpty -w shell 'print DO""NE'
  zpty -r shell out '*DONE*'
  print -r -- $out | tr -d '\r' | sed -n 's/^<m>//p' | sort -u | paste -sd' ' -
}

# check LINE EXPECTED
check() {
  local line=$1 expected=$2 got
  got=$(offered $line)
  if [[ $got == $expected ]]; then
    (( passes++ ))
  else
    print -r -- "FAIL: '$line': expected [$expected], got [$got]"
    (( failures++ ))
  fi
}

# The first TAB of a fresh shell loads the completion system; its answer
# sometimes comes before the shell has settled, so it is not judged.
offered 'kavo ' >/dev/null

check 'kavo s' 'start status stop switch'
check 'kavo mo' 'mod modify'
check 'kavo ' 'add archive config cont delete detail end fuzzyparse help list ls mod modify remove start status stop switch tags'
check 'kavo start +' 'meeting review work'
check 'kavo switch 9:30 +w' 'work'
check 'kavo mod @1 -r' 'review'
check 'kavo stop +' ''
check 'kavo list :' ':day :ids :month :week :year'
# The companion programs.
check 'kavo-export --format ' 'csv ical json timewarrior'
check 'kavo-export +' 'meeting review work'
check 'kavo-export :week +r' 'review'
check 'kavo-export :' ':day :month :week :year'
check 'kavo-import --format ' 'json timewarrior watson'
check 'kavo-import --d' '--dry-run'
check 'kavo-sync ' 'init run status'
check 'kavo-sync run --d' '--dry-run'
check 'kavo-sync init --n' '--name'
check 'kavo ls :w' ':week'
check 'kavo config ' 'dbarchname dbdir dbname dbpath list reset roundto'
check 'kavo config r' 'reset roundto'
check 'kavo config dbdir=' 'alpha beta'
check 'kavo config roundto=' ''
check 'kavo stop @' '@all'
check 'kavo help ' 'formats'

print "$passes passed, $failures failed"
(( failures == 0 ))
