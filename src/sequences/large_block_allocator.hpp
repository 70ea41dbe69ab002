// An allocator for the element storage of large DateTimeArrays.  Blocks of
// several megabytes are mapped directly and, on Linux, marked for
// transparent huge pages: filling a million-element array then takes a few
// hundred page faults instead of ~40,000, about half the cost of touching
// fresh memory.  Smaller blocks come from the ordinary heap.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

// Under AddressSanitizer every block comes from the heap, where the
// sanitizer can see accesses to it.
#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__)
#include <sys/mman.h>
#define TELLURIX_MAP_LARGE_BLOCKS 1
#endif

namespace tellurix {

template <class T>
struct LargeBlockAllocator {
    using value_type = T;

    // Blocks from this size on are mapped directly.
    static constexpr std::size_t kMappedBytes = std::size_t{4} << 20;

    LargeBlockAllocator() = default;
    template <class U>
    LargeBlockAllocator(const LargeBlockAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
#if defined(TELLURIX_MAP_LARGE_BLOCKS) && defined(MADV_HUGEPAGE)
        const std::size_t bytes = n * sizeof(T);
        if (bytes >= kMappedBytes) {
            void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p == MAP_FAILED) throw std::bad_alloc();
            madvise(p, bytes, MADV_HUGEPAGE);  // advice only: ignored where huge pages are off
            return static_cast<T*>(p);
        }
#endif
        return std::allocator<T>().allocate(n);
    }

    void deallocate(T* p, std::size_t n) noexcept {
#if defined(TELLURIX_MAP_LARGE_BLOCKS) && defined(MADV_HUGEPAGE)
        if (n * sizeof(T) >= kMappedBytes) {
            munmap(p, n * sizeof(T));
            return;
        }
#endif
        std::allocator<T>().deallocate(p, n);
    }

    template <class U>
    bool operator==(const LargeBlockAllocator<U>&) const noexcept { return true; }
    template <class U>
    bool operator!=(const LargeBlockAllocator<U>&) const noexcept { return false; }
};

}  // namespace tellurix
