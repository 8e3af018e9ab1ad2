// tests/support/cpdoc_search_cases.h — one small assembly of compound-document
// links and the tree a list search must build from it under every switch, in
// both directions, for the link searches of each library type.
//
// asm holds sub1, sub2 and part at two versions (the first link removed to
// the screw); sub1 holds part at both versions and the screw; sub2 holds part
// and the screw, plainly and by reference; part holds the screw; the screw
// holds sub1, back up the tree. A tree is written as
// (parent>child@version children...), documents by title, a reference
// marked r and written by its user alone.
#pragma once

#include "core/objects/compound/cpdoctree.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace qantest {

struct CpDocCaseLink {
    const char* from;
    const char* to;
    LONG sequence;
    int toVersion;        // 1 or 2 (part only has a second); 0: no version named
    LONG relationFrom;    // 1: a reference
};

inline const std::vector<CpDocCaseLink>& cpDocCaseLinks()
{
    static const std::vector<CpDocCaseLink> links = {
        {"asm", "sub1", 1, 0, 0},   {"asm", "sub2", 2, 0, 0},   {"asm", "part", 3, 1, 0},
        {"asm", "screw", -1, 0, 0},  // removed
        {"asm", "part", 4, 2, 0},    // the part again, at its later version
        {"sub1", "part", 1, 2, 0},  {"sub1", "screw", 2, 0, 0},
        {"sub1", "part", 3, 1, 0},   // and its earlier one from another user
        {"sub2", "part", 1, 1, 0},  {"sub2", "screw", 2, 0, 0},
        {"sub2", "screw", 3, 0, 1},  // a reference beside the plain link
        {"part", "screw", 1, 0, 0},
        {"screw", "sub1", 1, 0, 0},  // back up the tree
    };
    return links;
}

// The settings of one search; each library type's test holds the tree it
// must build for each, by what: the stores read links in their own order and
// differ in what a removed link or a reference beside a plain one becomes.
struct CpDocSearchCase {
    const char* what;
    LONG direction;
    DWORD depthMode;
    LONG repeat, versions, removed;
    const char* document;   // the tree's document: its parent in direction 0, else its child
};

inline const std::vector<CpDocSearchCase>& cpDocSearchCases()
{
    static const std::vector<CpDocSearchCase> cases = {
        {"children, every level", 0, 0, 0, 0, 0, "asm"},
        {"children, first level", 0, 1, 0, 0, 0, "asm"},
        {"children, every version", 0, 0, 0, 1, 0, "asm"},
        {"children, removed too", 0, 0, 0, 0, 1, "asm"},
        {"children, repeats, first level", 0, 1, 1, 0, 1, "asm"},
        {"children, every version and repeats, first level", 0, 1, 1, 1, 0, "asm"},
        {"parents of the screw, every level", 1, 0, 0, 0, 0, "screw"},
        {"parents of the screw, first level", 1, 1, 0, 0, 0, "screw"},
        {"parents of the part, every level", 1, 0, 0, 0, 0, "part"},
        {"parents of the part, every version", 1, 0, 0, 1, 0, "part"},
        {"parents of the part, repeats round the loop once", 1, 0, 1, 0, 0, "part"},
        {"parents of the screw, repeats, first level", 1, 1, 1, 1, 1, "screw"},
    };
    return cases;
}

// The tree below a node as the cases write it; title(id) names a document,
// second(id) says whether it is the part's later version.
inline std::string cpDocCaseTree(const CpDoc* node, const std::function<std::string(const DocId&)>& title,
                                 const std::function<bool(const DocId&)>& second)
{
    std::string text;
    for (DWORD i = 0; i < cpDocChildCount(node); ++i) {
        const CpDoc* e = cpDocChild(node, i);
        text += "(" + title(e->parent) + ">";
        text += e->lRelationFromFlag ? std::string("r") : title(e->child) + "@" + (second(e->child) ? "2" : "1");
        text += std::string(e->lSequence < 0 ? "-" : "") + cpDocCaseTree(e, title, second) + ")";
    }
    return text;
}

}  // namespace qantest
