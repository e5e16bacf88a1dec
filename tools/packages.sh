# Debian packages by role; sourced by tools/test (and tools/run once there is a program to run).
BUILD_PACKAGES="cmake ninja-build g++ ccache pkg-config qt6-base-dev libqt6dbus6 zlib1g-dev"
TEST_PACKAGES="googletest libgtest-dev libgmock-dev"

# Installs, with apt-get, those of the given packages that are missing.
install_missing_packages() {
  local missing=()
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
