#!/usr/bin/env bash
# Builds the finished panel page and runs every page test against it in
# Debian's Chromium. Exits non-zero when the build or any test fails.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
cd "$here"

if [ ! -d node_modules/playwright-core ]; then
  npm ci --no-audit --no-fund
fi

mkdir -p out
node "$root/panel/build.mjs" "$here/out/index.html"
export HLR_PAGE_BUILT=1

# One file at a time: each drives its own browser and the machine is shared.
exec node --test --test-concurrency=1 "$here"/*.test.mjs
