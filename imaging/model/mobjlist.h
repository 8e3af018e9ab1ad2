// imaging/model/mobjlist.h — a stack of metaobjects between a producer that
// took them from a pipe and a consumer that takes them later.
//
// The list holds each metaobject pointer in a small box of its own and never
// owns the metaobjects: clearing or destroying it frees boxes and nodes only.
// The boxes still queued are freed by clear whatever the box flag says: a box
// nobody can reach again is memory lost.
#pragma once

#include "imaging/foundation/list.h"

namespace vexa {

class Metaobj;

class MObjList : public List {
public:
    explicit MObjList(bool freeBoxes = true) : freeBoxes_(freeBoxes) {}
    ~MObjList() override { clear(); }

    // Puts the metaobject in front (atBack puts it behind the last).
    Error append(Metaobj* const& metaobject, bool atBack = false);
    // The one in front; on an empty list the warning 0x251 and out unchanged.
    Error removeFirst(Metaobj*& out);
    void clear();

    Error pendingError() const { return pending_ ? pending_ : List::pendingError(); }
    bool freesBoxes() const { return freeBoxes_; }

private:
    bool freeBoxes_;
    Error pending_ = 0;
};

} // namespace vexa
