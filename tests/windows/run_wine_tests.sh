#!/usr/bin/env bash
# The Windows programs under wine: the portable unit tests, the Windows host's own tests,
# and the night on the sample BBS that tolvane-sample-bbs.exe writes, in both RA
# generations, which must leave the same USERS.BBS, message base and activity log and
# print the same as the Linux programs on the same sample, dates aside.
#   run_wine_tests.sh LINUX_BUILD_DIR WINDOWS_BUILD_DIR...
# One wine server is kept up for the whole run, in a wine prefix of its own.
set -uo pipefail
linux=$1
shift
if ! command -v wine >/dev/null 2>&1 || ! command -v wineserver >/dev/null 2>&1; then
  echo "wine is not installed: the Windows programs' tests are skipped (Debian: apt-get install wine wine64)"
  exit 0
fi
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tolvane-wine.XXXXXX")
export WINEPREFIX=$scratch/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" TZ=UTC
mkdir -p "$WINEPREFIX"
trap 'wineserver -k >/dev/null 2>&1; [ -n "${TOLVANE_KEEP_WINE_SCRATCH:-}" ] || rm -rf "$scratch"' EXIT
wineserver -p
wine cmd /c exit >/dev/null 2>&1  # the prefix is made once, here
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The log's lines carry the time to the second, which two runs a moment apart need not
# share; the minutes are compared.
without_seconds() { sed -E 's/([0-9][0-9]:[0-9][0-9]):[0-9][0-9]/\1:SS/' "$1"; }
# Where each host says the log is, in the summary line.
without_log_path() { sed -E 's/, log .*Tolvane\.log$/, log LOG/' "$1"; }

# One night by each program on its copy of the sample, at the real time (libfaketime
# does not reach the 32-bit wine's clock): what differs, one line each; nothing when
# both nights left the same files and printed the same.
night_pair() {
  local build=$1 here=$2 generation=$3
  rm -rf "$here"
  mkdir -p "$here"
  "$linux/tolvane-sample-bbs" $generation "$here/linux" >/dev/null || { echo "the Linux sample"; return; }
  (cd "$here" && wine "$build/tolvane-sample-bbs.exe" $generation windows >/dev/null) ||
    { echo "tolvane-sample-bbs.exe"; return; }
  diff -r "$here/linux" "$here/windows" >/dev/null || echo "tolvane-sample-bbs.exe wrote another sample"
  local options=(/EA,1 /WA,2 /LA,3 /M1)
  local lcode=0 wcode=0
  (cd "$here" && TOLVANE_DRIVE_C="$here/linux/c" RA='C:\RA' "$linux/tolvane" "${options[@]}" \
    </dev/null >linux.out 2>linux.err) || lcode=$?
  (cd "$here" && TOLVANE_DRIVE_C='windows\c' RA='C:\RA' wine "$build/tolvane.exe" "${options[@]}" \
    </dev/null >windows.out 2>windows.err) || wcode=$?
  [ "$lcode" -eq "$wcode" ] || echo "exit code $wcode under wine, $lcode on Linux: $(cat "$here/windows.err")"
  local file
  for file in MsgBase/Users.Bbs MsgBase/USERS.OLD MsgBase/MSGHDR.BBS MsgBase/MSGIDX.BBS MsgBase/MSGINFO.BBS \
      MsgBase/MSGTOIDX.BBS MsgBase/MSGTXT.BBS; do
    cmp -s "$here/linux/c/Ra/$file" "$here/windows/c/Ra/$file" || echo "$file differs"
  done
  cmp -s <(without_seconds "$here/linux/c/Ra/Tolvane.log") <(without_seconds "$here/windows/c/Ra/Tolvane.log") ||
    echo "Tolvane.log differs"
  [ ! -e "$here/windows/c/Ra/MsgBase/USERS.\$\$\$" ] || echo "USERS.\$\$\$ left behind"
  # Without a console: the plain output of the Linux night, byte for byte.
  cmp -s <(without_log_path "$here/linux.out") <(without_log_path "$here/windows.out") ||
    echo "the output differs: $(diff <(without_log_path "$here/linux.out") <(without_log_path "$here/windows.out") | head -3)"
  # A second night the same day is refused with 7, as on Linux.
  wcode=0
  (cd "$here" && TOLVANE_DRIVE_C='windows\c' RA='C:\RA' wine "$build/tolvane.exe" "${options[@]}" \
    </dev/null >/dev/null 2>&1) || wcode=$?
  [ "$wcode" -eq 7 ] || echo "a second night ended with $wcode, not 7"
}

compare_night() {
  local build=$1 arch=$2 generation=$3
  local here=$scratch/$arch$generation problems
  problems=$(night_pair "$build" "$here" "$generation")
  # A minute may turn between the two nights: the dates in the base then differ. Once more.
  [ -z "$problems" ] || problems=$(night_pair "$build" "$here" "$generation")
  if [ -n "$problems" ]; then
    while IFS= read -r line; do fail "$arch ${generation:---ra1}: $line"; done <<<"$problems"
  else
    echo "$arch ${generation:---ra1}: the night under wine leaves what the Linux night leaves"
  fi
}

# A night that cannot reach its drive ends as the Linux one does; an unexpected failure
# ends with the Windows code and one line with its text and the path.
check_failures() {
  local build=$1 arch=$2
  local here=$scratch/$arch-fail code=0
  mkdir -p "$here"
  (cd "$here" && wine "$build/tolvane-sample-bbs.exe" bbs >/dev/null)
  (cd "$here" && TOLVANE_DRIVE_C='bbs\c' RA='C:\NOSUCH' wine "$build/tolvane.exe" /EA,1 </dev/null >out.txt 2>err.txt) ||
    code=$?
  local lcode=0
  (cd "$here" && TOLVANE_DRIVE_C="$here/bbs/c" RA='C:\NOSUCH' "$linux/tolvane" /EA,1 </dev/null >/dev/null 2>&1) ||
    lcode=$?
  [ "$code" -eq "$lcode" ] || fail "$arch: a night without CONFIG.RA ended with $code, on Linux $lcode"
  # Another program holds USERS.BBS open without delete sharing, as a DOS program under
  # an emulator may: the swap is refused, tried again for the bounded wait (30 s), and
  # the night then fails with the Windows code and its line, USERS.BBS as it was.
  code=0
  local users='bbs\c\Ra\MsgBase\Users.Bbs'
  cp "$here/bbs/c/Ra/MsgBase/Users.Bbs" "$here/users.before"
  (cd "$here" && exec wine "$build/file_holder.exe" "$users" noshare 45 >held.txt) &
  local holder=$!
  for _ in $(seq 50); do grep -q held "$here/held.txt" 2>/dev/null && break; sleep 0.1; done
  (cd "$here" && TOLVANE_DRIVE_C='bbs\c' RA='C:\RA' wine "$build/tolvane.exe" /EA,1 /M1 /O </dev/null >out.txt 2>err.txt) ||
    code=$?
  kill "$holder" 2>/dev/null
  wait "$holder" 2>/dev/null
  [ "$code" -eq 5 ] || [ "$code" -eq 32 ] ||
    fail "$arch: a swap refused by a held USERS.BBS ended with $code, not 5 or 32: $(cat "$here/err.txt")"
  local line
  line=$(grep '^Tolvane: error' "$here/err.txt" | head -1)
  [[ $line == "Tolvane: error $code ("*") renaming "*'USERS.$$$' ]] || fail "$arch: the line for the refused swap is: $line"
  cmp -s "$here/users.before" "$here/bbs/c/Ra/MsgBase/Users.Bbs" || fail "$arch: USERS.BBS changed by a refused swap"
  echo "$arch: a refused swap ends with the Windows code ($code): $(grep error "$here/err.txt" | head -1)"
}

# The batch file of the zip acts on each exit code as the README's shell script does.
check_batch() {
  local build=$1 arch=$2
  local here=$scratch/$arch-batch
  mkdir -p "$here"
  sed 's/$/\r/' "$(dirname "$0")/../../packaging/windows/tolvane-night.cmd" >"$here/tolvane-night.cmd"
  cp "$build/exit_with.exe" "$here/tolvane.exe"
  local pair code want got
  for pair in 0:done 7:done 1:sysop 2:sysop 3:sysop 4:later 5:later 6:sysop 8:sysop 13:sysop 14:later 15:sysop \
      16:later 18:sysop 32:sysop 112:sysop 254:sysop 255:later; do
    code=${pair%%:*}
    want=${pair#*:}
    rm -f "$here/night.log"
    got=0
    (cd "$here" && TOLVANE_TEST_EXIT=$code wine cmd /c tolvane-night.cmd </dev/null >/dev/null 2>&1) || got=$?
    local said=done
    grep -q "run again later (exit code $code)" "$here/night.log" 2>/dev/null && said=later
    grep -q "needs the sysop (exit code $code)" "$here/night.log" 2>/dev/null && said=sysop
    [ "$said" = "$want" ] || fail "$arch: the batch file took exit code $code for '$said', not '$want'"
    local ends=$code
    [ "$want" != done ] || ends=0
    [ "$got" -eq "$ends" ] || fail "$arch: the batch file ended with $got after exit code $code, not $ends"
  done
  echo "$arch: the batch file acts on each exit code as the README's script does"
}

for build in "$@"; do
  arch=$(basename "$build")
  arch=${arch#build-windows-}
  if ! (cd "$scratch" && wine "$build/tolvane-sample-bbs.exe" --help >/dev/null 2>&1); then
    echo "wine cannot run the $arch programs here (a 32-bit wine needs Debian's i386 wine32): $arch skipped"
    continue
  fi
  # These expect POSIX's numbers (EEXIST, EFBIG) for failures the program finds itself,
  # which the Windows host numbers its own way (80, 223): they belong to the POSIX host.
  posix_numbers=UserFileSwap.OldFileThatCannotBeRemovedStopsTheNightBeforeThePass
  posix_numbers+=:UserFileSwap.FailureAtEachFileOperation:MessageBaseTest.FullBaseFailsWithEfbigAndWritesNothing
  for tests in windows_unit_tests windows_host_tests; do
    filter=
    [ "$tests" = windows_unit_tests ] && filter=--gtest_filter=-$posix_numbers
    if [ ! -e "$build/$tests.exe" ]; then
      fail "$arch: $tests.exe was not built"
      continue
    fi
    if ! (cd "$scratch" && wine "$build/$tests.exe" --gtest_brief=1 $filter >"$scratch/$arch-$tests.log" 2>&1); then
      fail "$arch: $tests.exe"
      tail -n 40 "$scratch/$arch-$tests.log"
    else
      echo "$arch: $tests.exe $(grep -E '^\[  PASSED  \]' "$scratch/$arch-$tests.log")"
    fi
  done
  compare_night "$build" "$arch" ""
  compare_night "$build" "$arch" --ra2
  check_failures "$build" "$arch"
  check_batch "$build" "$arch"
done
[ "$failures" -eq 0 ] || { echo "$failures of the Windows checks failed"; exit 1; }
echo "the Windows programs pass under wine"
