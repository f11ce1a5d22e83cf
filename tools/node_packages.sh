#!/usr/bin/env bash
# node_packages.sh - the tests' Node.js packages (playwright-core, for the
# browser tests), as tests/browser/package-lock.json pins them, into
# build/node with "npm ci"; skipped when build/node holds that very lock file
# already. Only the browser tests need them: tools/test.sh goes on without
# them (those tests then report themselves skipped), and nothing else runs
# this. Prints one line; npm's output goes to build/node-packages.log, and a
# failure shows its end. Non-zero when npm failed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
node_dir=$root/build/node
lock=$root/tests/browser/package-lock.json
log=$root/build/node-packages.log

if [ -f "$node_dir/node_modules/.package-lock.json" ] && cmp -s "$lock" "$node_dir/package-lock.json"; then
    exit 0
fi
if ! command -v npm >/dev/null; then
    echo "node_packages.sh: npm is missing (tools/setup.sh installs it)" >&2
    exit 1
fi
echo "node_packages.sh: installing the tests' Node.js packages (playwright-core, about 14 MB on disk) into" \
     "$node_dir (npm's output goes to $log)"
mkdir -p "$node_dir"
cp "$root/tests/browser/package.json" "$lock" "$node_dir/"
if ! npm ci --prefix "$node_dir" --no-audit --no-fund >"$log" 2>&1; then
    echo "node_packages.sh: npm ci failed; its last lines:" >&2
    tail -n 20 "$log" >&2
    exit 1
fi
