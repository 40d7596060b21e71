/*
 * Trims the heap once after the window is first shown, then keeps checking on a timer. Each check
 * schedules the next, so they never overlap, and the shared pointer captured by the pending
 * callback keeps the two heap functions alive.
 */
#include "program/heap_trim.h"

#include <QCoreApplication>
#include <memory>

#include "base/clock.h"
#include "desktop/window_helper.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {
void lookLater(std::shared_ptr<HeapTrim::Heap> heap) {
    Clock::instance().callLater(HeapTrim::kLook, QCoreApplication::instance(), [heap] {
        if (heap->heldFree() >= HeapTrim::kWorthTrimming) heap->trim();
        lookLater(heap);
    });
}
}  // namespace

void HeapTrim::start(Heap heap) {
    auto shared = std::make_shared<Heap>(std::move(heap));
    WindowHelper::whenShown(QCoreApplication::instance(), [shared] {
        Clock::instance().callLater(kAfterFirstPage, QCoreApplication::instance(), [shared] {
            shared->trim();
            lookLater(shared);
        });
    });
}

HeapTrim::Heap HeapTrim::systemHeap() {
#if defined(__GLIBC__)
    // fordblks counts the free bytes malloc still holds; the 0 asks for no spare room at the
    // heap's top.
    return {[] { return std::size_t(mallinfo2().fordblks); }, [] { malloc_trim(0); }};
#else
    // Other allocators give freed memory back by themselves.
    return {[] { return std::size_t(0); }, [] {}};
#endif
}
