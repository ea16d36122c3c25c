/*
 * Keeps a net count of heap blocks between heapcountstart and heapcountstop. The build picks the
 * source: sanitizer hooks, or replacements for the malloc family that forward to glibc. Both
 * update the same plain variables without locking, so counted code must stay on one thread.
 */
#include "tests/heapcount.h"

#include <stddef.h>

namespace
{
bool counting = false;
long blocks = 0;
} // namespace

#if defined(__has_feature)
#if __has_feature(address_sanitizer) && !defined(__SANITIZE_ADDRESS__)
// Clang announces the sanitizer through __has_feature, GCC through this macro; defining it lets
// one test cover both.
#define __SANITIZE_ADDRESS__ 1
#endif
#endif

#if defined(__SANITIZE_ADDRESS__)

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));

namespace
{
void onmalloc(const volatile void*, size_t)
{
    if (counting)
        blocks++;
}

void onfree(const volatile void* p)
{
    if (counting && p)
        blocks--;
}
} // namespace

static void heapcounthook()
{
    static bool hooked = false;
    // Installed once; afterwards the counting flag alone turns the hooks on and off.
    if (!hooked)
        hooked = __sanitizer_install_malloc_and_free_hooks(onmalloc, onfree) != 0;
}

#else

extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_calloc(size_t count, size_t size);
extern "C" void* __libc_realloc(void* block, size_t size);
extern "C" void __libc_free(void* block);

// Blocks that other allocation functions make (aligned ones) are not counted, and none is released
// while counting.
extern "C" void* malloc(size_t size)
{
    void* p = __libc_malloc(size);
    if (counting && p)
        blocks++;
    return p;
}

extern "C" void* calloc(size_t count, size_t size)
{
    void* p = __libc_calloc(count, size);
    if (counting && p)
        blocks++;
    return p;
}

extern "C" void* realloc(void* block, size_t size)
{
    void* p = __libc_realloc(block, size);
    if (counting)
    {
        // Only a null block or a size of 0 changes the count; resizing a live block is net zero,
        // moved or failed.
        if (!block && p)
            blocks++;
        else if (block && size == 0)
            blocks--;
    }
    return p;
}

extern "C" void free(void* block)
{
    if (counting && block)
        blocks--;
    __libc_free(block);
}

static void heapcounthook()
{
}

#endif

void heapcountstart()
{
    heapcounthook();
    blocks = 0;
    counting = true;
}

long heapcountstop()
{
    counting = false;
    // Negative when older blocks are released meanwhile: one allocated and two freed gives -1.
    return blocks;
}
