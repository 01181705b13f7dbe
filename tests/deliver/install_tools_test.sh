#!/bin/bash
# Runs the drive-tool installer on this machine, where it must find every tool and install
# nothing, and on temporary roots with stand-ins for apt-get and pkexec, so that no case can
# install anything for real. Usage: install_tools_test.sh PATH/TO/install_tools.sh
set -uo pipefail
# Stand-ins are written into fresh folders only; never over an existing file.
set -o noclobber

script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
failures=0

# A folder for PATH holding only what the installer calls from outside, plus the stand-ins
# named after it ("apt-get:installs", "apt-get:holds", "apt-get:fails", "pkexec:runs",
# "pkexec:refuses").
# The stand-ins are written first; the real tools are linked in afterwards for the names still
# free, so nothing is ever written, or made executable, through a link to a real tool.
make_bin() {
    local bin stand_in tool
    bin=$(mktemp -d "$work/bin.XXXX")
    chmod 755 "$bin"
    for stand_in in "$@"; do
        case $stand_in in
        apt-get:installs)
            cat >"$bin/apt-get" <<'SH'
#!/bin/sh
echo "apt-get $*" >>"$CORVELLA_TOOLS_ROOT/../apt-get.log"
case " $* " in
*" install "*)
    /bin/mkdir -p "$CORVELLA_TOOLS_ROOT/usr/sbin" "$CORVELLA_TOOLS_ROOT/usr/bin"
    : >"$CORVELLA_TOOLS_ROOT/usr/sbin/mkfs.ext2"
    : >"$CORVELLA_TOOLS_ROOT/usr/bin/fuse2fs"
    echo "Setting up e2fsprogs ..." ;;
esac
SH
            ;;
        apt-get:holds)
            cat >"$bin/apt-get" <<'SH'
#!/bin/sh
case " $* " in
*" install "*)
    echo "apt-get started"
    while [ ! -e "$CORVELLA_TOOLS_ROOT/../go" ]; do sleep 0.05; done
    i=0
    while [ $i -lt 100 ]; do echo "Unpacking $i ..."; i=$((i + 1)); done
    : >"$CORVELLA_TOOLS_ROOT/../apt-get.finished" ;;
esac
SH
            ;;
        macos)
            # A Mac: uname says Darwin; git, make and sysctl stand in for the fuse-ext2 build.
            printf '#!/bin/sh\necho Darwin\n' >"$bin/uname"
            printf '#!/bin/sh\necho 8\n' >"$bin/sysctl"
            cat >"$bin/git" <<'SH'
#!/bin/sh
for last; do :; done
echo "git $*" >>"$CORVELLA_TOOLS_ROOT/../git.log"
/bin/mkdir -p "$last"
printf '#!/bin/sh\nexit 0\n' >"$last/autogen.sh"
printf '#!/bin/sh\necho "checking for fuse... yes"\n' >"$last/configure"
/bin/chmod 755 "$last/autogen.sh" "$last/configure"
SH
            printf '#!/bin/sh\necho "make $*"\n: >fuse-ext2\n: >fuse-ext2.probe\n' >"$bin/make"
            ;;
        apt-get:fails) printf '#!/bin/sh\necho "E: Unable to locate package fuse2fs"\nexit 100\n' >"$bin/apt-get" ;;
        pkexec:runs) printf '#!/bin/sh\nexec "$@"\n' >"$bin/pkexec" ;;
        pkexec:refuses) printf '#!/bin/sh\necho "Error executing command as another user: Not authorized"\nexit 126\n' >"$bin/pkexec" ;;
        esac
    done
    find "$bin" -type f -exec chmod 755 {} +
    for tool in uname id mktemp rm install; do
        [[ -e "$bin/$tool" ]] || ln -s "$(command -v "$tool")" "$bin/$tool"
    done
    printf '%s\n' "$bin"
}

# A root with FUSE and nothing else (or with nothing at all when given "no-fuse").
make_root() {
    local root
    root=$(mktemp -d "$work/case.XXXX")/root
    mkdir -p "$root/dev"
    [[ "${1:-}" == no-fuse ]] || : >"$root/dev/fuse"
    chmod -R a+rwX "$(dirname "$root")"
    printf '%s\n' "$root"
}

# Runs the installer as an ordinary user (as "nobody" when this runs as root).
as_user=()
if [[ $(id -u) -eq 0 ]]; then
    if command -v setpriv >/dev/null 2>&1; then
        as_user=("$(command -v setpriv)" --reuid=nobody --regid=nogroup --clear-groups --)
    else
        as_user=(skip)
    fi
fi

# check NAME EXPECTED_STATUS EXPECTED_LAST_LINE USER(root|user) ROOT BIN
check() {
    local name=$1 expected_status=$2 expected_line=$3 user=$4 root=$5 bin=$6 run=() out status
    if [[ $user == user ]]; then
        if [[ "${as_user[*]-}" == skip ]]; then
            echo "SKIPPED $name: setpriv is needed to run as an ordinary user"
            return
        fi
        run=("${as_user[@]}")
    elif [[ $(id -u) -ne 0 ]]; then
        echo "SKIPPED $name: needs root"
        return
    fi
    out=$(CORVELLA_TOOLS_ROOT=$root PATH=$bin "${run[@]}" /bin/bash "$script" 2>&1)
    status=$?
    if [[ $status -ne $expected_status || "${out##*$'\n'}" != "$expected_line" ]]; then
        echo "FAILED $name: exit $status (expected $expected_status), output:"
        printf '%s\n' "$out" | sed 's/^/    /'
        echo "    expected last line: $expected_line"
        failures=$((failures + 1))
    else
        echo "ok $name"
    fi
}

# This machine: everything is there, so nothing is installed (and nothing could be: no apt-get,
# no pkexec on the way).
if [[ -e /dev/fuse ]]; then
    out=$(PATH=$(make_bin) /bin/bash "$script" 2>&1)
    status=$?
    if [[ $status -ne 0 || "${out##*$'\n'}" != "✓ All drive tools are installed; nothing to do." ]]; then
        echo "FAILED this machine: exit $status, output:"
        printf '%s\n' "$out" | sed 's/^/    /'
        failures=$((failures + 1))
    else
        echo "ok this machine"
        printf '%s\n' "$out" | sed 's/^/    /'
    fi
else
    echo "SKIPPED this machine: it has no /dev/fuse, which no package can provide"
fi

install_as=root
[[ $(id -u) -ne 0 ]] && install_as=user

root=$(make_root)
check "installs the missing packages" 0 "✓ All drive tools are installed." \
    "$install_as" "$root" "$(make_bin apt-get:installs pkexec:runs)"
if [[ -f "$root/../apt-get.log" ]] &&
    ! grep -qx "apt-get -q -y -o Dpkg::Use-Pty=0 install e2fsprogs fuse2fs" "$root/../apt-get.log"; then
    echo "FAILED installs the missing packages: apt-get was called as:"
    sed 's/^/    /' "$root/../apt-get.log"
    failures=$((failures + 1))
fi

check "apt-get fails" 1 \
    "✗ apt-get could not install e2fsprogs fuse2fs (exit status 100); see its messages above." \
    "$install_as" "$(make_root)" "$(make_bin apt-get:fails pkexec:runs)"
check "no apt-get" 1 "✗ apt-get was not found: this installer knows Debian-family systems only. Install e2fsprogs fuse2fs with your system's package manager." \
    "$install_as" "$(make_root)" "$(make_bin)"
check "FUSE missing" 1 "✗ FUSE is missing: /dev/fuse does not exist. Load the kernel's FUSE module (sudo modprobe fuse); in a container or virtual machine, give it access to /dev/fuse." \
    "$install_as" "$(make_root no-fuse)" "$(make_bin apt-get:installs pkexec:runs)"
check "an ordinary user through pkexec" 0 "✓ All drive tools are installed." \
    user "$(make_root)" "$(make_bin apt-get:installs pkexec:runs)"
check "pkexec refused" 1 "✗ Administrator rights were not given (pkexec exited with 126). In a terminal, run: sudo apt-get install e2fsprogs fuse2fs" \
    user "$(make_root)" "$(make_bin apt-get:installs pkexec:refuses)"
check "no pkexec" 1 "✗ Installing needs administrator rights, and pkexec was not found. In a terminal, run: sudo apt-get install e2fsprogs fuse2fs" \
    user "$(make_root)" "$(make_bin apt-get:installs)"

# The reader goes away (the application quits) while apt-get runs: apt-get still runs to its end
# instead of dying on its next line of output.
root=$(make_root)
exec {output}< <(CORVELLA_TOOLS_ROOT=$root PATH=$(make_bin apt-get:holds pkexec:runs) \
    /bin/bash "$script" 2>&1)
while IFS= read -r -t 10 line <&"$output" && [[ $line != "apt-get started" ]]; do :; done
exec {output}<&-
: >"$root/../go"
for _ in $(seq 200); do
    [[ -e "$root/../apt-get.finished" ]] && break
    sleep 0.05
done
if [[ -e "$root/../apt-get.finished" ]]; then
    echo "ok apt-get finishes when nobody reads the output any more"
else
    echo "FAILED apt-get finishes when nobody reads the output any more: it was cut off"
    failures=$((failures + 1))
fi

# A Mac with macFUSE: Homebrew installs e2fsprogs, fuse-ext2 is built and put in /usr/local/bin.
root=$(mktemp -d "$work/case.XXXX")/root
mkdir -p "$root/Library/Filesystems/macfuse.fs" "$root/usr/local/bin" "$root/opt/homebrew/bin"
cat >"$root/opt/homebrew/bin/brew" <<'SH'
#!/bin/sh
prefix=$CORVELLA_TOOLS_ROOT/opt/homebrew
case $1 in
install)
    echo "==> Installing $*"
    case " $* " in *" e2fsprogs "*)
        /bin/mkdir -p "$prefix/opt/e2fsprogs/sbin" && : >"$prefix/opt/e2fsprogs/sbin/mkfs.ext2" ;;
    esac ;;
--prefix) echo "$prefix${2:+/opt/$2}" ;;
esac
SH
chmod 755 "$root/opt/homebrew/bin/brew"
if [[ $(id -u) -eq 0 ]]; then
    check "macOS: installs e2fsprogs and builds fuse-ext2" 0 "✓ All drive tools are installed." \
        root "$root" "$(make_bin macos)"
    if [[ ! -x "$root/usr/local/bin/fuse-ext2" || ! -x "$root/usr/local/bin/fuse-ext2.probe" ]] ||
        ! grep -qx "git clone --depth 1 https://github.com/alperakcan/fuse-ext2.git .*" \
            "$root/../git.log"; then
        echo "FAILED macOS: fuse-ext2 was not cloned and installed as expected"
        failures=$((failures + 1))
    fi
    rm -r "$root/Library/Filesystems/macfuse.fs"
fi
check "macOS: macFUSE missing" 1 "✗ macFUSE is not installed. Install it first (see Open Terminal Instructions), approve it in System Settings → Privacy & Security, and restart." \
    "$install_as" "$root" "$(make_bin macos)"

if ((failures > 0)); then
    echo "$failures case(s) failed"
    exit 1
fi
