// The kernel module's 32-byte messages, as its user-space build decodes them: any bytes, taken
// 32 at a time. Each conversion to host order is undone by the one to network order, and touches
// nothing but its fields; every message is either the client's or the server's.
#include <cstring>

#include "harness.hpp"
#include "target_core_vizur_internal.h"

namespace {

struct Pair {
	vizur_msg *(*ntoh)(vizur_msg *);
	vizur_msg *(*hton)(vizur_msg *);
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	const Pair pairs[] = {
		{vizur_keep_alive_req_ntoh, vizur_keep_alive_req_hton},
		{vizur_read_using_token_req_ntoh, vizur_read_using_token_req_hton},
		{vizur_data_req_ntoh, vizur_data_req_hton},
		{vizur_resp_hton, vizur_resp_hton},
		{vizur_data_resp_hton, vizur_data_resp_hton},
	};
	for (size_t at = 0; at < size; at += VIZUR_MSG_LEN) {
		vizur_msg m;
		std::memset(&m, 0, sizeof m);
		std::memcpy(m.bytes, data + at, std::min<size_t>(VIZUR_MSG_LEN, size - at));
		const vizur_msg wire = m;
		FUZZ_CHECK(vizur_client_message(&m) != vizur_server_message(&m));
		for (const Pair &p : pairs) {
			vizur_msg t = wire;
			FUZZ_CHECK(p.ntoh(&t) == &t);
			// The header (opcode, subcode, flags) is never turned.
			FUZZ_CHECK(std::memcmp(t.bytes, wire.bytes, 4) == 0);
			FUZZ_CHECK(p.hton(&t) == &t);
			FUZZ_CHECK(std::memcmp(t.bytes, wire.bytes, VIZUR_MSG_LEN) == 0);
		}
	}
	return 0;
}
