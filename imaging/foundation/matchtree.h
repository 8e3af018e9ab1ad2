// imaging/foundation/matchtree.h — the unbalanced search trees that hold the
// data-stream manager's mapping tables.
//
// Each node scores how well it matches a search key (0 no match, 1 exact,
// larger a partial match, smaller being better), so that a search returns
// the exact entry or the best partial one met on its path. The tree owns its
// nodes; a node's destructor destroys its subtrees.
#pragma once

#include "imaging/foundation/str.h"

#include <cstdint>

namespace vexa {

template <class Key>
class MatchNode {
public:
    explicit MatchNode(const Key& key) : key_(key) {}
    virtual ~MatchNode()
    {
        delete left_;
        delete right_;
    }
    MatchNode(const MatchNode&) = delete;
    MatchNode& operator=(const MatchNode&) = delete;

    const Key* key() const { return &key_; }
    // 0 no match, 1 exact, above 1 partial (smaller is better).
    virtual int score(const Key& key) const { return key == key_ ? 1 : 0; }
    // Above 0 continues the search on the left, otherwise on the right.
    virtual int direction(const Key& key) const { return key < key_ ? 1 : 0; }
    // Where a new node goes: above 0 the right subtree, 0 the left, below 0
    // in this node's place with this node as its right child.
    virtual int order(const MatchNode& other) const { return key_ < other.key_ ? 1 : 0; }

    MatchNode* left() const { return left_; }
    MatchNode* right() const { return right_; }

private:
    template <class>
    friend class MatchTree;
    Key key_;
    MatchNode* left_ = nullptr;
    MatchNode* right_ = nullptr;
};

template <class Key>
class MatchTree {
public:
    using Node = MatchNode<Key>;

    MatchTree() = default;
    ~MatchTree() { delete root_; }
    MatchTree(const MatchTree&) = delete;
    MatchTree& operator=(const MatchTree&) = delete;

    Node* root() const { return root_; }

    // The tree takes the node (node is cleared). A node of an equal key takes
    // the old one's place and children, and the old one is destroyed.
    void insert(Node*& node)
    {
        Node* fresh = node;
        node = nullptr;
        if (!fresh)
            return;
        Node** link = &root_;
        while (*link) {
            Node* here = *link;
            if (*here->key() == *fresh->key()) {
                fresh->left_ = here->left_;
                fresh->right_ = here->right_;
                here->left_ = here->right_ = nullptr;
                *link = fresh;
                delete here;
                return;
            }
            const int order = here->order(*fresh);
            if (order > 0) {
                link = &here->right_;
            } else if (order < 0) {
                fresh->right_ = here;
                *link = fresh;
                return;
            } else {
                link = &here->left_;
            }
        }
        *link = fresh;
    }

    // The exact entry on the search path, else the best partial one met, else null.
    Node* findBest(const Key& key) const
    {
        Node* best = nullptr;
        int bestScore = 0;
        for (Node* here = root_; here;) {
            const int s = here->score(key);
            if (s == 1)
                return here;
            if (s > 1 && (bestScore == 0 || s < bestScore)) {
                best = here;
                bestScore = s;
            }
            here = here->direction(key) > 0 ? here->left_ : here->right_;
        }
        return best;
    }

private:
    Node* root_ = nullptr;
};

// Keys of the two instantiations: numbers, and strings ordered byte by byte.
using NumberMatchTree = MatchTree<std::int32_t>;

struct StrKey {
    Str text;
    bool operator==(const StrKey& o) const { return text == o.text; }
    bool operator<(const StrKey& o) const;
};
using StrMatchTree = MatchTree<StrKey>;

} // namespace vexa
