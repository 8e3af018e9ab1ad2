// imaging/datastreams/fontmap.cpp — reading the font-mapping file, and its
// lookup tables.

#include "imaging/datastreams/fontmap.h"

#include "imaging/api/file.h"

#include <strings.h>

#include <cctype>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#undef VEXA_UNIT
#define VEXA_UNIT "dsmgr"

namespace vexa {

namespace {

constexpr std::uint16_t kErrLineRefused = 1027;
constexpr std::uint32_t kLineBuffer = 256;
constexpr std::size_t kNameLength = 8;
constexpr std::size_t kGridDigits = 16;

// '?' ranks below every other byte, so patterns sort before the names
// they cover.
int rank(char c) { return c == '?' ? -1 : static_cast<unsigned char>(c); }

int comparePatterns(const Str& a, const Str& b)
{
    const std::uint16_t n = a.length() < b.length() ? a.length() : b.length();
    for (std::uint16_t i = 0; i < n; ++i) {
        const int d = rank(a.text()[i]) - rank(b.text()[i]);
        if (d != 0)
            return d;
    }
    return int(a.length()) - int(b.length());
}

bool sameKey(const std::string_view a, const char* b) { return a.size() == std::strlen(b) && strncasecmp(a.data(), b, a.size()) == 0; }

using Tokens = std::vector<std::string_view>;

Tokens tokensOf(const char* line)
{
    Tokens out;
    const std::string_view text(line);
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && std::strchr(" \t\r\n", text[i]))
            ++i;
        const std::size_t start = i;
        while (i < text.size() && !std::strchr(" \t\r\n", text[i]))
            ++i;
        if (i > start)
            out.push_back(text.substr(start, i - start));
    }
    return out;
}

bool number(const Tokens& t, std::size_t i, std::int32_t& out)
{
    if (i >= t.size() || t[i].empty() || t[i].size() > 4)
        return false;
    out = 0;
    for (char c : t[i]) {
        if (c < '0' || c > '9')
            return false;
        out = out * 10 + (c - '0');
    }
    return true;
}

bool name(const Tokens& t, std::size_t i)
{
    if (i >= t.size() || t[i].size() != kNameLength)
        return false;
    for (char c : t[i]) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '?')
            return false;
    }
    return true;
}

bool word(const Tokens& t, std::size_t i, const char* keyword) { return i < t.size() && sameKey(t[i], keyword); }
bool comment(const Tokens& t, std::size_t i) { return i < t.size() && t[i][0] == '*'; }

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// The first of two entries with one key counts: a later one is dropped.
template <class Key>
bool holdsKey(const MatchTree<Key>& tree, const Key& key)
{
    for (const MatchNode<Key>* here = tree.root(); here;) {
        if (*here->key() == key)
            return true;
        here = here->direction(key) > 0 ? here->left() : here->right();
    }
    return false;
}

template <class Key>
void insertFirst(MatchTree<Key>& tree, MatchNode<Key>* node)
{
    if (holdsKey(tree, *node->key())) {
        delete node;
        return;
    }
    tree.insert(node);
}

// One entry read from a line, ready to go into its table.
struct Entry {
    enum Kind { none, codePage, codePageName, fontName, typeface, typefaceWidth, grid } kind = none;
    Str text;
    std::int32_t key = 0, first = -1, second = -1;
    std::uint8_t gridBytes[8] = {};
};

// The line's entry, or false when it breaks its form.
bool parseLine(const Tokens& t, Entry& e)
{
    std::int32_t a = 0, b = 0, c = 0, d = 0;
    if (word(t, 0, "CP")) {
        if (!number(t, 1, a) || !word(t, 2, "=") || !word(t, 3, "CP") || !number(t, 4, b))
            return false;
        e.kind = Entry::codePage;
        e.key = a;
        e.first = b;
        return true;
    }
    if (word(t, 0, "CPN")) {
        if (!name(t, 1) || !word(t, 2, "=") || !word(t, 3, "CP") || !number(t, 4, a))
            return false;
        e.kind = Entry::codePageName;
        e.text = Str(t[1].data(), static_cast<std::uint16_t>(t[1].size()));
        e.first = a;
        return true;
    }
    if (word(t, 0, "FN")) {
        if (!name(t, 1) || !word(t, 2, "="))
            return false;
        const bool typefaceFirst = word(t, 3, "FGID");
        if (!typefaceFirst && !word(t, 3, "FW"))
            return false;
        if (!number(t, 4, a))
            return false;
        const char* other = typefaceFirst ? "FW" : "FGID";
        std::int32_t typefaceValue = typefaceFirst ? a : -1;
        std::int32_t widthValue = typefaceFirst ? -1 : a;
        if (word(t, 5, other)) {
            if (!number(t, 6, b))
                return false;
            (typefaceFirst ? widthValue : typefaceValue) = b;
        } else if (t.size() > 5 && !comment(t, 5)) {
            return false;
        }
        e.kind = Entry::fontName;
        e.text = Str(t[1].data(), static_cast<std::uint16_t>(t[1].size()));
        e.first = typefaceValue;
        e.second = widthValue;
        return true;
    }
    if (word(t, 0, "FGID")) {
        if (!number(t, 1, a) || !word(t, 2, "=") || !word(t, 3, "FGID") || !number(t, 4, b))
            return false;
        e.kind = Entry::typeface;
        e.key = a;
        e.first = b;
        return true;
    }
    if (word(t, 0, "FGID_FW")) {
        if (!number(t, 1, a) || !number(t, 2, b) || !word(t, 3, "=") || !word(t, 4, "FGID_FW") || !number(t, 5, c) ||
            !number(t, 6, d))
            return false;
        e.kind = Entry::typefaceWidth;
        e.key = a * 65536 + b;
        e.first = c;
        e.second = d;
        return true;
    }
    if (word(t, 0, "DEFAULT")) {
        if (!word(t, 1, "=") || !word(t, 2, "GRID") || t.size() < 4 || t[3].size() != kGridDigits)
            return false;
        for (std::size_t i = 0; i < 8; ++i) {
            const int hi = hexDigit(t[3][2 * i]);
            const int lo = hexDigit(t[3][2 * i + 1]);
            if (hi < 0 || lo < 0)
                return false;
            e.gridBytes[i] = static_cast<std::uint8_t>(hi << 4 | lo);
        }
        e.kind = Entry::grid;
        return true;
    }
    return false;
}

template <class T>
Error tableOf(T*& table)
{
    if (!table)
        table = new (std::nothrow) T;
    return table ? 0 : makeError(kErrNoMemory, VEXA_UNIT, __LINE__);
}

Error insertName(NameMapTable*& table, const Entry& e)
{
    if (Error err = tableOf(table))
        return err;
    if (Error err = e.text.pendingError())
        return withSite(err, VEXA_UNIT, __LINE__);
    const bool pattern = std::memchr(e.text.text(), '?', e.text.length()) != nullptr;
    NameMapNode* node = pattern ? new (std::nothrow) NamePatternNode(e.text, e.first, e.second)
                                : new (std::nothrow) NameMapNode(e.text, e.first, e.second);
    if (!node)
        return makeError(kErrNoMemory, VEXA_UNIT, __LINE__);
    insertFirst(pattern ? table->patterns : table->names, static_cast<MatchNode<StrKey>*>(node));
    return 0;
}

Error insertNumber(NumberMatchTree*& table, const Entry& e)
{
    if (Error err = tableOf(table))
        return err;
    auto* node = new (std::nothrow) NumberMapNode(e.key, e.first, e.second);
    if (!node)
        return makeError(kErrNoMemory, VEXA_UNIT, __LINE__);
    insertFirst(*table, static_cast<MatchNode<std::int32_t>*>(node));
    return 0;
}

Error store(const Entry& e, FontMapTables& tables)
{
    switch (e.kind) {
    case Entry::codePage: return insertNumber(tables.codePages, e);
    case Entry::codePageName: return insertName(tables.codePageNames, e);
    case Entry::fontName: return insertName(tables.fontNames, e);
    case Entry::typeface: return insertNumber(tables.typefaces, e);
    case Entry::typefaceWidth: return insertNumber(tables.typefaceWidths, e);
    case Entry::grid: {
        Str grid(reinterpret_cast<const char*>(e.gridBytes), 8);
        if (Error err = grid.pendingError())
            return withSite(err, VEXA_UNIT, __LINE__);
        tables.defaultGrid = grid;
        return withSite(tables.defaultGrid.pendingError(), VEXA_UNIT, __LINE__);
    }
    case Entry::none: break;
    }
    return 0;
}

} // namespace

int NamePatternNode::score(const StrKey& key) const
{
    const Str& pattern = this->key()->text;
    if (key.text.length() != pattern.length())
        return 0;
    int wild = 0;
    for (std::uint16_t i = 0; i < pattern.length(); ++i) {
        if (pattern.text()[i] == '?')
            ++wild;
        else if (pattern.text()[i] != key.text.text()[i])
            return 0;
    }
    return 1 + wild;
}

int NamePatternNode::direction(const StrKey& key) const { return comparePatterns(key.text, this->key()->text) < 0 ? 1 : 0; }

int NamePatternNode::order(const MatchNode& other) const
{
    return comparePatterns(this->key()->text, other.key()->text) < 0 ? 1 : 0;
}

const NameMapNode* NameMapTable::find(const Str& name) const
{
    const StrKey key{name};
    if (auto* plain = names.findBest(key))
        return static_cast<const NameMapNode*>(plain);
    return static_cast<const NameMapNode*>(patterns.findBest(key));
}

void FontMapTables::destroy()
{
    delete fontNames;
    delete codePageNames;
    delete codePages;
    delete typefaces;
    delete typefaceWidths;
    fontNames = codePageNames = nullptr;
    codePages = typefaces = typefaceWidths = nullptr;
}

std::int32_t mapNumber(const NumberMatchTree* tree, std::int32_t key, std::int32_t* second)
{
    const auto* node = tree ? static_cast<const NumberMapNode*>(tree->findBest(key)) : nullptr;
    if (second)
        *second = node ? node->second : -1;
    return node ? node->first : -1;
}

Error ReadFontMappingFile(const char* path, FontMapTables& tables)
{
    File file(path);
    std::uint16_t opened = 0;
    Error result = 0;
    if (passOn(result, file.pendingError(), VEXA_UNIT, __LINE__) ||
        passOn(result, file.open(opened, 0, kOpenExisting, kAccessReadShareRead), VEXA_UNIT, __LINE__))
        return result;
    Error warning = 0;
    char line[kLineBuffer];
    for (std::uint32_t number = 1;; ++number) {
        bool endOfFile = false;
        if (passOn(result, file.readLine(line, sizeof line, endOfFile), VEXA_UNIT, __LINE__))
            return result;
        if (endOfFile)
            break;
        if (std::strcmp(line, "\n") == 0 || line[0] == '\0')
            continue;
        const Tokens tokens = tokensOf(line);
        if (!tokens.empty() && tokens[0][0] == '*')
            continue;
        Entry entry;
        if (tokens.empty() || !parseLine(tokens, entry)) {
            warning = makeWarning(kErrLineRefused, VEXA_UNIT, __LINE__, number);
            continue;
        }
        if (passOn(result, store(entry, tables), VEXA_UNIT, __LINE__))
            return result;
    }
    file.close();
    return warning ? warning : result;
}

} // namespace vexa
