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
# The commit's time stands for every time the zip holds (strip's PE header stamp too),
# so one commit gives the same zip wherever it is made.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$top" log -1 --format=%ct 2>/dev/null || echo 0)}
for program in tolvane tolvane-inspect tolvane-sample-bbs; do
  "$arch-w64-mingw32-strip" -o "$stage/$program.exe" "$build/$program.exe"
done
for page in "$top"/man/*.1; do
  base=$(basename "$page" .1)
  groff -t -man -Tascii -P-c -P-b -P-u "$page" 2>/dev/null >"$stage/$base.txt.lf"
  crlf "$stage/$base.txt.lf" "$stage/$base.txt"
  # The HTML is the same page, as a browser shows it: groff's own HTML draws tables as
  # pictures it leaves beside the page, and stamps the time of the run into it.
  {
    printf '<!DOCTYPE html>\n<html><head><meta charset="utf-8"><title>%s(1)</title></head>\n<body><pre>\n' "$base"
    groff -t -man -Tutf8 -P-c -P-b -P-u "$page" 2>/dev/null | sed 's/&/\&amp;/g; s/</\&lt;/g; s/>/\&gt;/g'
    printf '</pre></body></html>\n'
  } >"$stage/$base.html.lf"
  crlf "$stage/$base.html.lf" "$stage/$base.html"
  rm "$stage/$base.txt.lf" "$stage/$base.html.lf"
done
crlf "$top/README.md" "$stage/README.txt"
crlf "$top/packaging/windows/tolvane-night.cmd" "$stage/tolvane-night.cmd"
crlf "$top/packaging/windows/tolvane-task.xml" "$stage/tolvane-task.xml.crlf"
{ printf '\xff\xfe'; iconv -f UTF-8 -t UTF-16LE "$stage/tolvane-task.xml.crlf"; } >"$stage/tolvane-task.xml"
rm "$stage/tolvane-task.xml.crlf"
find "$stage" -exec touch -d "@$SOURCE_DATE_EPOCH" {} +
(cd "$build/zip" && find "$name" | LC_ALL=C sort | zip -X -q -D "../$name.zip" -@)
echo "$build/$name.zip"
