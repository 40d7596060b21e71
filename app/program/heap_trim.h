#pragma once
// Gives the heap's freed memory back to the system at idle moments: glibc
// keeps what large frees leave (the engine's start, a page's bursts of work)
// and returns it only when asked.

#include <chrono>
#include <cstddef>
#include <functional>

class HeapTrim {
public:
    // Bytes the heap holds free; returns them. The process's allocator by default.
    struct Heap {
        std::function<std::size_t()> heldFree;
        std::function<void()> trim;
    };
    static constexpr std::chrono::milliseconds kAfterFirstPage{1000};
    static constexpr std::chrono::milliseconds kLook{15000};
    // Less than this held free is left alone: trimming it would cost more than it gives.
    static constexpr std::size_t kWorthTrimming = 2 * 1024 * 1024;

    // Trims once a moment after the first page is shown, then looks every
    // kLook and trims when enough is held free. Runs for the life of the process.
    static void start(Heap heap = systemHeap());
    static Heap systemHeap();
};
