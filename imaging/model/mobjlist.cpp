// imaging/model/mobjlist.cpp — the metaobject stack.

#include "imaging/model/mobjlist.h"

#undef VEXA_UNIT
// Keeps metaobject pointers in a general list by boxing each one in a small allocated block. The
// list holds the block's address, and removal unpacks the pointer and frees the block.
#define VEXA_UNIT "mobjlist"

namespace vexa {

namespace {

using Box = Metaobj*;

} // namespace

Error MObjList::append(Metaobj* const& metaobject, bool atBack)
{
    if (pending_)
        return pending_;
    void* block = nullptr;
    if (vexamem_Allocate(sizeof(Box), &block, __LINE__, VEXA_UNIT) || !block)
        return VEXA_ERROR(kErrNoMemory);
    *static_cast<Box*>(block) = metaobject;
    const auto value = reinterpret_cast<ListValue>(block);
    const Error e = atBack ? List::append(value) : List::prepend(value);
    // After a warning the list holds the box, so it is freed only on an error.
    if (isError(e))
        vexamem_Free(&block, __LINE__, VEXA_UNIT);
    return e;
}

Error MObjList::removeFirst(Metaobj*& out)
{
    if (pending_)
        return pending_;
    ListValue value = 0;
    if (Error e = List::removeFirst(&value))
        return e;
    if (!value)
        return VEXA_ERROR(kErrNullElement);
    void* block = reinterpret_cast<void*>(value);
    // Read before the box is freed; the metaobject itself lives on and passes to the caller.
    out = *static_cast<Box*>(block);
    vexamem_Free(&block, __LINE__, VEXA_UNIT);
    return 0;
}

void MObjList::clear()
{
    ListValue value = 0;
    while (count() > 0 && !isError(List::removeFirst(&value))) {
        if (void* block = reinterpret_cast<void*>(value))
            vexamem_Free(&block, __LINE__, VEXA_UNIT);
    }
    List::clear();
    // A cleared list accepts calls again.
    pending_ = 0;
}

} // namespace vexa
