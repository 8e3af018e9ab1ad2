// imaging/foundation/list.cpp — circular lists, their cursor and the string
// lists.

#include "imaging/foundation/list.h"

#include "imaging/foundation/str.h"

#include <new>

#undef VEXA_UNIT
// Keeps each list as a ring of nodes with a single pointer to the tail, whose next node is the
// head, so adding at either end or removing the head needs no walk. An allocation failure in the
// one-value constructor stays pending and blocks later operations, while a failed append or
// prepend only returns its error. ListCursor steps through the nodes without changing them, and
// the string lists use it to delete their strings before the nodes go.
#define VEXA_UNIT "list"

namespace vexa {

List::List(ListValue value)
{
    auto* node = static_cast<Node*>(vexamem_ObjectMemory(sizeof(Node)));
    if (!node) {
        pending_ = VEXA_ERROR(kErrNoMemory);
        return;
    }
    node->next = node;
    node->value = value;
    tail_ = node;
    count_ = 1;
}

Error List::link(ListValue value, bool atEnd)
{
    if (pending_)
        return pending_;
    if (count_ == kFull)
        return VEXA_ERROR(kErrListFull);
    auto* node = static_cast<Node*>(vexamem_ObjectMemory(sizeof(Node)));
    if (!node)
        return VEXA_ERROR(kErrNoMemory);
    node->next = nullptr;
    node->value = value;
    ++count_;
    if (tail_) {
        // The new node goes between tail and head either way, and moving tail_ alone decides which
        // end it joins. Linking D into A B C gives D A B C, or A B C D once tail_ moves to D.
        node->next = tail_->next;
        tail_->next = node;
        if (atEnd)
            tail_ = node;
    } else {
        tail_ = node;
        node->next = node;
    }
    return 0;
}

Error List::append(ListValue value) { return link(value, true); }
Error List::prepend(ListValue value) { return link(value, false); }

Error List::removeFirst(ListValue* out)
{
    if (out)
        *out = 0;
    if (pending_)
        return pending_;
    if (!tail_)
        return VEXA_WARNING(kErrListEmpty);
    Node* head = tail_->next;
    const ListValue value = head->value;
    if (head == tail_)
        tail_ = nullptr;
    else
        tail_->next = head->next;
    vexamem_Release(head);
    if (out)
        *out = value;
    --count_;
    return 0;
}

Error List::pop(ListValue* out)
{
    const Error e = removeFirst(out);
    return e ? VEXA_SITE(e) : 0;
}

Error List::end(ListValue* out, bool head) const
{
    if (out)
        *out = 0;
    if (pending_)
        return pending_;
    if (!tail_)
        return VEXA_WARNING(kErrListEmpty);
    if (out)
        *out = head ? tail_->next->value : tail_->value;
    return 0;
}

Error List::first(ListValue* out) const { return end(out, true); }
Error List::last(ListValue* out) const { return end(out, false); }

void List::clear()
{
    if (pending_ || !tail_)
        return;
    Node* node = tail_->next;
    while (true) {
        Node* next = node->next;
        // Compared before the release, because the ring has no null end: the node after the tail
        // is the head, which is already released by then.
        const bool last = node == tail_;
        vexamem_Release(node);
        if (last)
            break;
        node = next;
    }
    tail_ = nullptr;
    count_ = 0;
}

// A null current_ means before the head. The call after the tail returns 0 and rewinds, so a list
// A B yields A, B, 0, A. A stored value may also be 0, so hasMore is the test for the end.
ListValue ListCursor::next()
{
    const List::Node* tail = list_.tail_;
    if (!tail)
        return 0;
    if (!current_) {
        current_ = tail->next;
        return current_->value;
    }
    if (current_ == tail) {
        current_ = nullptr;
        return 0;
    }
    current_ = current_->next;
    return current_->value;
}

bool ListCursor::hasMore() const { return list_.tail_ && current_ != list_.tail_; }

// Unlike advance, this does nothing before the first next(); on the tail it stays put and does not
// rewind.
void ListCursor::step()
{
    if (current_ && current_ != list_.tail_)
        current_ = current_->next;
}

void ListCursor::advance(std::uint32_t n)
{
    const List::Node* tail = list_.tail_;
    if (!tail)
        return;
    // From the start position the first step lands on the head: in A B C, advance(2) rests on B
    // and next() then gives C. A larger n stops at the tail.
    for (; n > 0 && current_ != tail; --n)
        current_ = current_ ? current_->next : tail->next;
}

// String lists.

StrList::~StrList()
{
    // The strings are reached through the nodes, so they go first. The walk reads only nodes and
    // never looks into a string already deleted.
    if (owns_ && !pendingError()) {
        ListCursor walk(*this);
        while (walk.hasMore())
            delete reinterpret_cast<Str*>(walk.next());
    }
    List::clear();
}

namespace {

// Links a heap copy of text at either end; the copy is deleted when it or
// the link fails.
template <class Text>
Error linkCopy(List& list, const Text& text, bool atEnd)
{
    auto* copy = new (std::nothrow) Text(text);
    if (!copy)
        return VEXA_ERROR(kErrNoMemory);
    Error e = copy->pendingError();
    if (!e)
        e = atEnd ? list.append(reinterpret_cast<ListValue>(copy)) : list.prepend(reinterpret_cast<ListValue>(copy));
    if (e) {
        delete copy;
        return VEXA_SITE(e);
    }
    return 0;
}

// Copies the string at one end of the list into out.
Error copyEnd(const List& list, Error (List::*end)(ListValue*) const, NLStr& out)
{
    ListValue value = 0;
    if (Error e = (list.*end)(&value))
        return VEXA_SITE(e);
    if (!value)
        return VEXA_ERROR(kErrNullElement);
    out = *reinterpret_cast<const NLStr*>(value);
    return 0;
}

} // namespace

Error StrList::add(const Str& text, bool atEnd) { return linkCopy(*this, text, atEnd); }
Error NLStrList::insert(const NLStr& text, bool atEnd) { return linkCopy(*this, text, atEnd); }
Error NLStrList::first(NLStr& out) const { return copyEnd(*this, &List::first, out); }
Error NLStrList::last(NLStr& out) const { return copyEnd(*this, &List::last, out); }

// Deletes the unlinked string without consulting owns_; dropFirst is the call that leaves it
// alive. With a null out the text is simply discarded.
Error NLStrList::take(NLStr* out)
{
    ListValue value = 0;
    if (Error e = List::pop(&value))
        return e;
    if (!value)
        return VEXA_ERROR(kErrNullElement);
    auto* text = reinterpret_cast<NLStr*>(value);
    if (out)
        *out = *text;
    delete text;
    return 0;
}

Error NLStrList::pop(NLStr& out) { return take(&out); }
Error NLStrList::removeFirst() { return take(nullptr); }

// Hides List::clear, which is not virtual: called through a List reference, clear releases the
// nodes and leaves the strings.
void NLStrList::clear()
{
    if (owns_ && !pendingError()) {
        ListCursor walk(*this);
        while (walk.hasMore())
            delete reinterpret_cast<NLStr*>(walk.next());
    }
    List::clear();
}

} // namespace vexa
