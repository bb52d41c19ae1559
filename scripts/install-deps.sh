#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs every Debian package the project needs to build, test and run.
# The one list of dependencies: the README's commands and CI all call this.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgl-dev
  libfreetype-dev libfontconfig-dev fontconfig fonts-ipafont-mincho xfonts-efont-unicode shared-mime-info
  libpng-dev zlib1g-dev
  libdeflate-dev  # the PNG writer's fast deflate
  python3-fonttools python3-brotli xfonts-utils netpbm librsvg2-bin libxml2-utils optipng pango1.0-tools
  chromium chromium-driver python3-selenium
  # the page's tests in WebKit (WebKitWebDriver, MiniBrowser) and Firefox (WebDriver BiDi over a websocket)
  webkit2gtk-driver firefox-esr python3-websocket
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev clang-tidy clang-format
  xvfb xdotool x11-apps imagemagick xclip openbox
  at-spi2-core dbus-daemon dbus-bin  # an accessibility bus under Xvfb: the pane's accessibility events test
  desktop-file-utils appstream lintian mandoc man-db dpkg-dev file
  debhelper devscripts fakeroot locales
  emscripten
  bindfs  # a FUSE file system without unnamed files, for the signal tests of named temporaries
  # fontlint, which checks the outline fonts' contours (tests/CMakeLists.txt)
  fontforge-nox
  # appstream-util, appstream-glib's validator of the AppStream file (scripts/check-install.sh)
  appstream-util
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
# Another install in progress (an update timer, a second build) is waited for.
$SUDO apt-get -o DPkg::Lock::Timeout=900 update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}"
