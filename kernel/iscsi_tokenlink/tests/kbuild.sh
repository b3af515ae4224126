#!/usr/bin/env bash
# Builds iscsi_tokenlink.ko and the in-guest test modules with Kbuild against a kernel's headers,
# in copies under OUT (Kbuild writes beside its sources). Fails on any compiler or modpost
# warning, and unless the module exports exactly its 33 functions.
#   kbuild.sh HEADERS_DIR SOURCE_DIR OUT
set -euo pipefail
headers=$1 src=$2 out=$(realpath -m "$3")

rm -rf "$out"
mkdir -p "$out/iscsi_tokenlink" "$out/selftest"
cp "$src"/*.c "$src"/*.h "$src/Kbuild" "$out/iscsi_tokenlink/"
cp "$src"/tests/guest/*.[ch] "$src/tests/guest/Kbuild" "$out/selftest/"

build() {
	# BTF for modules needs the kernel's vmlinux, which the headers do not carry.
	if ! make -C "$headers" M="$out/$1" CONFIG_DEBUG_INFO_BTF_MODULES= "${@:2}" modules \
		>"$out/$1.log" 2>&1; then
		cat "$out/$1.log"
		echo "kbuild: building $1 failed" >&2
		exit 1
	fi
	if grep -iE 'warning|error' "$out/$1.log"; then
		echo "kbuild: $1 built with warnings" >&2
		exit 1
	fi
}
build iscsi_tokenlink
# the test modules call iscsi_tokenlink, whose symbols modpost takes from its Module.symvers
build selftest KBUILD_EXTRA_SYMBOLS="$out/iscsi_tokenlink/Module.symvers"

expected="vizur_basic_resp_send vizur_client_connect vizur_client_disconnect vizur_client_message
vizur_client_read_using_token_data_recv vizur_client_read_using_token_req_send
vizur_client_release_all vizur_data_recv vizur_data_req_hton vizur_data_req_ntoh
vizur_data_resp_hton vizur_data_resp_send vizur_data_send vizur_keep_alive_req_hton
vizur_keep_alive_req_ntoh vizur_login_key_generate vizur_login_key_get vizur_msg_recv
vizur_msg_send vizur_read_using_token_req_hton vizur_read_using_token_req_ntoh vizur_resp_hton
vizur_server_message vizur_server_rod_opt_register vizur_server_rod_opt_unregister
vizur_sock_connect vizur_sock_recvmsg_nonblock vizur_sock_sendmsg vizur_thread_func
vizur_thread_should_stop vizur_thread_start vizur_thread_stop vizur_thread_stop_and_wait"
got=$(cut -f2 "$out/iscsi_tokenlink/Module.symvers" | sort)
if [ "$got" != "$(echo $expected | tr ' ' '\n' | sort)" ]; then
	diff <(echo $expected | tr ' ' '\n' | sort) <(echo "$got") || true
	echo "kbuild: the exported functions differ" >&2
	exit 1
fi
cp "$out/iscsi_tokenlink/iscsi_tokenlink.ko" "$out"/selftest/*.ko "$out/"
echo "kbuild: iscsi_tokenlink.ko and the test modules built without warnings"
