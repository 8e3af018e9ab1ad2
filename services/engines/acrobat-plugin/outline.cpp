// services/engines/acrobat-plugin/outline.cpp — bookmark lists in place.

#include "services/engines/acrobat-plugin/outline.h"

#include <qpdf/QPDFPageDocumentHelper.hh>

#include <set>

namespace pdfoutline {

namespace {

void unlink(QPDFObjectHandle item)
{
    QPDFObjectHandle parent = item.getKey("/Parent");
    QPDFObjectHandle prev = item.getKey("/Prev");
    QPDFObjectHandle next = item.getKey("/Next");
    if (prev.isDictionary()) {
        if (next.isDictionary())
            prev.replaceKey("/Next", next);
        else
            prev.removeKey("/Next");
    } else if (parent.isDictionary()) {
        if (next.isDictionary())
            parent.replaceKey("/First", next);
        else
            parent.removeKey("/First");
    }
    if (next.isDictionary()) {
        if (prev.isDictionary())
            next.replaceKey("/Prev", prev);
        else
            next.removeKey("/Prev");
    } else if (parent.isDictionary()) {
        if (prev.isDictionary())
            parent.replaceKey("/Last", prev);
        else
            parent.removeKey("/Last");
    }
    item.removeKey("/Prev");
    item.removeKey("/Next");
}

void link(QPDFObjectHandle parent, QPDFObjectHandle item)
{
    QPDFObjectHandle last = parent.getKey("/Last");
    item.replaceKey("/Parent", parent);
    if (last.isDictionary()) {
        last.replaceKey("/Next", item);
        item.replaceKey("/Prev", last);
    } else {
        parent.replaceKey("/First", item);
    }
    parent.replaceKey("/Last", item);
}

// Each item counts once (seen holds the items met so far; a loop runs
// through items kept as objects of their own): in a damaged file an item may
// list itself, or its parent, among its children, and counting it every time
// it was met doubled the walk at each level.
int countOpen(QPDFObjectHandle parent, int depth, std::set<QPDFObjGen>& seen)
{
    if (depth > 64)   // a looping tree is not followed further
        return 0;
    int count = 0;
    for (QPDFObjectHandle child : children(parent)) {
        if (child.isIndirect() && !seen.insert(child.getObjGen()).second)
            continue;
        const int below = countOpen(child, depth + 1, seen);
        if (below > 0)
            child.replaceKey("/Count", QPDFObjectHandle::newInteger(below));
        else
            child.removeKey("/Count");
        count += 1 + below;
    }
    return count;
}

} // namespace

QPDFObjectHandle root(QPDF& pdf, bool create)
{
    QPDFObjectHandle catalog = pdf.getRoot();
    QPDFObjectHandle outlines = catalog.getKey("/Outlines");
    if (outlines.isDictionary() || !create)
        return outlines.isDictionary() ? outlines : QPDFObjectHandle::newNull();
    outlines = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Outlines >>"));
    catalog.replaceKey("/Outlines", outlines);
    return outlines;
}

std::vector<QPDFObjectHandle> children(QPDFObjectHandle parent)
{
    std::vector<QPDFObjectHandle> items;
    if (!parent.isDictionary())
        return items;
    std::set<QPDFObjGen> seen;
    for (QPDFObjectHandle item = parent.getKey("/First"); item.isDictionary(); item = item.getKey("/Next")) {
        if (!seen.insert(item.getObjGen()).second)   // a list that loops ends where it repeats
            break;
        items.push_back(item);
    }
    return items;
}

std::string title(QPDFObjectHandle item)
{
    QPDFObjectHandle t = item.isDictionary() ? item.getKey("/Title") : QPDFObjectHandle::newNull();
    return t.isString() ? t.getUTF8Value() : std::string();
}

QPDFObjectHandle appendNew(QPDF& pdf, QPDFObjectHandle parent, const std::string& title)
{
    QPDFObjectHandle item = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    item.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(title));
    link(parent, item);
    return item;
}

void moveUnder(QPDFObjectHandle parent, QPDFObjectHandle item)
{
    unlink(item);
    link(parent, item);
}

QPDFObjectHandle childTitled(QPDFObjectHandle parent, const std::string& wanted)
{
    for (QPDFObjectHandle child : children(parent))
        if (title(child) == wanted)
            return child;
    return QPDFObjectHandle::newNull();
}

void setPageDestination(QPDFObjectHandle item, QPDFObjectHandle page)
{
    QPDFObjectHandle dest = QPDFObjectHandle::newArray();
    dest.appendItem(page);
    dest.appendItem(QPDFObjectHandle::newName("/FitBV"));
    dest.appendItem(QPDFObjectHandle::newInteger(0));
    item.removeKey("/A");
    item.replaceKey("/Dest", dest);
}

QPDFObjectHandle destinationPage(QPDF& pdf, QPDFObjectHandle item)
{
    QPDFObjectHandle dest = item.getKey("/Dest");
    if (!dest.isArray()) {
        QPDFObjectHandle action = item.getKey("/A");
        if (action.isDictionary() && action.getKey("/S").isNameAndEquals("/GoTo"))
            dest = action.getKey("/D");
    }
    if (dest.isName() || dest.isString()) {
        // A named destination: looked up in the catalog's /Dests.
        QPDFObjectHandle dests = pdf.getRoot().getKey("/Dests");
        if (dest.isName() && dests.isDictionary())
            dest = dests.getKey(dest.getName());
        if (dest.isDictionary())
            dest = dest.getKey("/D");
    }
    // Only a page of this document is a page to jump to: a damaged file's
    // destination may name any object, and a copy of the page tree's own
    // nodes into another document leaves that document unusable.
    QPDFObjectHandle page = dest.isArray() && dest.getArrayNItems() > 0 ? dest.getArrayItem(0)
                                                                         : QPDFObjectHandle::newNull();
    if (page.isDictionary() && page.isIndirect())
        for (const QPDFPageObjectHelper& p : QPDFPageDocumentHelper(pdf).getAllPages())
            if (p.getObjectHandle().isSameObjectAs(page))
                return page;
    return QPDFObjectHandle::newNull();
}

void recount(QPDF& pdf)
{
    QPDFObjectHandle outlines = root(pdf, false);
    if (!outlines.isDictionary())
        return;
    std::set<QPDFObjGen> seen{outlines.getObjGen()};
    const int count = countOpen(outlines, 0, seen);
    outlines.replaceKey("/Count", QPDFObjectHandle::newInteger(count));
}

} // namespace pdfoutline
