/*
 * Hands out one mutex that fork() itself takes, so that a child does not inherit it locked by
 * another thread.
 */
#include "testkit/fork_safe.hpp"

#include <future>
#include <pthread.h>

namespace testkit {

namespace {

std::mutex g_alloc;

void fork_prepare() { g_alloc.lock(); }
void fork_done() { g_alloc.unlock(); }

} // namespace

std::mutex &alloc_lock()
{
	static const int registered = ::pthread_atfork(fork_prepare, fork_done, fork_done);
	(void)registered;
	return g_alloc;
}

std::thread start_thread(std::function<void()> body)
{
	// Called for its side effect: the fork handlers are registered before the thread exists.
	alloc_lock();
	std::promise<void> started;
	std::future<void> running = started.get_future();
	std::thread t([&started, body = std::move(body)] {
		started.set_value();
		body();
	});
	running.wait();
	return t;
}

} // namespace testkit
