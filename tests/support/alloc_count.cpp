// alloc_count.cpp - the allocator entry points of the binary, forwarding to the C library's own.
#include "tests/support/alloc_count.h"

#include <execinfo.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define GH_ALLOC_COUNT 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define GH_ALLOC_COUNT 0
#endif
#endif
#ifndef GH_ALLOC_COUNT
#define GH_ALLOC_COUNT 1
#endif

namespace {
std::atomic<bool> gOn{false};
std::atomic<uint64_t> gCount{0};
pthread_t gThread{};
// GH_ALLOC_TRACE=N prints the call stacks of the first N counted allocations (symbolise the
// addresses with addr2line -Cfe BINARY), to find what allocates.
long gTraceLeft = 0;
bool gTracing = false;

inline void Note() {
    if (!gOn.load(std::memory_order_relaxed) || !pthread_equal(pthread_self(), gThread)) return;
    gCount.fetch_add(1, std::memory_order_relaxed);
    if (gTraceLeft > 0 && !gTracing) {
        gTracing = true;
        --gTraceLeft;
        void* frames[24];
        const int n = backtrace(frames, 24);
        static const char kRule[] = "--- allocation\n";
        (void)!write(2, kRule, sizeof kRule - 1);
        backtrace_symbols_fd(frames, n, 2);
        gTracing = false;
    }
}
}  // namespace

namespace gh::alloc_count {
bool Available() { return GH_ALLOC_COUNT != 0; }
void Start() {
    static const bool traceRead = [] {
        if (const char* t = std::getenv("GH_ALLOC_TRACE")) gTraceLeft = std::atol(t);
        void* warm[2];
        backtrace(warm, 2);  // loads the unwinder now, not inside a counted allocation
        return true;
    }();
    (void)traceRead;
    gThread = pthread_self();
    gCount = 0;
    gOn = true;
}
void Stop() { gOn = false; }
uint64_t Count() { return gCount.load(); }
}  // namespace gh::alloc_count

#if GH_ALLOC_COUNT
// glibc's own allocator under its internal names.
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);

void* malloc(size_t n) {
    Note();
    return __libc_malloc(n);
}
void* calloc(size_t n, size_t size) {
    Note();
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n) {
    Note();
    return __libc_realloc(p, n);
}
void free(void* p) { __libc_free(p); }
void* memalign(size_t alignment, size_t n) {
    Note();
    return __libc_memalign(alignment, n);
}
void* aligned_alloc(size_t alignment, size_t n) {
    Note();
    return __libc_memalign(alignment, n);
}
int posix_memalign(void** out, size_t alignment, size_t n) {
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
    Note();
    void* p = __libc_memalign(alignment, n);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
}
#endif
