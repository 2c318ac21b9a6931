#!/usr/bin/env bash
# The manual pages format without a single groff warning, carry the banner's version on
# their title line, and keep up with the programs: every option of tolvane, every exit
# code, every tolvane-inspect command.
#   man_pages_check.sh SOURCE_DIR VERSION
set -uo pipefail
source_dir=$1 version=$2
man_dir=$source_dir/man

if ! command -v groff >/dev/null; then
  echo "skipped: groff is not installed (Debian package groff)"
  exit 77
fi

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for page in "$man_dir"/*.1; do
  name=$(basename "$page")
  # groff exits 0 even when it warns, so its standard error is the verdict.
  warnings=$(groff -ww -z -k -t -man "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$name: groff warns:"$'\n'"$warnings"
  title=$(grep -m1 '^\.TH ' "$page")
  [[ $title == *"\"Tolvane $version\""* ]] || fail "$name: title line lacks \"Tolvane $version\": $title"
done

# A section of a page: the lines from its .SH up to the next one.
section() { awk -v want="$2" '/^\.SH /{on = (substr($0, 5) == want)} on' "$1"; }

# What the pages must cover, read from the programs' sources; an empty list means that
# the sources moved on and this check must follow them.
letters=$(sed -n "s/^ *case '\([A-Z]\)':.*/\1/p" "$source_dir/src/run/command_line.cpp")
commands=$(sed -n 's/.*command == "\([a-z-]*\)".*/\1/p' "$source_dir/tools/inspect/main.cpp")
[ -n "$letters" ] || fail "no option letters found in src/run/command_line.cpp"
[ -n "$commands" ] || fail "no commands found in tools/inspect/main.cpp"

options=$(section "$man_dir/tolvane.1" OPTIONS)
for letter in $letters; do
  grep -Eq "^\.BI? /$letter( |$)" <<<"$options" || fail "tolvane.1: OPTIONS has no entry for /$letter"
done

codes=$(section "$man_dir/tolvane.1" "EXIT STATUS")
for code in $(seq 0 16) 255; do
  grep -Eq "^\.B $code$" <<<"$codes" || fail "tolvane.1: EXIT STATUS has no entry for $code"
done

entries=$(section "$man_dir/tolvane-inspect.1" COMMANDS)
for command in $commands; do
  grep -Eq "^\.B $command( |$)" <<<"$entries" || fail "tolvane-inspect.1: COMMANDS has no entry for $command"
done

# The README's nightly script and the manual's retry the same codes, and name the
# program where the package puts it.
retry() { grep -o '^ *[0-9|]*) echo "tolvane: run again' "$1" | tr -d ' '; }
readme_retry=$(retry "$source_dir/README.md") man_retry=$(retry "$man_dir/tolvane.1")
[ -n "$readme_retry" ] && [ "$readme_retry" = "$man_retry" ] ||
  fail "the README's script retries '$readme_retry', the manual's '$man_retry'"
for file in "$source_dir/README.md" "$man_dir"/*.1; do
  grep -q '/usr/local/bin/tolvane /' "$file" && fail "$(basename "$file"): a command runs /usr/local/bin/tolvane"
done

[ "$failures" -eq 0 ] && echo "manual pages: clean"
exit $((failures > 0))
