#!/usr/bin/env bash
# Neovim's own LSP client drives logicalline-lsp as installed for PYTHON: the recipe of
# docs/lsp.md as a user's init.lua, then EDITS random edits in each position encoding, each
# outline compared with a fresh read and with ast (tools/nvim_lsp_check.py). Installs Debian's
# neovim when it is missing. Run as root.
# Usage: bash .ci/nvim.sh PYTHON [EDITS]   (default 2000 edits per encoding)
set -euo pipefail
cd "$(dirname "$0")/.."
python="$1"
edits="${2:-2000}"

if ! command -v nvim >/dev/null 2>&1; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y -q neovim >/dev/null 2>&1 ||
    { apt-get update -q >/dev/null && apt-get install -y -q neovim >/dev/null; }
fi
echo "=== $(nvim --version | head -n 1), logicalline-lsp on $("$python" --version)"
"$python" tools/nvim_lsp_check.py --edits "$edits"
