# Debian packages by role; sourced by tools/test and tools/run.
# libxcb's headers: the global hot keys grab their keys on X, and the screen saver extension tells the idle time.
# mold links the large test executables. The build composes the standard skin from the Tango icons. The web
# panel shows the portal's pages with Qt's web engine (the build goes without it where the architecture has none).
BUILD_PACKAGES="cmake ninja-build g++ ccache mold pkg-config qt6-base-dev libqt6dbus6 qt6-multimedia-dev zlib1g-dev libtag1-dev
  libarchive-dev libxcb1-dev libxcb-keysyms1-dev libxcb-screensaver0-dev tango-icon-theme qt6-webengine-dev"
# What the program needs to show its windows: Qt's X11 and offscreen platform plug-ins, and Wayland's; Qt's
# translations of its own dialogs and buttons; the media framework's plug-ins play the event sounds.
GUI_PACKAGES="libqt6gui6 qt6-wayland qt6-translations-l10n gstreamer1.0-plugins-base gstreamer1.0-plugins-good"
# What the video-services plug-in runs: yt-dlp finds and fetches the media of video pages, ffmpeg joins and
# converts what it fetched.
VIDEO_PACKAGES="yt-dlp ffmpeg"
# The window tests also start the real program on an X server of their own, find its windows and take
# screenshots of them. ffmpeg joins video and audio parts and makes the media of those tests. OpenSSL's
# library hashes the big downloads' files. The media player that plays unfinished videos is found and its
# version read; a D-Bus daemon of the tests' own stands in for the session bus of the file manager and of
# the desktop portal's hot keys, and, with python3-dbusmock's network manager, for the system bus of the dial-up
# tests. The external downloader's tests run aria2c on torrents that mktorrent makes, announced to an
# opentracker of their own. Node runs the browser extension's script. The C library's locale sources build
# the German locale that the main window's texts are tested under. Openbox stacks, minimises and closes the
# windows of the tests that need a window manager, whose start xprop watches for.
TEST_PACKAGES="locales googletest libgtest-dev libgmock-dev libssl-dev xvfb xdotool imagemagick zip ffmpeg vlc-bin dbus-daemon clamav
  aria2 mktorrent opentracker nodejs python3-dbusmock openbox x11-utils"
# Servers the network tests start on loopback, each with its own configuration on a free port.
PEER_PACKAGES="openssl nginx yt-dlp apache2 squid tinyproxy dante-server microsocks proftpd-core proftpd-mod-crypto
  proftpd-mod-proxy python3-pyftpdlib python3-openssl libcap2 libcrypt1 libpam0g libsodium23 libssl3 libwrap0"
# FTP servers that apt will not install beside proftpd (each claims to be the system's only FTP server): their
# packages are unpacked into UNPACKED_PEERS_DIR/<package>, where the tests look for them; PEER_PACKAGES holds
# their libraries.
UNPACKED_PEER_PACKAGES="vsftpd pure-ftpd"
UNPACKED_PEERS_DIR=/opt/tarvelo-peers
# What the benchmarks under bench/ run beside the driver (installed by the benchmarks, not by tools/test):
# the web server, the peer downloaders, a plain pipe rate limiter and the resource meter.
BENCH_PACKAGES="nginx aria2 axel curl lftp wget pv time openssl"
# What keeps the other cores busy while the desktop tests are run again and again in parallel, to show
# they pass under load (installed by hand, not by tools/test).
LOAD_PACKAGES="stress"
# The compiler and fuzzer runtime of the fuzz build under tests/fuzz (installed by hand, not by tools/test).
FUZZ_PACKAGES="clang libclang-rt-14-dev"

# Installs, with apt-get, those of the given packages that are missing. The system services that some
# of them bring are kept from starting: the tests run their own instances and need none of them.
install_missing_packages() {
  local missing=()
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing: ${missing[*]}"
  local policy=/usr/sbin/policy-rc.d ownPolicy=0
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' | $sudo tee "$policy" >/dev/null && $sudo chmod 755 "$policy" && ownPolicy=1
  fi
  local status=0
  $sudo apt-get update -qq &&
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" || status=$?
  [ "$ownPolicy" -eq 1 ] && $sudo rm -f "$policy"
  return $status
}

# Unpacks, with apt-get download and dpkg-deb, those of the given packages that UNPACKED_PEERS_DIR lacks.
unpack_missing_packages() {
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  local updated=0 pkg download
  for pkg in "$@"; do
    [ -d "$UNPACKED_PEERS_DIR/$pkg" ] && continue
    echo "Unpacking: $pkg"
    download=$(mktemp -d)
    chmod 777 "$download" # apt-get download as root hands the file over to its own unprivileged user
    if ! (cd "$download" && apt-get download -qq "$pkg"); then
      [ "$updated" -eq 0 ] && $sudo apt-get update -qq && updated=1
      (cd "$download" && apt-get download -qq "$pkg") || { rm -rf "$download"; return 1; }
    fi
    $sudo mkdir -p "$UNPACKED_PEERS_DIR" &&
      $sudo dpkg-deb -x "$download"/*.deb "$UNPACKED_PEERS_DIR/$pkg.partial" &&
      $sudo mv "$UNPACKED_PEERS_DIR/$pkg.partial" "$UNPACKED_PEERS_DIR/$pkg" || { rm -rf "$download"; return 1; }
    rm -rf "$download"
  done
}
