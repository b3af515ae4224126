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

# Host files go to the same path in the root, /bin, /lib ... folded into /usr; a dynamic
# program brings the libraries it loads (as the loader lists them). One tar for all: on a busy
# machine every process started here costs.
progs=("$(command -v busybox)") # static: no libraries
for p in sh cp mv rm mkdir grep sed dd cat sync cksum head sleep; do progs+=("$(command -v $p)"); done
for t in flash_erase nandwrite nanddump ubiattach ubidetach ubimkvol; do progs+=("$(command -v $t || echo /usr/sbin/$t)"); done
declare -A files=()
for p in "${progs[@]}"; do files[$p]=1; done
loader=$(readlink -f /lib64/ld-linux-x86-64.so.2)
while read -r lib; do [ ! -e "$lib" ] || files[$lib]=1; done < <(
	for p in "${progs[@]:1}" "$updater" "$vendor_mtd" "$cksum"; do "$loader" --list "$p" 2>/dev/null || true; done |
		grep -o '=> /[^ ]*\|^\s/[^ ]*' | grep -o '/.*' | sort -u)
files[/lib64/ld-linux-x86-64.so.2]=1
tar -chf - -P "${!files[@]}" 2>/dev/null | tar -xf - -C "$root/usr" --transform 's,^/*usr/,,;s,^/*,,'
for t in flash_erase nandwrite nanddump; do mv "$root/usr/sbin/$t" "$root/usr/vexo/bin/$t"; done
mv "$root/usr/bin/cksum" "$root/usr/bin/cksum.real"
cp "$cksum" "$root/usr/libexec/vexo-cksum"
cp "$vendor_mtd" "$root/usr/lib/libvexo-guest-vendor-mtd.so"
# Its debug sections would only slow the guest's start.
objcopy --strip-debug "$updater" "$root/usr/libexec/updater"
# The appliance's cksum: its -o form is the checksum-list stand-in, the rest the real program.
printf '#!/bin/sh\nif [ "$1" = -o ]; then exec /usr/libexec/vexo-cksum "$@"; fi\nexec /usr/bin/cksum.real "$@"\n' >"$root/usr/bin/cksum"
chmod 755 "$root/usr/bin/cksum"

# The modules with what they depend on, in load order (modules/order names them for init), from
# the kernel's modules.dep: "path: dependency paths", the first dependency loaded last.
declare -A dep_of=()
while IFS=: read -r path deps; do
	name=${path##*/}
	dep_of[${name%%.ko*}]="$path:$deps"
done <"$modules/modules.dep"
: >"$root/modules/order"
declare -A added=()
add_module() {
	local name=$1 entry path dep i
	[ -z "${added[$name]:-}" ] || return 0
	entry=${dep_of[$name]:-}
	[ -n "$entry" ] || return 0 # built in
	added[$name]=1
	path=${entry%%:*}
	local -a deps=(${entry#*:})
	for ((i = ${#deps[@]} - 1; i >= 0; i--)); do
		dep=${deps[i]##*/}
		add_module "${dep%%.ko*}"
	done
	case "$path" in
	*.ko.xz) xz -dc "$modules/$path" >"$root/modules/$name.ko" ;;
	*.ko.zst) zstd -dqc "$modules/$path" >"$root/modules/$name.ko" ;;
	*) cp "$modules/$path" "$root/modules/$name.ko" ;;
	esac
	echo "$name" >>"$root/modules/order"
}
for m in virtio_pci virtio_blk loop block2mtd nandsim ubi zstd ubifs; do add_module "$m"; done

cp -a "$work/cases" "$root/cases"
cp "$init" "$root/init"
chmod 755 "$root/init"
(cd "$root" && find . | cpio -o -H newc --quiet) >"$work/initramfs.cpio"
truncate -s 64M "$work/out.img"
echo "guest root: ${SECONDS} s"

# Always the software emulator: a /dev/kvm that opens is no promise that a guest runs (inside a
# virtual machine without nested virtualisation the guest never starts), and under TCG the run
# takes the same time on every machine. The guard stays below ctest's 300 s, so that a guest that
# hangs still shows its console.
status=0
timeout 270 qemu-system-x86_64 -accel tcg -machine pc -cpu qemu64 -m 512M -smp 1 -nodefaults \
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
