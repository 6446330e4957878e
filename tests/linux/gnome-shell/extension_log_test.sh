#!/usr/bin/env bash
# The GNOME Shell extension says in the log, with its uuid, which step of
# enable() failed: exporting its object, or owning its bus name. Both
# variants, each run by gjs on a private session bus with a stand-in for the
# shell's Extension class (the ES module variant imports it from the shell).
# Usage: extension_log_test.sh LEGACY_DIR MODULES_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
legacy=$(realpath "$1") modules=$(realpath "$2")
typelibs=$(dirname "$(ls /usr/lib/*/mutter-*/Meta-*.typelib | head -1)")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
shell_module=resource:///org/gnome/shell/extensions/extension.js
sed "s|$shell_module|./shell-extension-stand-in.js|" "$modules/extension.js" >"$tmp/extension.js"
echo 'export class Extension { constructor(metadata) { this.metadata = metadata; } }' \
    >"$tmp/shell-extension-stand-in.js"

failed=0
expect() { # VARIANT DIR TAKEN LINE
    local out
    out=$(GI_TYPELIB_PATH=$typelibs GIO_USE_VFS=local dbus-run-session -- \
        gjs -m "$here/extension-log-check.js" "$1" "$2" "$3" 2>&1 || true)
    if grep -qF "$4" <<<"$out"; then
        echo "passed: $1, $3 taken: logs '$4'"
    else
        printf 'FAILED: %s, %s taken: no line with %s in:\n%s\n' "$1" "$3" "$4" "$out"
        failed=1
    fi
}
for variant in legacy modules; do
    dir=$legacy
    [[ $variant == modules ]] && dir=$tmp
    expect "$variant" "$dir" name \
        'windows@ondrala.org: does not own org.ondrala.ShellWindows on the session bus'
    expect "$variant" "$dir" path \
        'windows@ondrala.org: could not export /org/ondrala/ShellWindows on the session bus: An object is already exported'
done
exit "$failed"
