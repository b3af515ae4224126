#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

#include "testkit/alloc_fault.hpp"

extern "C" {
void *__real_malloc(size_t);
void *__real_calloc(size_t, size_t);
void *__real_realloc(void *, size_t);
char *__real_strdup(const char *);
}

namespace {

// Only the test's own thread arms a failure; the counters are not shared with other threads'
// allocations in any meaningful order, so plain ints serve.
int g_countdown;
int g_calls;
bool g_fired;

bool fails_now()
{
	g_calls++;
	if (g_countdown > 0 && --g_countdown == 0) {
		g_fired = true;
		errno = ENOMEM;
		return true;
	}
	return false;
}

void *allocate(std::size_t n)
{
	return fails_now() ? nullptr : __real_malloc(n != 0 ? n : 1);
}

void *allocate_aligned(std::size_t n, std::align_val_t align)
{
	if (fails_now())
		return nullptr;
	void *p = nullptr;
	const std::size_t a = static_cast<std::size_t>(align) < sizeof(void *) ? sizeof(void *) : static_cast<std::size_t>(align);
	return ::posix_memalign(&p, a, n != 0 ? n : 1) == 0 ? p : nullptr;
}

void *allocate_or_throw(std::size_t n)
{
	if (void *p = allocate(n))
		return p;
	throw std::bad_alloc();
}

void *allocate_aligned_or_throw(std::size_t n, std::align_val_t align)
{
	if (void *p = allocate_aligned(n, align))
		return p;
	throw std::bad_alloc();
}

} // namespace

namespace testkit::alloc_fault {

void fail_nth(int n)
{
	g_countdown = n;
	g_calls = 0;
	g_fired = false;
}

int calls()
{
	return g_calls;
}

bool fired()
{
	return g_fired;
}

} // namespace testkit::alloc_fault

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

// The replaceable global allocation functions. What they return is released with free().
void *operator new(std::size_t n)
{
	return allocate_or_throw(n);
}
void *operator new[](std::size_t n)
{
	return allocate_or_throw(n);
}
void *operator new(std::size_t n, const std::nothrow_t &) noexcept
{
	return allocate(n);
}
void *operator new[](std::size_t n, const std::nothrow_t &) noexcept
{
	return allocate(n);
}
void *operator new(std::size_t n, std::align_val_t a)
{
	return allocate_aligned_or_throw(n, a);
}
void *operator new[](std::size_t n, std::align_val_t a)
{
	return allocate_aligned_or_throw(n, a);
}
void *operator new(std::size_t n, std::align_val_t a, const std::nothrow_t &) noexcept
{
	return allocate_aligned(n, a);
}
void *operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t &) noexcept
{
	return allocate_aligned(n, a);
}

void operator delete(void *p) noexcept
{
	std::free(p);
}
void operator delete[](void *p) noexcept
{
	std::free(p);
}
void operator delete(void *p, std::size_t) noexcept
{
	std::free(p);
}
void operator delete[](void *p, std::size_t) noexcept
{
	std::free(p);
}
void operator delete(void *p, const std::nothrow_t &) noexcept
{
	std::free(p);
}
void operator delete[](void *p, const std::nothrow_t &) noexcept
{
	std::free(p);
}
void operator delete(void *p, std::align_val_t) noexcept
{
	std::free(p);
}
void operator delete[](void *p, std::align_val_t) noexcept
{
	std::free(p);
}
void operator delete(void *p, std::size_t, std::align_val_t) noexcept
{
	std::free(p);
}
void operator delete[](void *p, std::size_t, std::align_val_t) noexcept
{
	std::free(p);
}
void operator delete(void *p, std::align_val_t, const std::nothrow_t &) noexcept
{
	std::free(p);
}
void operator delete[](void *p, std::align_val_t, const std::nothrow_t &) noexcept
{
	std::free(p);
}
