#!/usr/bin/env bash
# Before `make test` or `make package` builds anything: are the tools and libraries it
# needs here? Names the Debian packages that are missing and the one command that
# installs them, and fails, so that a passing `make test` has run every test.
#   check_packages.sh test|package
set -uo pipefail
purpose=${1:-test}
missing=()

# need PACKAGE CHECK...: PACKAGE is missing when the check fails.
need() {
  local package=$1
  shift
  "$@" >/dev/null 2>&1 || missing+=("$package")
}
have() { command -v "$1"; }
have_module() { pkg-config --exists "$1"; }
# groff exits 0 even when it cannot format (groff-base alone lacks the default device).
groff_formats() { [ -z "$(groff -ww -z -man </dev/null 2>&1)" ]; }
# The power-cut sweep makes and mounts an ext4 image; sbin may be off a user's PATH.
have_sbin() { [ -x "/usr/sbin/$1" ] || [ -x "/sbin/$1" ]; }

need cmake have cmake
need g++ have g++
need pkg-config have pkg-config
need libncurses-dev have_module tinfo
case $purpose in
  test)
    need libgtest-dev have_module gtest
    need libgmock-dev have_module gmock
    need libvterm-dev have_module vterm
    need faketime have faketime
    need strace have strace
    need tmux have tmux
    need groff groff_formats
    need e2fsprogs have_sbin mkfs.ext4
    need mount have_sbin losetup
    ;;
  package)
    need dpkg-dev have dpkg-shlibdeps
    need file have file
    ;;
  *) echo "usage: $0 test|package" >&2; exit 2 ;;
esac

[ ${#missing[@]} -eq 0 ] && exit 0
sudo=
[ "$(id -u)" -eq 0 ] || sudo="sudo "
{
  echo "make $purpose needs these Debian packages, which are not installed: ${missing[*]}"
  echo "Install them with:"
  echo "  ${sudo}apt-get install ${missing[*]}"
  echo "(.ci/run, run as root, installs everything the tests need and runs them.)"
} >&2
exit 1
