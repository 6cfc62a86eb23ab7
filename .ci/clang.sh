#!/usr/bin/env bash
# The module built by clang against libc++, the compiler and C++ library that macOS uses, with
# warnings as errors; its module must load no library but the C library, and the whole suite
# runs on it. Installs Debian's clang and libc++ when they are missing. Run as root.
# Usage: bash .ci/clang.sh [python3.X]   (default python3.13)
set -euo pipefail
cd "$(dirname "$0")/.."
python="${1:-python3.13}"

packages=(clang libc++-dev libc++abi-dev)
if ! dpkg -s "${packages[@]}" >/dev/null 2>&1; then
  apt-get install -y -q "${packages[@]}" >/dev/null 2>&1 ||
    { apt-get update -q >/dev/null && apt-get install -y -q "${packages[@]}" >/dev/null; }
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$python" -m venv "$work/venv"
echo "=== clang $(clang --version | head -n 1 | grep -oE '[0-9]+\.[0-9.]+' | head -n 1) with libc++, $python"
# CMake takes the compilers from CC and CXX and fails where they are not; -stdlib=libc++ fails
# where libc++ is not.
CC=clang CXX=clang++ CXXFLAGS=-stdlib=libc++ LDFLAGS=-stdlib=libc++ \
  CMAKE_ARGS="-DLOGICALLINE_WERROR=ON" "$work/venv/bin/python" -m pip install --quiet '.[test]'
module="$("$work/venv/bin/python" -c 'import logicalline; print(logicalline.__file__)')"
"$work/venv/bin/python" tools/check_needed.py "$module"
"$work/venv/bin/python" -m pytest -q
