#!/usr/bin/env bash
# Every exact text of <texts> has one home: exactly one string literal of the C++ sources under <root> is it
# (lines that are wholly a // comment do not count) or one field of a message table row (*.tsv) is it, and the
# other places refer to that home. A text found nowhere fails too: it moved, so the list must follow.
# <texts> holds one text per line, written as in the source between the quotes and taken to the end of the line,
# trailing spaces included; empty lines and lines starting with # are skipped.
# Usage: check_one_home.sh <root> <texts>
set -euo pipefail
root=$1
texts=$2

status=0
while IFS= read -r text || [[ -n $text ]]; do
  [[ -z $text || $text == \#* ]] && continue
  places=$(grep -rnF --include='*.h' --include='*.cpp' -- "\"$text\"" "$root" |
             grep -v '^[^:]*:[0-9]*:[[:space:]]*//' || true)
  rows=$(find "$root" -name '*.tsv' -type f -print0 | sort -z |
           TEXT=$text xargs -0 -r awk -F'\t' '
             !/^#/ { for (i = 2; i <= NF; ++i) if ($i == ENVIRON["TEXT"]) print FILENAME ":" FNR }')
  found=$(printf '%s\n%s\n' "$places" "$rows" | sed '/^$/d' | sed "s|^$root/||" | cut -d: -f1,2 | sort)
  count=$(printf '%s' "$found" | grep -c . || true)
  if [[ $count -eq 0 ]]; then
    echo "one home: \"$text\" is nowhere" >&2
    status=1
  elif [[ $count -gt 1 ]]; then
    echo "one home: \"$text\" is in $count places: $(echo $found)" >&2
    status=1
  fi
done <"$texts"
exit $status
