#!/usr/bin/env bash
# The scheduling examples: the cron file has its user field, escapes every % and lets
# cron mail standard error; systemd accepts the template service and timer for one BBS,
# their Documentation= pages included, on a copy whose ExecStart= names the built
# tolvane (systemd refuses a missing program).
#   examples_check.sh SOURCE_DIR TOLVANE_BINARY
set -uo pipefail
source_dir=$1 binary=$2
examples=$source_dir/examples

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Cron reads "name=value" lines and job lines of five time fields, a user and a command.
jobs=0
while IFS= read -r line; do
  [[ $line =~ ^[[:space:]]*(#|$) ]] && continue
  [[ $line =~ ^[A-Za-z_][A-Za-z0-9_]*= ]] && continue
  jobs=$((jobs + 1))
  read -r -a fields <<<"$line"
  if [ "${#fields[@]}" -lt 7 ]; then
    fail "tolvane.cron: a job line without a user field and a command: $line"
    continue
  fi
  [[ ${fields[5]} == /* ]] && fail "tolvane.cron: the command stands where the user belongs: $line"
  [[ ${fields[6]} == /* ]] || fail "tolvane.cron: the command does not name the program by its path: $line"
  # A bare % would end the command and feed the rest to it as input.
  bare=$(sed 's/\\%//g' <<<"$line" | tr -cd '%')
  [ -z "$bare" ] || fail "tolvane.cron: a % not written \\%: $line"
  # Standard error is what cron mails: sent into the log, a failed night is never mailed.
  [[ $line == *"2>"* ]] && fail "tolvane.cron: standard error does not reach cron's mail: $line"
done <"$examples/tolvane.cron"
[ "$jobs" -gt 0 ] || fail "tolvane.cron: no job line"

service=$examples/tolvane@.service timer=$examples/tolvane@.timer
grep -q '^SuccessExitStatus=7$' "$service" || fail "tolvane@.service: a refused run (7) counts as a failure"
grep -q '^EnvironmentFile=/etc/tolvane/%i.conf$' "$service" || fail "tolvane@.service: not one configuration file per BBS"
grep -q '^Persistent=true$' "$timer" || fail "tolvane@.timer: a missed night is not caught up"
# Every name the service's ExecStart= uses is set in the example configuration.
for name in $(grep -o '\$[A-Z_]*' "$service" | tr -d '$' | sort -u) RA; do
  grep -q "^$name=" "$examples/tolvane.conf" || fail "tolvane.conf does not set $name"
done

if ! command -v systemd-analyze >/dev/null; then
  echo "systemd units: skipped, systemd-analyze is not installed (Debian package systemd)"
  [ "$failures" -eq 0 ] && echo "cron file: clean"
  exit $((failures > 0 ? 1 : 77))
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
sed "s|^ExecStart=/usr/bin/tolvane |ExecStart=$binary |" "$service" >"$scratch/tolvane@.service"
cp "$timer" "$scratch/"
grep -q "^ExecStart=$binary " "$scratch/tolvane@.service" || fail "tolvane@.service: ExecStart= does not run /usr/bin/tolvane"
# Documentation=man:tolvane(1) is looked up with man(1): point it at these pages.
mkdir -p "$scratch/man/man1"
cp "$source_dir"/man/*.1 "$scratch/man/man1/"
# The instances for one BBS, as `systemctl enable --now tolvane@mybbs.timer` makes them.
verdict=$(cd "$scratch" && MANPATH="$scratch/man" systemd-analyze verify tolvane@mybbs.service tolvane@mybbs.timer 2>&1)
rc=$?
[ "$rc" -eq 0 ] && [ -z "$verdict" ] || fail "systemd-analyze verify (exit $rc):"$'\n'"$verdict"

[ "$failures" -eq 0 ] && echo "examples: clean"
exit $((failures > 0))
