#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo need. Safe to run again.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  # A compiler cache: a tree built again (a second run of the test command) compiles only what changed.
  ccache
  # The fuzz harnesses (scripts/fuzz.sh): clang and its libFuzzer and sanitizer runtimes.
  clang libclang-rt-dev
  bubblewrap xz-utils
  # Time zones with daylight saving for the scheduler's next-run tests.
  tzdata
  # The SQLite shell, run on the cluster event database by its tests.
  sqlite3
  # The resource manager's command-line tools, run by the cluster core's tests on a
  # configuration in a file; the cluster daemons they pull in never start (see below).
  pacemaker-cli-utils crmsh
  libicu-dev libsqlite3-dev libjson-c-dev libjsoncpp-dev libboost-dev libattr1-dev
  libdb5.3-dev libcrypt-dev
  # The name-service source that gives the sandbox its domain and directory accounts.
  libnss-extrausers
  # Samba's own parser (testparm), run on the generated smb.conf by the share tests.
  samba-common-bin
  # The DHCP server's own parser (dnsmasq --test), run on the generated configuration files.
  dnsmasq-base
  libgtest-dev libgmock-dev libbenchmark-dev
  linux-headers-amd64 linux-image-amd64 qemu-system-x86 busybox-static cpio
  # The real MTD tools (flash_erase, nandwrite, nanddump, ubiattach, ...) for the updater's
  # flash tests in the qemu guest.
  mtd-utils
  # The 32-bit ARM target: cross compiler, qemu-user and the armhf builds of the dependencies.
  g++-arm-linux-gnueabihf qemu-user
  libicu-dev:armhf libsqlite3-dev:armhf libjson-c-dev:armhf libjsoncpp-dev:armhf
  libboost-dev:armhf libattr1-dev:armhf libcrypt-dev:armhf libdb5.3:armhf
  libgtest-dev:armhf libgmock-dev:armhf
)

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
updated=""
apt_update() { [ -n "$updated" ] || $sudo apt-get update -qq; updated=1; }

if ! dpkg --print-foreign-architectures | grep -qx armhf; then
  $sudo dpkg --add-architecture armhf
  apt_update
fi

# Packages may start no service here: the cluster daemons above must never run on this machine.
if [ ! -e /usr/sbin/policy-rc.d ]; then
  printf '#!/bin/sh\nexit 101\n' | $sudo tee /usr/sbin/policy-rc.d > /dev/null
  $sudo chmod 0755 /usr/sbin/policy-rc.d
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt_update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
    -o DPkg::Lock::Timeout=600 "${missing[@]}"
fi

# Berkeley DB's armhf development package cannot be installed beside the host's (both own
# /usr/include/db.h, and the two differ), so it is unpacked into a folder of its own that
# cmake/armhf-toolchain.cmake puts ahead of the system paths, at the installed library's version.
overlay=/opt/vexo-armhf
overlay_lib=$overlay/usr/lib/arm-linux-gnueabihf
db_version=$(dpkg-query -W -f='${Version}' libdb5.3:armhf)
if [ "$(cat "$overlay/.libdb5.3-dev" 2>/dev/null)" != "$db_version" ] || [ ! -L "$overlay_lib/libdb-5.3.so" ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  (cd "$work" && apt-get download -qq -o APT::Sandbox::User=root "libdb5.3-dev:armhf=$db_version")
  $sudo rm -rf "$overlay"
  $sudo mkdir -p "$overlay"
  $sudo dpkg -x "$work"/libdb5.3-dev_*_armhf.deb "$overlay"
  # The shared library stays in the system path: link both names to it, so that a search of the
  # overlay finds it as on the host, ahead of the static archives.
  for name in libdb.so libdb-5.3.so; do
    $sudo ln -sfn /usr/lib/arm-linux-gnueabihf/libdb-5.3.so "$overlay_lib/$name"
  done
  echo "$db_version" | $sudo tee "$overlay/.libdb5.3-dev" >/dev/null
fi
