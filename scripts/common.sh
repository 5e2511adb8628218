# Shared by the scripts: install what is missing, then configure and build.
set -euo pipefail

TOP=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
PACKAGES=(cmake make g++ pkg-config qt6-base-dev qt6-svg-dev libssl-dev
          curl python3 clang clang-format libclang-rt-14-dev desktop-file-utils appstream dpkg-dev
          libxcb1-dev libsdl2-dev libxcb-xtest0-dev lintian xvfb
          qtkeychain-qt6-dev libsecret-1-0 gnome-keyring dbus-daemon dbus-bin dbus-x11
          libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev libgstrtspserver-1.0-dev
          gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-ugly
          libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
          qt6-websockets-dev python3-websockets
          nodejs obs-studio iproute2)
# The TSL test's sender comes from the npm registry; NodeSource's nodejs
# carries npm, Debian's has it in a package of its own.
command -v npm >/dev/null || PACKAGES+=(npm)

ensure_packages() {
    local missing=()
    for p in "${PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        local sudo=""
        [ "$(id -u)" -eq 0 ] || sudo=sudo
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

# configure DIR [extra cmake arguments...]
configure() {
    local dir=$1
    shift
    cmake -S "$TOP" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}

# build DIR [extra cmake arguments...]: configures and builds everything
build() {
    configure "$@"
    cmake --build "$1" --parallel "$(nproc)"
}
