#!/usr/bin/env bash
# Python 3.14 and 3.15 for a machine that has neither: Debian's unstable suite packages both,
# but they need a newer C library than the machine's, so they run in a Debian unstable root
# made here once and kept for later runs (.ci/debroot.sh's root "sid"). Run as root.
#
#   bash .ci/sidroot.sh make           # makes the root, unless the one kept is up to date
#   bash .ci/sidroot.sh run CMD ARG..  # runs CMD in the root, from this directory
#
# SIDROOT names the root's directory (default /var/cache/logicalline/sidroot).
set -euo pipefail
ROOT_DIR="${SIDROOT:-/var/cache/logicalline/sidroot}" exec bash "$(dirname "$0")/debroot.sh" sid "$@"
