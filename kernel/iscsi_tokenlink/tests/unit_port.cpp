// The server on its real port, 3261 (this test holds a ctest resource lock on it).
#include "tokenlink_test.hpp"

namespace vexo::test::tokenlink {
namespace {

TEST(TokenlinkPort, ServesOnPort3261)
{
	Module mod(false);
	ASSERT_EQ(mod.port(), 3261);
	FakeTokens tokens;
	tokens.add(77, 5);
	vizur_client *c = nullptr;
	ASSERT_EQ(vizur_client_connect(kLoopback, 3261, mod.key(), &c), 0);
	ASSERT_EQ(vizur_client_read_using_token_req_send(c, 77, 1, 1000), 0);
	Bytes data(1000);
	ASSERT_EQ(vizur_client_read_using_token_data_recv(c, data.data(), 1000), 1000);
	for (size_t i = 0; i < data.size(); i++)
		ASSERT_EQ(data[i], pattern(5, 512 + i)) << i;
	vizur_client_disconnect(c, 0);
}

} // namespace
} // namespace vexo::test::tokenlink
