// server/repository/velcor/selection.h — the selection language of views,
// document searches and full-text searches.
//
// A small closed language, parsed into a tree and evaluated over a
// document's items; nothing in it is ever run as code:
//
//     selection  := or
//     or         := and { OR and }
//     and        := unary { AND unary }
//     unary      := NOT unary | primary
//     primary    := "(" selection ")" | @All | comparison | "words"
//     comparison := [item] op [operand]
//     op         := = | <> | != | < | > | <= | >= | CONTAINS | BEGINS
//     operand    := number | "text" | month/day/year
//
// Texts are in double quotes with "" for a quote; keywords and item names
// ignore case; texts compare ignoring case. [$FILE] with = or CONTAINS, and
// a bare quoted text, match words of the document's word index. An item
// with several values matches when one of them does; a missing item reads
// as one empty text. An operand left out is the empty text.
#pragma once

#include "server/repository/velcor/records.h"

#include <functional>
#include <memory>
#include <string>

namespace velcor {

struct SelectionNode;

class Selection {
public:
    // Throws Error(kErrSelection) for text outside the language.
    static Selection parse(const std::string& text);

    Selection(Selection&&) noexcept;
    Selection& operator=(Selection&&) noexcept;
    ~Selection();

    // words(phrase) tells whether the document's word index holds the phrase.
    bool matches(const DocumentRecord& doc, const std::function<bool(const std::string&)>& words) const;
    bool usesWords() const noexcept { return usesWords_; }

private:
    explicit Selection(std::unique_ptr<SelectionNode> root, bool usesWords);
    std::unique_ptr<SelectionNode> root_;
    bool usesWords_ = false;
};

// Seconds since 1 January 1970 UTC of a month/day/year text; false when the
// text is no such date.
bool parseCalendarDate(const std::string& text, double& seconds);

}  // namespace velcor
