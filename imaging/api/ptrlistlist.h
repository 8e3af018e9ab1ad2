// imaging/api/ptrlistlist.h — a list of pointer lists: the font lists of a
// page's texts, gathered while the page is written.
//
// While it owns its elements, clearing destroys each pointer list (null
// elements are skipped); otherwise it only links them. It always owns its
// nodes.
#pragma once

#include "imaging/foundation/list.h"
#include "imaging/model/moparr.h"

namespace vexa {

class PtrListList : public List {
public:
    explicit PtrListList(bool ownsElements) : owns_(ownsElements) {}
    ~PtrListList() override { clear(); }

    Error append(PtrList* list) { return List::append(reinterpret_cast<ListValue>(list)); }
    Error prepend(PtrList* list) { return List::prepend(reinterpret_cast<ListValue>(list)); }
    Error first(PtrList*& out) const { return typed(&List::first, out); }
    Error last(PtrList*& out) const { return typed(&List::last, out); }
    // Unlinks the head and hands its list out (not destroyed).
    Error pop(PtrList*& out);
    // Unlinks the head; its list is neither handed out nor destroyed.
    Error dropFirst() { return List::removeFirst(nullptr); }
    void clear();

private:
    Error typed(Error (List::*get)(ListValue*) const, PtrList*& out) const
    {
        ListValue v = 0;
        const Error e = (this->*get)(&v);
        out = reinterpret_cast<PtrList*>(v);
        return e;
    }
    bool owns_;
};

} // namespace vexa
