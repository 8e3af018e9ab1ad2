// imaging/api/ptrlistlist.cpp — lists of pointer lists.

#include "imaging/api/ptrlistlist.h"

namespace vexa {

Error PtrListList::pop(PtrList*& out)
{
    ListValue v = 0;
    const Error e = List::pop(&v);
    out = reinterpret_cast<PtrList*>(v);
    return e;
}

void PtrListList::clear()
{
    if (owns_) {
        ListCursor walk(*this);
        while (walk.hasMore()) {
            if (auto* list = reinterpret_cast<PtrList*>(walk.next()))
                delete list;
        }
    }
    List::clear();
}

} // namespace vexa
