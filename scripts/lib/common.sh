# SPDX-License-Identifier: GPL-3.0-or-later
# Shared helpers of the set-up scripts: installing missing Debian packages and
# configuring and building the tree. Sourced, not run.

KAVENTO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
KAVENTO_BUILD="${KAVENTO_BUILD:-$KAVENTO_ROOT/build}"

# What building the program needs (lrelease of qt6-l10n-tools builds the translations).
KAVENTO_BUILD_PACKAGES=(cmake g++ make pkg-config qt6-base-dev qt6-l10n-tools libgl-dev libxcb1-dev
                        fonts-noto-cjk libzip-dev)
# What running it on a desktop needs on top (the URL bridge hands addresses to xdg-open; Qt's own
# buttons and dialogs speak the program's language through Qt's translations).
KAVENTO_RUN_PACKAGES=(xdg-utils qt6-translations-l10n)
# What the tests and benchmarks need on top (the installation test validates the desktop entry
# and the metainfo).
KAVENTO_TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev clang-format python3 xvfb xauth
                       desktop-file-utils appstream)
# What making and checking the Debian package needs on top (scripts/package).
KAVENTO_PACKAGE_PACKAGES=(dpkg-dev file lintian)
# What fuzzing needs on top of building (scripts/fuzz): clang and its libFuzzer runtime.
KAVENTO_FUZZ_PACKAGES=(clang libclang-rt-dev)

log() { printf '\033[1m==> %s\033[0m\n' "$*" >&2; }
die() { printf 'error: %s\n' "$*" >&2; exit 1; }

# Runs a command as root: directly when we are root, else through sudo.
as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    elif command -v sudo >/dev/null 2>&1; then
        sudo "$@"
    else
        die "installing packages needs root; run as root or install sudo"
    fi
}

# Installs the named Debian packages that are not installed yet; does nothing
# (and needs no root) when all are present.
ensure_packages() {
    local missing=() pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${db:Status-Abbrev}' "$pkg" 2>/dev/null | grep -q '^ii'; then
            missing+=("$pkg")
        fi
    done
    [ "${#missing[@]}" -eq 0 ] && return 0
    log "installing ${missing[*]}"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Configures (once) and builds the tree in $KAVENTO_BUILD.
build_tree() {
    local jobs
    jobs="$(nproc 2>/dev/null || echo 2)"
    if [ ! -f "$KAVENTO_BUILD/CMakeCache.txt" ]; then
        log "configuring in $KAVENTO_BUILD"
        cmake -S "$KAVENTO_ROOT" -B "$KAVENTO_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
    elif [ "$#" -gt 0 ]; then
        # The caller's settings win over those of an earlier configure (scripts/run makes the
        # folder without the tests).
        cmake -S "$KAVENTO_ROOT" -B "$KAVENTO_BUILD" "$@" >/dev/null
    fi
    log "building"
    cmake --build "$KAVENTO_BUILD" -j "$jobs"
}
