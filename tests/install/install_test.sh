#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a temporary prefix the way a package is made (staged with DESTDIR,
# then put in place), and checks the installed tree as a new user of the machine would meet it:
# no registry of their own, no set-up step.
#
#   install_test.sh BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail
build="$1"
source_dir="$2"
version="$3"

fail() { printf 'FAIL: %s\n' "$*" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/kavento-install-test.XXXXXX")"
window_pid=""
cleanup() {
    if [ -n "$window_pid" ]; then kill "$window_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

prefix="$work/root"
stage="$work/stage"
DESTDIR="$stage" cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log" >&2; fail "cmake --install failed"; }
# What a package manager does: the staged files go to the prefix they were made for.
mkdir -p "$(dirname "$prefix")"
mv "$stage$prefix" "$prefix"

bin="$prefix/bin"
private="$(dirname "$(find "$prefix" -name Wimbrel.ocx)")"
machine_file="$prefix/share/kavento/registry"
[ -x "$bin/kavento" ] && [ -x "$bin/busq" ] || fail "kavento and busq are not in bin/"
[ ! -e "$bin/bus" ] && [ ! -e "$bin/regsvr" ] || fail "bin/ holds a program of a generic name"
for file in regsvr kavento-url-bridge libkavento_registry.so; do
    [ -e "$private/$file" ] || fail "$file is not in the private folder $private"
done
[ -f "$machine_file" ] || fail "no machine registry file at $machine_file"
[ ! -e "$machine_file.lock" ] || fail "the machine registry's lock file was installed"
[ "$(stat -c %a "$machine_file")" = 644 ] || fail "the machine registry is not mode 644"
grep -qF "$private/Wimbrel.ocx" "$machine_file" || fail "the machine registry does not name the installed control library"
grep -qF "$private/kavento-url-bridge" "$machine_file" || fail "the machine registry does not name the installed bridge"

# No installed file holds the path of the build, of the sources, or of the staging folder.
for path in "$build" "$source_dir" "$stage"; do
    if found="$(grep -rlF -- "$path" "$prefix")"; then
        fail "installed files name $path: $found"
    fi
done

# A fresh user: an empty home, no registry of their own, no display.
export HOME="$work/home"
mkdir -p "$HOME"
unset XDG_DATA_HOME XDG_CONFIG_HOME KAVENTO_REGISTRY KAVENTO_MACHINE_REGISTRY
headless=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)

# Every program answers --help and --version without a display, and refuses an unknown option.
for program in "$bin/kavento" "$bin/busq" "$private/regsvr" "$private/kavento-url-bridge"; do
    name="$(basename "$program")"
    out="$("${headless[@]}" "$program" --version)" || fail "$name --version failed"
    [ "$out" = "$name $version" ] || fail "$name --version said: $out"
    "${headless[@]}" "$program" --help >"$work/help" 2>&1 || fail "$name --help failed"
    grep -q -- "--version" "$work/help" || fail "$name --help does not mention --version"
    status=0
    "${headless[@]}" "$program" --no-such-option >/dev/null 2>"$work/usage" || status=$?
    [ "$status" = 2 ] || fail "$name --no-such-option exited with $status, not 2"
    grep -q -- "--help" "$work/usage" || fail "$name --no-such-option printed no usage"
done

# busq answers from the installed tree exactly as from the build tree.
"$bin/busq" --tsv transfer 南方大厦 天河城 >"$work/installed.tsv" || fail "installed busq failed"
"$build/bin/busq" --tsv transfer 南方大厦 天河城 >"$work/built.tsv"
[ -s "$work/installed.tsv" ] || fail "installed busq printed nothing"
cmp -s "$work/installed.tsv" "$work/built.tsv" || fail "installed busq answers differently"

# The installed window starts on the offscreen platform, its tab header made by the installed
# control library that the machine registration names.
QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES="kavento.startup.info=true" \
    "$bin/kavento" >"$work/window.out" 2>"$work/window.err" &
window_pid=$!
for _ in $(seq 600); do
    grep -q "the window is open" "$work/window.err" && break
    kill -0 "$window_pid" 2>/dev/null || break
    grep -q "cannot start" "$work/window.err" && break
    sleep 0.1
done
grep -q "the window is open" "$work/window.err" ||
    { cat "$work/window.err" >&2; fail "the installed window did not open"; }
grep -qF "$private/Wimbrel.ocx" "/proc/$window_pid/maps" ||
    fail "the window did not load the installed control library"
kill "$window_pid"
wait "$window_pid" 2>/dev/null || true
window_pid=""
# Nothing was set up for the user: no registry of their own was written.
[ ! -e "$HOME/.local/share/kavento/registry" ] || fail "starting wrote a user registry"

# The desktop entry and the metainfo validate.
desktop-file-validate "$prefix/share/applications/example.kavento_guide.Kavento.desktop" ||
    fail "the desktop entry does not validate"
appstreamcli validate --no-net "$prefix/share/metainfo/example.kavento_guide.Kavento.metainfo.xml" ||
    fail "the metainfo does not validate"
for size in 16x16 24x24 32x32 48x48 64x64 128x128 256x256 scalable; do
    ls "$prefix/share/icons/hicolor/$size/apps/example.kavento_guide.Kavento."* >/dev/null ||
        fail "no $size icon"
done
[ -f "$prefix/share/man/man1/kavento.1.gz" ] && [ -f "$prefix/share/doc/kavento/LICENSE" ] ||
    fail "manual page or licence missing"

# Everything installed is in the manifest, so that it can all be removed again.
manifest="$build/install_manifest.txt"
while IFS= read -r file; do
    [ -e "${file#"$stage"}" ] || fail "the manifest names $file, which was not installed"
done <"$manifest"
grep -qF "share/kavento/registry" "$manifest" || fail "the machine registry is not in the manifest"
echo "installed tree OK"
