#!/usr/bin/env bash
# Lays a small sample upgrade work directory, as the update machinery unpacks one:
#
#   make-sample-upgrade.sh [--version MAJOR.MINOR] [--build N] [--model UNIQUE] DIR
#
# DIR gets VERSION, hda1.tgz (an xz-compressed tar of a tiny system root), the boot images
# zImage and rd.bin (written by the flash patch to the kernel and ramdisk partitions; 64 and
# 32 KB, within the sample flash's 128 and 96 KB), their checksum list checksum.vexo (for
# boot-partition models), and a packages folder. The extract sizes in VERSION are those of the
# files laid, in KB.
set -euo pipefail

version=5.2
build=5010
model=vexo_armv7_ds416
while [ $# -gt 1 ]; do
	case $1 in
	--version) version=$2; shift 2 ;;
	--build) build=$2; shift 2 ;;
	--model) model=$2; shift 2 ;;
	*) echo "usage: $0 [--version MAJOR.MINOR] [--build N] [--model UNIQUE] DIR" >&2; exit 2 ;;
	esac
done
[ $# -eq 1 ] || { echo "usage: $0 [--version MAJOR.MINOR] [--build N] [--model UNIQUE] DIR" >&2; exit 2; }
dir=$1
major=${version%%.*}
minor=${version#*.}

rm -rf "$dir"
mkdir -p "$dir/packages"
stage=$(mktemp -d "${dir%/}.root.XXXXXX")
trap 'rm -rf "$stage"' EXIT

# The new system root.
mkdir -p "$stage/etc.defaults" "$stage/usr/vexo/bin"
printf 'majorversion="%s"\nminorversion="%s"\nbuildphase="0"\nbuildnumber="%s"\n' "$major" "$minor" "$build" \
	>"$stage/etc.defaults/VERSION"
printf 'unique="%s"\n' "$model" >"$stage/etc.defaults/vexoinfo.conf"
printf '#!/bin/sh\necho "KYR %s build %s"\n' "$version" "$build" >"$stage/usr/vexo/bin/kyrversion"
chmod 755 "$stage/usr/vexo/bin/kyrversion"
tar -C "$stage" -cf - . | xz -9 >"$dir/hda1.tgz"

# Boot images: fixed sample bytes.
head -c 65536 /dev/zero | tr '\0' 'K' >"$dir/zImage"
head -c 32768 /dev/zero | tr '\0' 'R' >"$dir/rd.bin"
printf 'sample package\n' >"$dir/packages/README"

# One line per boot image under its name on the boot partition: checksum and size as
# /usr/bin/cksum prints them, the name, the offset code (size + sample offset 0) and the sum
# of the four sampled bytes.
entry() {
	local file=$1 name=$2 sum size
	read -r sum size _ < <(cksum "$dir/$file")
	local bytes=($(head -c 4 "$dir/$file" | od -An -tu1))
	printf '%s %s %s %s %s\n' "$sum" "$size" "$name" "$size" $((bytes[0] + bytes[1] + bytes[2] + bytes[3]))
}
{ entry zImage zImage; entry rd.bin rd.gz; } >"$dir/checksum.vexo"

kb() { echo $((($1 + 1023) / 1024)); }
extract=$(kb "$(xz -dc "$dir/hda1.tgz" | wc -c)")
packages=$(du -sk "$dir/packages" | cut -f1)
printf 'unique="%s"\nmajorversion="%s"\nminorversion="%s"\nbuildphase="0"\nbuildnumber="%s"\n' \
	"$model" "$major" "$minor" "$build" >"$dir/VERSION"
printf 'extractsize="%s"\npackageextractsize="%s"\nindexdbextractsize="0"\nvexohdpackimgextractsize="0"\n' \
	"$extract" "$packages" >>"$dir/VERSION"
