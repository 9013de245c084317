#!/bin/bash
# Makes the root file system of the test VM in ROOT (an empty folder): Debian
# 12 for amd64 with i386 added, its kernel, 32- and 64-bit Wine, Xvfb and what
# the Wine test scripts run inside. Everything comes from Debian's archive.
# Needs root (debootstrap, chroot). The VM's image is keyed by a hash of this
# folder: any change here rebuilds the image.
#
#   root.sh ROOT
set -euo pipefail
root=$1
mirror=${SFX_VM_MIRROR:-http://deb.debian.org/debian}

packages=(
  # the kernel; its initramfs carries only what finds the root and the shares
  linux-image-amd64 kmod
  # Wine: the 64-bit side for the test driver, the 32-bit side for the stub
  wine wine64 wine32:i386 libwine:i386
  # the display of the GUI tests and the fonts of the dialogs
  xvfb xauth x11-utils imagemagick fonts-dejavu-core
  # what the test scripts and the native builder need inside
  python3 openssl osslsigncode libdeflate0 zlib1g libstdc++6 procps
)

debootstrap --variant=minbase --arch=amd64 bookworm "$root" "$mirror"

mounted=()
cleanup() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}" || true; done
}
trap cleanup EXIT
for fs in proc sys dev dev/pts; do
  mount --bind "/$fs" "$root/$fs"
  mounted+=("$root/$fs")
done

# No service starts inside the chroot.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod +x "$root/usr/sbin/policy-rc.d"
in_root() { chroot "$root" env DEBIAN_FRONTEND=noninteractive LC_ALL=C "$@"; }
apt_install() {
  in_root apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "$@"
}

in_root dpkg --add-architecture i386
in_root apt-get update -q
apt_install initramfs-tools
# A small initramfs: the disk and the shares are virtio, the root is ext4.
sed -i 's/^MODULES=.*/MODULES=list/' "$root/etc/initramfs-tools/initramfs.conf"
printf '%s\n' virtio_pci virtio_blk ext4 9pnet_virtio 9p >>"$root/etc/initramfs-tools/modules"
apt_install "${packages[@]}"
in_root apt-get clean
rm -rf "$root"/var/lib/apt/lists/* "$root/usr/sbin/policy-rc.d"
mkdir -p "$root/kelvor"
echo kelvor-vm >"$root/etc/hostname"
