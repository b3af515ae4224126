#!/usr/bin/env bash
# Boots a Debian kernel under qemu's software emulation with an initramfs of static busybox,
# iscsi_tokenlink.ko, the test modules and the test's /init; passes only on the guest's pass line.
#   qemu_test.sh KERNEL_IMAGE KO_DIR INIT WORK
set -euo pipefail
kernel=$1 ko=$2 init=$3 work=$4

rm -rf "$work"
mkdir -p "$work/root/bin"
cp "$(command -v busybox)" "$work/root/bin/busybox"
cp "$ko/iscsi_tokenlink.ko" "$ko/vizur_selftest.ko" "$ko/vizur_selfpeer.ko" "$work/root/"
cp "$init" "$work/root/init"
chmod 755 "$work/root/init" "$work/root/bin/busybox"
(cd "$work/root" && find . | cpio -o -H newc --quiet) >"$work/initramfs.cpio"

status=0
timeout 270 qemu-system-x86_64 -accel tcg -machine pc -cpu max -m 256M -smp 1 -nodefaults \
	-display none -no-reboot -serial "file:$work/console.log" \
	-kernel "$kernel" -initrd "$work/initramfs.cpio" \
	-append "console=ttyS0 quiet panic=-1 oops=panic" || status=$?
cat "$work/console.log"
if [ "$status" -ne 0 ]; then
	echo "qemu: ended with status $status (124: the guest ran out of time)" >&2
	exit 1
fi
if grep -q 'VIZUR_SELFTEST: FAIL' "$work/console.log" || ! grep -q 'VIZUR_SELFTEST: PASS' "$work/console.log"; then
	echo "qemu: the guest did not pass" >&2
	exit 1
fi
