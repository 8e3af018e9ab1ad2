// services/engines/acrobat-plugin/outline.h — a PDF's bookmarks (/Outlines)
// as a linked list of items, changed in place in the document.
#pragma once

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <string>
#include <vector>

namespace pdfoutline {

// The /Outlines dictionary; with create, made when the document has none.
QPDFObjectHandle root(QPDF& pdf, bool create);
std::vector<QPDFObjectHandle> children(QPDFObjectHandle parent);
std::string title(QPDFObjectHandle item);
// A new item titled so, the last child of parent.
QPDFObjectHandle appendNew(QPDF& pdf, QPDFObjectHandle parent, const std::string& title);
// Takes the item out of its parent's list and makes it parent's last child.
void moveUnder(QPDFObjectHandle parent, QPDFObjectHandle item);
// The first child of parent of that title (one level deep); null when none.
QPDFObjectHandle childTitled(QPDFObjectHandle parent, const std::string& title);
// Jumps to the page, fitting the page's width: [page /FitBV 0].
void setPageDestination(QPDFObjectHandle item, QPDFObjectHandle page);
// The page an item jumps to (its /Dest or a go-to action); null when none.
QPDFObjectHandle destinationPage(QPDF& pdf, QPDFObjectHandle item);
// Sets the visible-descendant counts of the whole tree (every item open).
void recount(QPDF& pdf);

} // namespace pdfoutline
