#!/usr/bin/env bash
# Copies the built hollowmere-render into ~/.local/bin and its manual page into ~/.local/share/man.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
program="$root/build/cli/hollowmere-render"
[[ -x "$program" ]] || { echo "install-cli: $program not built" >&2; exit 1; }
mkdir -p "$HOME/.local/bin" "$HOME/.local/share/man/man1"
install -m 755 "$program" "$HOME/.local/bin/hollowmere-render"
install -m 644 "$root/cli/hollowmere-render.1" "$HOME/.local/share/man/man1/hollowmere-render.1"
echo "install-cli: installed $HOME/.local/bin/hollowmere-render" >&2
case ":$PATH:" in *":$HOME/.local/bin:"*) ;; *) echo "install-cli: add $HOME/.local/bin to PATH to run it by name" >&2 ;; esac
