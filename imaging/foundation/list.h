// imaging/foundation/list.h — singly linked lists of values, kept as a circle
// so that both ends are reached through the tail, and the lists of owned
// strings built on them.
//
// The list owns its nodes, never the values (the string lists own their
// strings while their flag says so). An operation on a list with a pending
// error returns that error and changes nothing.
#pragma once

#include "imaging/foundation/vexaerr.h"

#include <cstdint>

namespace vexa {

class Str;
class NLStr;

using ListValue = std::uintptr_t;

class List {
public:
    static constexpr std::uint32_t kFull = 0xFFFFFFFFu;

    List() = default;
    explicit List(ListValue value);
    virtual ~List() { clear(); }
    List(const List&) = delete;
    List& operator=(const List&) = delete;

    Error pendingError() const { return pending_; }
    std::uint32_t count() const { return count_; }

    Error append(ListValue value);
    Error prepend(ListValue value);
    // Unlinks the head and gives its value (out may be null).
    Error removeFirst(ListValue* out = nullptr);
    Error pop(ListValue* out);
    Error first(ListValue* out) const;
    Error last(ListValue* out) const;
    void clear();

protected:
    // Lets the string lists and tests fill a list to its limit.
    void setCountForTest(std::uint32_t count) { count_ = count; }

private:
    friend class ListCursor;
    struct Node {
        Node* next;
        ListValue value;
    };
    Error link(ListValue value, bool atEnd);
    // The value at the head or the tail, not removed.
    Error end(ListValue* out, bool head) const;

    Node* tail_ = nullptr;
    Error pending_ = 0;
    std::uint32_t count_ = 0;
};

// Walks a list: while hasMore(), take next(). The cursor does not own the
// list and must not outlive it.
class ListCursor {
public:
    explicit ListCursor(const List& list) : list_(list) {}
    ListValue next();
    bool hasMore() const;
    void step();
    void advance(std::uint32_t n);

private:
    const List& list_;
    const List::Node* current_ = nullptr;
};

// Lists whose values are heap strings the list made by copying the caller's.
class StrList : public List {
public:
    explicit StrList(bool owns = true) : owns_(owns) {}
    ~StrList() override;
    Error add(const Str& text, bool atEnd = true);
    bool ownsElements() const { return owns_; }

private:
    bool owns_;
};

class NLStrList : public List {
public:
    explicit NLStrList(bool owns = true) : owns_(owns) {}
    ~NLStrList() override { clear(); }
    Error insert(const NLStr& text, bool atEnd);
    Error add(const NLStr& text) { return insert(text, true); }
    Error addFirst(const NLStr& text) { return insert(text, false); }
    Error first(NLStr& out) const;
    Error last(NLStr& out) const;
    Error pop(NLStr& out);
    Error removeFirst();
    // Unlinks the head without deleting its string.
    Error dropFirst() { return List::removeFirst(nullptr); }
    void clear();
    bool ownsElements() const { return owns_; }

private:
    Error take(NLStr* out);
    bool owns_;
};

} // namespace vexa
