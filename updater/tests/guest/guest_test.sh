#!/usr/bin/env bash
# The updater's flash and UBI upgrades on a real kernel. updater_guest_cases runs each upgrade on
# the emulated appliance and writes the guest's inputs with the emulated results; the Debian
# kernel then boots once under qemu with a root of busybox, the host's programs the upgrade
# runs, the real mtd-utils and the built updater, runs every case on real MTD devices, and
# writes what they left as a tar archive onto a raw disk; each file is compared byte for byte.
#   guest_test.sh KERNEL MODULES INIT CASES UPDATER VENDOR_MTD CKSUM WORK
set -euo pipefail
kernel=$1 modules=$2 init=$3 cases=$4 updater=$5 vendor_mtd=$6 cksum=$7 work=$8

skip() { echo "SKIP: $*"; exit 77; }
command -v qemu-system-x86_64 >/dev/null || skip "no qemu-system-x86_64"
[ -r "$kernel" ] || skip "no kernel image $kernel"
for t in flash_erase nandwrite nanddump ubiattach ubimkvol; do
	command -v "$t" >/dev/null || [ -x "/usr/sbin/$t" ] || { echo "no $t: install mtd-utils (scripts/setup.sh)" >&2; exit 1; }
done

rm -rf "$work"
mkdir -p "$work"
"$cases" "$work/cases"
echo "emulated runs: ${SECONDS} s"

root=$work/root
mkdir -p "$root"/usr/bin "$root"/usr/sbin "$root"/usr/lib "$root"/usr/lib64 "$root"/usr/vexo/bin \
	"$root"/usr/libexec "$root"/modules
for l in bin sbin lib lib64; do ln -s "usr/$l" "$root/$l"; done

# A file of the host at the same path in the root (/bin, /lib ... folded into /usr).
place() {
	local src=$1 dst=${2:-$1}
	dst=${dst#/usr}
	mkdir -p "$root/usr$(dirname "$dst")"
	cp -L "$src" "$root/usr$dst"
	# Debug sections only slow the guest's start.
	objcopy --strip-debug "$root/usr$dst" 2>/dev/null || true
}
# A dynamic program with the libraries it loads.
place_prog() {
	place "$@"
	ldd "$1" 2>/dev/null | grep -o '/[^ ]*' | while read -r lib; do
		[ -e "$root/usr${lib#/usr}" ] || place "$lib"
	done
}

cp "$(command -v busybox)" "$root/usr/bin/busybox"
for p in sh cp mv rm mkdir grep sed dd cat sync cksum head sleep; do place_prog "$(command -v $p)" "/usr/bin/$p"; done
mv "$root/usr/bin/cksum" "$root/usr/bin/cksum.real"
place_prog "$cksum" /usr/libexec/vexo-cksum
# The appliance's cksum: its -o form is the checksum-list stand-in, the rest the real program.
printf '#!/bin/sh\nif [ "$1" = -o ]; then exec /usr/libexec/vexo-cksum "$@"; fi\nexec /usr/bin/cksum.real "$@"\n' >"$root/usr/bin/cksum"
chmod 755 "$root/usr/bin/cksum"
for t in flash_erase nandwrite nanddump; do place_prog "$(command -v $t || echo /usr/sbin/$t)" "/usr/vexo/bin/$t"; done
for t in ubiattach ubidetach ubimkvol; do place_prog "$(command -v $t || echo /usr/sbin/$t)" "/usr/sbin/$t"; done
place_prog "$updater" /usr/libexec/updater
place_prog "$vendor_mtd" /usr/lib/libvexo-guest-vendor-mtd.so

# The modules with what they depend on, in load order (modules.order names them for init).
: >"$root/modules/order"
add_module() {
	local name=$1 file dep
	grep -qx "$name" "$root/modules/order" && return 0
	file=$(modinfo -k "$(basename "$modules")" -n "$name" 2>/dev/null) || file=""
	[ -n "$file" ] && [ "$file" != "(builtin)" ] || return 0
	for dep in $(modinfo -k "$(basename "$modules")" -F depends "$name" | tr ',' ' '); do add_module "$dep"; done
	case "$file" in
	*.ko.xz) xz -dc "$file" >"$root/modules/$name.ko" ;;
	*.ko.zst) zstd -dqc "$file" >"$root/modules/$name.ko" ;;
	*) cp "$file" "$root/modules/$name.ko" ;;
	esac
	echo "$name" >>"$root/modules/order"
}
for m in virtio_pci virtio_blk loop block2mtd nandsim ubi lzo zstd ubifs; do add_module "$m"; done

cp -a "$work/cases" "$root/cases"
cp "$init" "$root/init"
chmod 755 "$root/init"
(cd "$root" && find . | cpio -o -H newc --quiet) >"$work/initramfs.cpio"
truncate -s 64M "$work/out.img"
echo "guest root: ${SECONDS} s"

accel=tcg
[ -w /dev/kvm ] && accel=kvm
status=0
timeout 200 qemu-system-x86_64 -accel $accel -machine pc -cpu qemu64 -m 512M -smp 1 -nodefaults \
	-display none -no-reboot -serial "file:$work/console.log" \
	-drive "file=$work/out.img,format=raw,if=virtio" \
	-kernel "$kernel" -initrd "$work/initramfs.cpio" \
	-append "console=ttyS0 quiet panic=-1 oops=panic" || status=$?
cat "$work/console.log"
echo "guest: ${SECONDS} s"
if [ "$status" -ne 0 ]; then
	echo "qemu: ended with status $status (124: the guest ran out of time)" >&2
	exit 1
fi
grep -q 'GUEST: DONE' "$work/console.log" || { echo "the guest did not finish" >&2; exit 1; }

mkdir -p "$work/got"
tar -xf "$work/out.img" -C "$work/got"
fail=0
for c in "$work"/cases/*/; do
	c=$(basename "$c")
	(cd "$work/cases/$c/want" && find . -type f) | sort | while read -r f; do
		if ! cmp -s "$work/cases/$c/want/$f" "$work/got/$c/$f"; then
			echo "DIFFERS: $c ${f#./}"
			[ "${f##*/}" = status ] && { echo " emulated: $(cat "$work/cases/$c/want/$f")"; echo " guest:    $(cat "$work/got/$c/$f" 2>/dev/null)"; }
		else
			echo "same: $c ${f#./}"
		fi
	done
done | tee "$work/compare.log"
if grep -q '^DIFFERS' "$work/compare.log"; then
	for c in "$work"/got/*/syslog; do echo "== $c"; cat "$c"; done
	exit 1
fi
echo "guest and emulated runs agree"
