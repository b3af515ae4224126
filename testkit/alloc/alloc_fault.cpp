#include <cerrno>
#include <cstddef>

#include "testkit/alloc_fault.hpp"

extern "C" {
void *__real_malloc(size_t);
void *__real_calloc(size_t, size_t);
void *__real_realloc(void *, size_t);
char *__real_strdup(const char *);
}

namespace {

int g_countdown;
int g_calls;

bool fails_now()
{
	g_calls++;
	if (g_countdown > 0 && --g_countdown == 0) {
		errno = ENOMEM;
		return true;
	}
	return false;
}

} // namespace

namespace alloc_fault {

void fail_nth(int n)
{
	g_countdown = n;
	g_calls = 0;
}

int calls()
{
	return g_calls;
}

} // namespace alloc_fault

extern "C" {

void *__wrap_malloc(size_t n)
{
	return fails_now() ? nullptr : __real_malloc(n);
}

void *__wrap_calloc(size_t n, size_t size)
{
	return fails_now() ? nullptr : __real_calloc(n, size);
}

void *__wrap_realloc(void *p, size_t n)
{
	return fails_now() ? nullptr : __real_realloc(p, n);
}

char *__wrap_strdup(const char *s)
{
	return fails_now() ? nullptr : __real_strdup(s);
}

}
