#!/bin/bash
# Installs the drive tools Corvella Delivery formats and mounts ext2/ext3 drives with, saying what
# it does line by line (the setup sheet shows the output as it comes). It lies beside the
# application, which runs it with /bin/bash.
#
#   Linux (Debian family): e2fsprogs and fuse2fs with apt-get, directly when run as root, else
#   through pkexec. FUSE is the kernel's: it is checked, not installed.
#   macOS: e2fsprogs with Homebrew, and fuse-ext2 built from source into /usr/local/bin.
#   macFUSE must be installed (and approved) first.
#
# Exits 0 when every tool is installed at the end; otherwise non-zero, its last line saying why.
# CORVELLA_TOOLS_ROOT, when set, is put before every place a tool is looked for or built into
# (tests).
set -uo pipefail

root=${CORVELLA_TOOLS_ROOT:-}
fuse_ext2_source=https://github.com/alperakcan/fuse-ext2.git

say() {
    printf '%s\n' "$*"
}

fail() {
    say "✗ $*"
    exit 1
}

# Prints the first of the given places that exists (below the root) and succeeds, or fails.
first_existing() {
    local place
    for place in "$@"; do
        if [[ -e "$root$place" ]]; then
            printf '%s\n' "$place"
            return 0
        fi
    done
    return 1
}

# Passes its input on line by line. Once nobody reads the output any more (the application
# quit), it goes on reading, so the command writing to it is never cut off half-way through an
# install.
relay() {
    trap '' PIPE
    local line
    while IFS= read -r line || [[ -n "$line" ]]; do
        printf '%s\n' "$line" 2>/dev/null
    done
}

# Says whether a tool is installed: "✓ name: place", or "• name: missing".
report() {
    local name=$1 place=$2
    if [[ -n "$place" ]]; then
        say "✓ $name: $place"
    else
        say "• $name: missing"
    fi
}

linux_tools() {
    mkfs_ext2=$(first_existing /usr/sbin/mkfs.ext2 /sbin/mkfs.ext2)
    fuse=$(first_existing /dev/fuse)
    fuse2fs=$(first_existing /usr/bin/fuse2fs /usr/sbin/fuse2fs)
}

linux_report() {
    report e2fsprogs "$mkfs_ext2"
    report FUSE "$fuse"
    report fuse2fs "$fuse2fs"
}

linux_install() {
    say "Checking the drive tools…"
    linux_tools
    linux_report

    local packages=()
    [[ -z "$mkfs_ext2" ]] && packages+=(e2fsprogs)
    [[ -z "$fuse2fs" ]] && packages+=(fuse2fs)

    if ((${#packages[@]} > 0)); then
        command -v apt-get >/dev/null 2>&1 ||
            fail "apt-get was not found: this installer knows Debian-family systems only." \
                "Install ${packages[*]} with your system's package manager."

        local as_root=()
        if [[ $(id -u) -ne 0 ]]; then
            command -v pkexec >/dev/null 2>&1 ||
                fail "Installing needs administrator rights, and pkexec was not found." \
                    "In a terminal, run: sudo apt-get install ${packages[*]}"
            as_root=(pkexec)
            say "Asking for administrator rights…"
        fi

        say "Installing ${packages[*]} with apt-get…"
        # The package names are arguments of the root shell, never part of its command text.
        # shellcheck disable=SC2016 # expanded by that shell
        "${as_root[@]}" /usr/bin/env DEBIAN_FRONTEND=noninteractive /bin/sh -c '
            apt-get -q update ||
                echo "⚠ apt-get update failed; installing from the package lists already here."
            exec apt-get -q -y -o Dpkg::Use-Pty=0 install "$@"' sh "${packages[@]}" 2>&1 | relay
        local status=${PIPESTATUS[0]}
        if ((status != 0)); then
            if ((${#as_root[@]} > 0)) && ((status == 126 || status == 127)); then
                fail "Administrator rights were not given (pkexec exited with $status)." \
                    "In a terminal, run: sudo apt-get install ${packages[*]}"
            fi
            fail "apt-get could not install ${packages[*]} (exit status $status); see its" \
                "messages above."
        fi
        say "Checking the drive tools again…"
        linux_tools
        linux_report
    fi

    [[ -n "$mkfs_ext2" ]] || fail "e2fsprogs is still missing: no mkfs.ext2 in /usr/sbin or /sbin."
    [[ -n "$fuse2fs" ]] || fail "fuse2fs is still missing: no fuse2fs in /usr/bin or /usr/sbin."
    [[ -n "$fuse" ]] ||
        fail "FUSE is missing: /dev/fuse does not exist. Load the kernel's FUSE module" \
            "(sudo modprobe fuse); in a container or virtual machine, give it access to /dev/fuse."
    if ((${#packages[@]} > 0)); then
        say "✓ All drive tools are installed."
    else
        say "✓ All drive tools are installed; nothing to do."
    fi
}

macos_tools() {
    mkfs_ext2=$(first_existing /opt/homebrew/opt/e2fsprogs/sbin/mkfs.ext2 \
        /usr/local/opt/e2fsprogs/sbin/mkfs.ext2)
    macfuse=$(first_existing /Library/Filesystems/macfuse.fs)
    fuse_ext2=$(first_existing /usr/local/bin/fuse-ext2)
}

macos_report() {
    report e2fsprogs "$mkfs_ext2"
    report macFUSE "$macfuse"
    report fuse-ext2 "$fuse_ext2"
}

# Builds fuse-ext2 from its source against Homebrew's e2fsprogs and macFUSE, and installs it
# into /usr/local/bin (with administrator rights when that folder is not the user's).
macos_build_fuse_ext2() {
    local brew=$1 prefix e2fsprogs_prefix work bin=$root/usr/local/bin
    say "Installing the tools that build fuse-ext2 with Homebrew…"
    "$brew" install autoconf automake libtool pkg-config 2>&1 | relay || fail "Homebrew could not install" \
        "autoconf, automake, libtool and pkg-config; see its messages above."
    if ! prefix=$("$brew" --prefix) || ! e2fsprogs_prefix=$("$brew" --prefix e2fsprogs); then
        fail "Homebrew did not say where it keeps e2fsprogs."
    fi
    export PATH="$prefix/bin:$PATH"
    export PKG_CONFIG_PATH="$e2fsprogs_prefix/lib/pkgconfig:$prefix/lib/pkgconfig:/usr/local/lib/pkgconfig"
    export CPPFLAGS="-I$e2fsprogs_prefix/include -I$prefix/include -I/usr/local/include"
    export CFLAGS="$CPPFLAGS -DFUSE_USE_VERSION=29 -D_FILE_OFFSET_BITS=64 -Wno-int-conversion -Wno-implicit-function-declaration -Wno-incompatible-pointer-types"
    export LDFLAGS="-L$e2fsprogs_prefix/lib -L$prefix/lib -L/usr/local/lib -F/Library/Filesystems/macfuse.fs/Contents/Resources"

    work=$(mktemp -d "${TMPDIR:-/tmp}/corvella-fuse-ext2.XXXXXX") ||
        fail "Could not make a folder to build fuse-ext2 in."
    # shellcheck disable=SC2064 # the folder is known now
    trap "rm -rf '$work'" EXIT
    say "Downloading fuse-ext2 from $fuse_ext2_source…"
    git clone --depth 1 "$fuse_ext2_source" "$work/fuse-ext2" 2>&1 | relay ||
        fail "Could not download fuse-ext2's source; see git's messages above."
    say "Building fuse-ext2…"
    (cd "$work/fuse-ext2" && ./autogen.sh && ./configure --prefix=/usr/local &&
        make -j"$(sysctl -n hw.logicalcpu)" fuse-ext2 fuse-ext2.probe) 2>&1 | relay ||
        fail "Building fuse-ext2 failed; see the messages above."

    say "Installing fuse-ext2 into /usr/local/bin…"
    if [[ -d "$bin" && -w "$bin" ]]; then
        install -m 755 "$work/fuse-ext2/fuse-ext2" "$work/fuse-ext2/fuse-ext2.probe" "$bin/" ||
            fail "Could not copy fuse-ext2 into /usr/local/bin."
    else
        # The administrator shell gets the two paths through AppleScript's own quoting.
        osascript -e 'on run argv' \
            -e 'do shell script "/bin/mkdir -p /usr/local/bin && /usr/bin/install -m 755 " & quoted form of (item 1 of argv) & " " & quoted form of (item 2 of argv) & " /usr/local/bin/" with administrator privileges' \
            -e 'end run' "$work/fuse-ext2/fuse-ext2" "$work/fuse-ext2/fuse-ext2.probe" ||
            fail "fuse-ext2 was built but not installed: administrator rights were not given."
    fi
}

macos_install() {
    say "Checking the drive tools…"
    macos_tools
    macos_report

    [[ -n "$macfuse" ]] || fail "macFUSE is not installed. Install it first (see Open Terminal" \
        "Instructions), approve it in System Settings → Privacy & Security, and restart."
    if [[ -n "$mkfs_ext2" && -n "$fuse_ext2" ]]; then
        say "✓ All drive tools are installed; nothing to do."
        return
    fi

    local brew
    brew=$(first_existing /opt/homebrew/bin/brew /usr/local/bin/brew) ||
        fail "Homebrew was not found in /opt/homebrew or /usr/local. Install it from" \
            "https://brew.sh, then choose Re-check."
    brew=$root$brew

    if [[ -z "$mkfs_ext2" ]]; then
        say "Installing e2fsprogs with Homebrew…"
        "$brew" install e2fsprogs 2>&1 | relay || fail "Homebrew could not install e2fsprogs; see its" \
            "messages above."
    fi
    [[ -n "$fuse_ext2" ]] || macos_build_fuse_ext2 "$brew"

    say "Checking the drive tools again…"
    macos_tools
    macos_report
    [[ -n "$mkfs_ext2" ]] || fail "e2fsprogs is still missing: no mkfs.ext2 in Homebrew's folders."
    [[ -n "$fuse_ext2" ]] || fail "fuse-ext2 is still missing: no /usr/local/bin/fuse-ext2."
    say "✓ All drive tools are installed."
}

case "$(uname -s)" in
Linux) linux_install ;;
Darwin) macos_install ;;
*) fail "This installer knows Linux and macOS only, not $(uname -s)." ;;
esac
