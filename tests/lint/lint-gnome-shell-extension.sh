#!/usr/bin/env bash
# Checks Ondrala's GNOME Shell extension in both its variants: the source for
# GNOME Shell 43 and 44 (a script with legacy imports) and the ES module
# variant the build makes for 45 and later. First Node.js's syntax check,
# which needs nothing from the network, then ESLint with the rules of
# eslint.config.mjs.
#
# Usage: lint-gnome-shell-extension.sh LEGACY_JS MODULES_JS WORK_DIR
#
# ESLint comes from the npm registry at the versions of package-lock.json,
# installed with npm ci once per lockfile into $ONDRALA_CI_CACHE (default
# /var/cache/ondrala-ci, or ~/.cache/ondrala-ci when that is not writable) as
# eslint-HASH/, so a machine that has linted once never downloads it again.
# When it cannot be installed, the check fails and says so.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

if (($# != 3)); then
    echo "usage: $0 LEGACY_JS MODULES_JS WORK_DIR" >&2
    exit 64
fi
legacy=$1 modules=$2 work=$3
for file in "$legacy" "$modules"; do
    if [[ ! -f $file ]]; then
        echo "lint: $file does not exist" >&2
        exit 1
    fi
done
for tool in node npm; do
    if ! command -v "$tool" >/dev/null; then
        echo "lint: $tool is missing (scripts/deps.sh --tests installs Node.js and npm)" >&2
        exit 1
    fi
done

# The variants side by side, as eslint.config.mjs expects them. Each
# folder's package.json tells Node.js how to read its extension.js: a script
# (module syntax there is a fault, not a hint) or a module.
rm -rf "$work"
mkdir -p "$work/legacy" "$work/modules"
cp "$legacy" "$work/legacy/extension.js"
cp "$modules" "$work/modules/extension.js"
echo '{ "type": "commonjs" }' >"$work/legacy/package.json"
echo '{ "type": "module" }' >"$work/modules/package.json"
echo "lint: legacy/ is $legacy"
echo "lint: modules/ is $modules"

failed=0
for variant in legacy modules; do
    if ! node --check "$work/$variant/extension.js"; then
        echo "lint: the $variant variant is not valid JavaScript" >&2
        failed=1
    fi
done

cache=${ONDRALA_CI_CACHE:-/var/cache/ondrala-ci}
if ! mkdir -p "$cache" 2>/dev/null || [[ ! -w $cache ]]; then
    cache=${XDG_CACHE_HOME:-$HOME/.cache}/ondrala-ci
    mkdir -p "$cache"
fi
key=$(cat "$here/package.json" "$here/package-lock.json" | sha256sum | cut -c1-16)
eslint_dir=$cache/eslint-$key
# One installer at a time: two worktrees may lint at once.
exec 9>"$cache/eslint.lock"
flock 9
if [[ ! -x $eslint_dir/node_modules/.bin/eslint ]]; then
    echo "lint: installing ESLint into $eslint_dir"
    fresh=$eslint_dir.new
    rm -rf "$fresh"
    mkdir -p "$fresh"
    cp "$here/package.json" "$here/package-lock.json" "$fresh/"
    # No install scripts: nothing of the packages runs but ESLint itself.
    if ! (cd "$fresh" && npm ci --ignore-scripts --no-audit --no-fund --cache "$cache/npm" >npm.log 2>&1); then
        tail -20 "$fresh/npm.log" >&2
        echo "lint: could not install ESLint from the npm registry ($(npm config get registry)):" \
            "is the network to it down? The extension is not linted." >&2
        exit 1
    fi
    mv "$fresh" "$eslint_dir"
fi
flock -u 9

cp "$here/eslint.config.mjs" "$work/"
ln -s "$eslint_dir/node_modules" "$work/node_modules"
if ! (cd "$work" && node_modules/.bin/eslint --max-warnings 0 legacy modules); then
    echo "lint: ESLint found faults in the extension (the paths above are the copies in $work)" >&2
    failed=1
fi
exit "$failed"
