#!/usr/bin/env bash
# `cmake --install` with a prefix and DESTDIR puts exactly the programs, the manual
# pages (compressed), the README, the copyright and changelog, the systemd template units
# and the examples in place, the units and examples naming the installed program, and
# the installed programs run a night on a sample BBS of their own.
#   install_check.sh BUILD_DIR
set -uo pipefail
build=$1
prefix=/opt/tolvane-check
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if ! log=$(DESTDIR=$root cmake --install "$build" --prefix "$prefix" 2>&1); then
  echo "FAIL: cmake --install:"; echo "$log"; exit 1
fi

expected="bin/tolvane
bin/tolvane-inspect
bin/tolvane-sample-bbs
lib/systemd/system/tolvane@.service
lib/systemd/system/tolvane@.timer
share/doc/tolvane/README.md
share/doc/tolvane/changelog.gz
share/doc/tolvane/copyright
share/doc/tolvane/examples/cron.d/tolvane
share/doc/tolvane/examples/logrotate.d/tolvane
share/doc/tolvane/examples/tolvane.conf
share/man/man1/tolvane-inspect.1.gz
share/man/man1/tolvane-sample-bbs.1.gz
share/man/man1/tolvane.1.gz"
installed=$(cd "$root$prefix" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$installed" = "$expected" ] || fail "installed files differ:"$'\n'"$(diff <(echo "$expected") <(echo "$installed"))"
[ -z "$(find "$root" -path "$root$prefix" -prune -o -type f -print)" ] || fail "files installed outside the prefix"

examples=$root$prefix/share/doc/tolvane/examples
grep -q "^ExecStart=$prefix/bin/tolvane " "$root$prefix/lib/systemd/system/tolvane@.service" ||
  fail "tolvane@.service does not run $prefix/bin/tolvane"
for page in "$root$prefix"/share/man/man1/*.gz "$root$prefix/share/doc/tolvane/changelog.gz"; do
  gzip -t "$page" 2>/dev/null || fail "$page is not gzip'd"
done
grep -q " $prefix/bin/tolvane " "$examples/cron.d/tolvane" || fail "cron.d/tolvane does not run $prefix/bin/tolvane"
for program in tolvane tolvane-inspect tolvane-sample-bbs; do
  [ -x "$root$prefix/bin/$program" ] || fail "bin/$program is not executable"
done

# One night by the installed programs alone.
bin=$root$prefix/bin
if [ "$failures" -eq 0 ]; then
  if ! made=$("$bin/tolvane-sample-bbs" "$scratch/bbs" 2>&1); then
    fail "tolvane-sample-bbs: $made"
  else
    night=$(TOLVANE_DRIVE_C=$scratch/bbs/c RA='C:\RA' "$bin/tolvane" /EA,1 /WA,2 /LA,3 /M1 </dev/null 2>&1)
    rc=$?
    [ "$rc" -eq 0 ] || fail "the installed tolvane ended with $rc:"$'\n'"$night"
  fi
fi

[ "$failures" -eq 0 ] && echo "installed tree: clean"
exit $((failures > 0))
