#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need; only what is missing.
#   scripts/install-deps.sh [--tests]
# --tests adds what only the tests use: a print server (cups) with the cups-pdf back end, which
# the printing tests start privately for themselves (scripts/test.sh asks for them).
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    libsqlite3-dev libssl-dev libpugixml-dev nlohmann-json3-dev libfmt-dev
    googletest libgtest-dev libgmock-dev libbenchmark-dev libicu-dev
    qt6-base-dev qt6-declarative-dev qt6-declarative-dev-tools
    qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
    qml6-module-qtquick-dialogs qml6-module-qtquick-templates qml6-module-qtquick-window
    qml6-module-qtqml qml6-module-qtqml-models
    qml6-module-qtqml-workerscript qml6-module-qt-labs-folderlistmodel
    xvfb xauth fonts-material-design-icons-iconfont fonts-dejavu-core
    e2fsprogs fuse2fs exfatprogs exfat-fuse fdisk util-linux pkexec btrfs-progs bindfs
    libqt6printsupport6 libcups2-dev poppler-utils shellcheck
)
if [[ "${1:-}" == --tests ]]; then
    packages+=(cups printer-driver-cups-pdf)
fi
if [[ "${CORVELLA_FUZZ:-}" == 1 ]]; then
    packages+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
[[ $(id -u) -ne 0 ]] && sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}"
