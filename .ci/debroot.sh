#!/usr/bin/env bash
# Debian roots for the interpreters this machine lacks, each made once with mmdebstrap and kept
# for later runs. Run as root.
#
#   bash .ci/debroot.sh NAME make           # makes the root, unless the one kept is up to date
#   bash .ci/debroot.sh NAME run CMD ARG..  # runs CMD in the root, from this directory
#
#   NAME            suite     what it holds
#   sid             unstable  Python 3.14 and 3.15, which need a newer C library than Debian 12's
#   bookworm-arm64  bookworm  Debian's arm64 Python 3.11
#   trixie-arm64    trixie    Debian's arm64 Python 3.13
#   sid-arm64       unstable  Debian's arm64 Python 3.14 and 3.15
#   bookworm-s390x  bookworm  Debian's s390x Python 3.11: a big-endian machine
#
# A root for another machine is this machine's own root with that machine's interpreter beside
# it (Debian's multiarch): apt, CMake and a cross compiler run natively, and only the
# interpreter and what it runs are emulated, by qemu-user-static through binfmt_misc. The
# interpreter's build settings name the cross compiler (aarch64-linux-gnu-gcc), and so do CC and
# CXX in the root, so pip builds there as on the machine itself.
#
# The repository is mounted at the same path inside, so a command sees the same files and
# writes dist/ where the host would. Every run has its mounts to itself (a mount namespace of
# its own), so runs may overlap and leave nothing mounted behind. The packages come from the
# mirror that the machine's own apt sources name.
# ROOT_DIR names the root's directory (default /var/cache/logicalline/NAME, sidroot for sid).
set -euo pipefail

HERE="$(cd "$(dirname "$0")/.." && pwd)"
NAME="${1:-}"
FOREIGN=""   # the emulated architecture, if any
TRIPLET=""   # its GNU triplet, which names its cross compiler
case "$NAME" in
  sid)
    SUITE=sid
    PACKAGES=(python3.14 python3.14-dev python3.14-venv python3.14-testsuite
              python3.15 python3.15-dev python3.15-venv python3.15-testsuite
              g++ cmake make ca-certificates)
    DEFAULT_DIR=/var/cache/logicalline/sidroot ;;
  bookworm-arm64 | trixie-arm64 | sid-arm64 | bookworm-s390x)
    SUITE="${NAME%-*}"
    FOREIGN="${NAME#*-}"
    case "$SUITE" in
      bookworm) pythons=(python3.11) ;;
      trixie) pythons=(python3.13) ;;
      sid) pythons=(python3.14 python3.15) ;;
    esac
    case "$FOREIGN" in
      arm64) TRIPLET=aarch64-linux-gnu ;;
      s390x) TRIPLET=s390x-linux-gnu ;;
    esac
    PACKAGES=()
    for python in "${pythons[@]}"; do PACKAGES+=("$python:$FOREIGN" "$python-dev:$FOREIGN"); done
    # No pythonX.Y-venv: it needs a setuptools wheel that multiarch cannot install beside another
    # architecture. A virtual environment takes pip from Debian's pip wheel instead
    # (.ci/foreign.sh).
    PACKAGES+=(python3-pip-whl "g++-$TRIPLET" cmake make binutils ca-certificates)
    DEFAULT_DIR="/var/cache/logicalline/$NAME" ;;
  *)
    echo "usage: bash .ci/debroot.sh sid|bookworm-arm64|trixie-arm64|sid-arm64|bookworm-s390x" \
         "make | run CMD [ARG...]" >&2
    exit 2 ;;
esac
ROOT="${ROOT_DIR:-$DEFAULT_DIR}"
STAMP="$ROOT/.logicalline-packages"

# The Debian mirror that the machine's own apt sources name; its Release files may be past
# their date.
mirror() {
  local uri
  uri="$(grep -hoE '^(URIs:|deb) +https?://[^ ]+/debian/?( |$)' \
         /etc/apt/sources.list.d/*.sources /etc/apt/sources.list 2>/dev/null |
         grep -oE 'https?://[^ ]+' | head -n 1 || true)"
  if [[ -z "$uri" ]]; then
    echo "debroot.sh: the machine's apt sources (/etc/apt/sources.list," \
         "/etc/apt/sources.list.d/) name no Debian mirror to make the root from" >&2
    return 1
  fi
  echo "$uri"
}

make_root() {
  if [[ -f "$STAMP" && "$(cat "$STAMP")" == "${PACKAGES[*]}" ]]; then return 0; fi
  # One maker at a time: a second waits, then finds the root made.
  mkdir -p "$(dirname "$ROOT")"
  exec 9>"$ROOT.lock"
  flock 9
  if [[ -f "$STAMP" && "$(cat "$STAMP")" == "${PACKAGES[*]}" ]]; then return 0; fi
  local uri
  uri="$(mirror)"
  if [[ -n "$FOREIGN" && ! -e "/proc/sys/fs/binfmt_misc/qemu-$(qemu_name)" ]]; then
    emulation
  fi
  if ! command -v mmdebstrap >/dev/null 2>&1; then
    apt-get install -y -q mmdebstrap >/dev/null 2>&1 ||
      { apt-get update -q >/dev/null && apt-get install -y -q mmdebstrap >/dev/null; }
  fi
  rm -rf "$ROOT.new"
  mkdir -p "$(dirname "$ROOT")"
  local packages architectures
  packages="$(IFS=,; echo "${PACKAGES[*]}")"
  architectures="$(dpkg --print-architecture)${FOREIGN:+,$FOREIGN}"
  mmdebstrap --quiet --variant=apt --architectures="$architectures" \
    --aptopt='Acquire::Check-Valid-Until "false"' \
    --include="$packages" "$SUITE" "$ROOT.new" "$uri"
  rm -rf "$ROOT"
  mv "$ROOT.new" "$ROOT"
  echo "${PACKAGES[*]}" > "$STAMP"
}

# The name that qemu and binfmt_misc give the foreign architecture.
qemu_name() {
  case "$FOREIGN" in arm64) echo aarch64 ;; *) echo "$FOREIGN" ;; esac
}

# The kernel runs a foreign program through qemu-user-static once binfmt_misc knows it; the
# registration opens the emulator at once, so it serves inside the root too.
emulation() {
  if ! dpkg -s qemu-user-static binfmt-support >/dev/null 2>&1; then
    apt-get install -y -q qemu-user-static binfmt-support >/dev/null 2>&1 ||
      { apt-get update -q >/dev/null &&
        apt-get install -y -q qemu-user-static binfmt-support >/dev/null; }
  fi
  if [[ ! -e /proc/sys/fs/binfmt_misc/register ]]; then
    mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
  fi
  update-binfmts --enable "qemu-$(qemu_name)" >/dev/null 2>&1 || true
  if [[ ! -e "/proc/sys/fs/binfmt_misc/qemu-$(qemu_name)" ]]; then
    echo "debroot.sh: binfmt_misc has no entry for qemu-$(qemu_name)" >&2
    return 1
  fi
}

# The machine's name resolution and the certificates its own pip trusts, so that pip inside
# reaches the package index as pip outside does.
refresh_settings() {
  cp /etc/resolv.conf "$ROOT/etc/resolv.conf"
  [[ -f /etc/hosts ]] && cp /etc/hosts "$ROOT/etc/hosts"
  local bundle="${PIP_CERT:-${SSL_CERT_FILE:-/etc/ssl/certs/ca-certificates.crt}}"
  if [[ -f "$bundle" ]]; then cp "$bundle" "$ROOT/etc/ssl/host-ca.crt"; fi
  # pip from 24.2 checks certificates against the system's own store, not PIP_CERT: in a root
  # for another machine, whose pip comes from Debian's wheel, the machine's bundle is that store.
  if [[ -n "$FOREIGN" && -f "$bundle" ]]; then
    cp "$bundle" "$ROOT/etc/ssl/certs/ca-certificates.crt"
  fi
}

run_in_root() {
  if [[ -n "$FOREIGN" ]]; then emulation; fi
  refresh_settings
  local cert=/etc/ssl/host-ca.crt
  [[ -f "$ROOT$cert" ]] || cert=/etc/ssl/certs/ca-certificates.crt
  local quoted
  quoted="$(printf '%q ' "$@")"
  # A clean environment: the host's pip settings name directories that the root lacks.
  unshare --mount --propagation private bash -c '
    set -e
    root="$1"; here="$2"; shift 2
    for fs in proc dev sys; do mount --rbind "/$fs" "$root/$fs"; done
    mkdir -p "$root$here"
    mount --bind "$here" "$root$here"
    exec chroot "$root" "$@"' _ "$ROOT" "$HERE" \
    env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
    LANG=C.UTF-8 CI="${CI:-}" CMAKE_ARGS="${CMAKE_ARGS:-}" PIP_CERT="$cert" SSL_CERT_FILE="$cert" \
    ${TRIPLET:+CC=$TRIPLET-gcc CXX=$TRIPLET-g++} \
    REQUESTS_CA_BUNDLE="$cert" PIP_DISABLE_PIP_VERSION_CHECK=1 PIP_ROOT_USER_ACTION=ignore \
    PIP_DEFAULT_TIMEOUT=180 bash -c "cd $(printf '%q' "$HERE") && exec $quoted"
}

case "${2:-}" in
  make) make_root ;;
  run) shift 2; make_root; run_in_root "$@" ;;
  *) echo "usage: bash .ci/debroot.sh NAME make | NAME run CMD [ARG...]" >&2; exit 2 ;;
esac
