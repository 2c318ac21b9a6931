#!/usr/bin/env bash
# The Windows zip of one architecture from its build directory: the three programs,
# the manual pages as HTML and as text, the README as text with CRLF line ends, the
# Task Scheduler task (UTF-16, as schtasks reads it) and the batch file it runs.
#   make_zip.sh BUILD_DIR ARCH
set -euo pipefail
build=$1
arch=$2
top=$(cd "$(dirname "$0")/../.." && pwd)
version=$(sed -n 's/.*kVersionText = "v\([0-9.]*\) ".*/\1/p' "$top/src/bbs/program_texts.h")
name=tolvane-$version-windows-$arch
stage=$build/zip/$name
rm -rf "$build/zip" "$build/$name.zip"
mkdir -p "$stage"
crlf() { sed 's/\r$//; s/$/\r/' "$1" >"$2"; }
for program in tolvane tolvane-inspect tolvane-sample-bbs; do
  "$arch-w64-mingw32-strip" -o "$stage/$program.exe" "$build/$program.exe"
done
for page in "$top"/man/*.1; do
  base=$(basename "$page" .1)
  groff -man -Thtml "$page" >"$stage/$base.html" 2>/dev/null
  groff -man -Tascii -P-c -P-b -P-u "$page" 2>/dev/null >"$stage/$base.txt.lf"
  crlf "$stage/$base.txt.lf" "$stage/$base.txt"
  rm "$stage/$base.txt.lf"
done
crlf "$top/README.md" "$stage/README.txt"
crlf "$top/packaging/windows/tolvane-night.cmd" "$stage/tolvane-night.cmd"
crlf "$top/packaging/windows/tolvane-task.xml" "$stage/tolvane-task.xml.crlf"
{ printf '\xff\xfe'; iconv -f UTF-8 -t UTF-16LE "$stage/tolvane-task.xml.crlf"; } >"$stage/tolvane-task.xml"
rm "$stage/tolvane-task.xml.crlf"
# Fixed times and order, so one commit gives the same zip wherever it is made.
find "$stage" -exec touch -d @"$(git -C "$top" log -1 --format=%ct 2>/dev/null || echo 0)" {} +
(cd "$build/zip" && find "$name" | LC_ALL=C sort | zip -X -q -D "../$name.zip" -@)
echo "$build/$name.zip"
