// The kit's own threads (log captures, fake daemons) beside code under test that forks and
// allocates in the child. The sanitizer's allocator is not fork-safe: a child forked while
// another thread held one of its locks waits for it forever. A kit thread therefore allocates
// only while it holds alloc_lock(), which fork() takes first, and is started with start_thread,
// which returns only once the thread runs (its start-up allocates too).
#pragma once

#include <functional>
#include <mutex>
#include <thread>

namespace testkit {

std::mutex &alloc_lock();
std::thread start_thread(std::function<void()> body);

} // namespace testkit
