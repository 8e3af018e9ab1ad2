// server/repository/brixom/objp/storedsearch.cpp — a search kept in the
// repository turned into a criteria search: its folder, its property
// criteria and its content criteria read back out of its search text.
//
// The text is only read here: each value is taken as the data it stands for
// (a quoted value loses its quotes, doubled quotes become one) and goes into
// the criteria list, from which the document search binds it again.

#include "server/repository/brixom/objp/objpsearch.h"

#include "core/objects/queries/query.h"
#include "core/objects/session/docid.h"
#include "core/util/oleauto.h"
#include "core/util/safestring.h"
#include "core/util/vyxtime.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace objp {

namespace {

// Where a search names the stored search it loads: the document id of the
// stored search (its item id is the stored search's id).
constexpr std::size_t kStoredSearchDocId = 8780;
constexpr std::size_t kSearchFolderIdChars = 10;
constexpr LONG kSearchKindDocuments = 7;
constexpr LONG kSearchRows = 4;
constexpr DWORD kSearchByCriteria = 1;

std::string ssLower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

void ssSkipBlanks(const std::string& text, std::size_t* pos)
{
    while (*pos < text.size() && std::isspace(static_cast<unsigned char>(text[*pos])))
        ++*pos;
}

// The next blank-separated token; empty at the end.
std::string ssToken(const std::string& text, std::size_t* pos)
{
    ssSkipBlanks(text, pos);
    const std::size_t start = *pos;
    while (*pos < text.size() && !std::isspace(static_cast<unsigned char>(text[*pos])))
        ++*pos;
    return text.substr(start, *pos - start);
}

LONG ssCountOpen(const std::string& text, std::size_t* pos)
{
    LONG count = 0;
    for (;;) {
        ssSkipBlanks(text, pos);
        if (*pos >= text.size() || text[*pos] != '(')
            return count;
        ++count;
        ++*pos;
    }
}

// Where the builder wraps a criterion in a pair of parentheses of its own
// (and anyone may): the innermost "(" before a criterion and the first ")"
// after it enclose that criterion alone, so they are dropped from its counts,
// and the criterion reads back as it was written.
void ssDropOwnParens(VyxCriteria* c)
{
    if (c->lOpenParens > 0 && c->lCloseParens > 0) {
        --c->lOpenParens;
        --c->lCloseParens;
    }
}

bool ssIsWordChar(char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_'; }

// The links before a criterion: "and" or "or", either followed by "not", or
// "not" alone, as the builder writes a criterion's link and second link; the
// position after them, unchanged when there are none.
std::size_t ssReadLinks(const std::string& text, std::size_t pos, VyxCriteria* previous)
{
    std::size_t at = pos;
    const std::string first = ssLower(ssToken(text, &at));
    if (first != "and" && first != "or" && first != "not")
        return pos;
    vyxutil_utlSafeStrcpy(previous->achLogical1, sizeof previous->achLogical1, first.c_str());
    std::size_t after = at;
    if (first != "not" && ssLower(ssToken(text, &after)) == "not") {
        vyxutil_utlSafeStrcpy(previous->achLogical2, sizeof previous->achLogical2, "not");
        at = after;
    }
    return at;
}

// The operator of a criterion: one token, or the two words "not like".
std::string ssReadOperator(const std::string& text, std::size_t* pos)
{
    const std::string op = ssToken(text, pos);
    if (ssLower(op) != "not")
        return op;
    std::size_t at = *pos;
    const std::string second = ssToken(text, &at);
    if (ssLower(second) != "like")
        return op;
    *pos = at;
    return op + " " + second;
}

// The parts of a search text, found in a lower-case copy outside its quoted
// values: a value may hold " order by " or " where " as data.
class SsSearchText {
public:
    explicit SsSearchText(const std::string& text) : lower_(ssLower(text)), quoted_(text.size(), false)
    {
        bool inside = false;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\'')
                inside = !inside;   // a doubled quote turns it off and on again
            quoted_[i] = inside;
        }
    }
    // The first mark at or after from outside quotes; a mark that ends in a
    // letter must end a word there. npos when there is none.
    std::size_t find(const char* mark, std::size_t from = 0) const
    {
        const std::size_t length = std::strlen(mark);
        for (std::size_t at = lower_.find(mark, from); at != std::string::npos; at = lower_.find(mark, at + 1)) {
            const std::size_t end = at + length;
            if (quoted_[at] || (ssIsWordChar(mark[length - 1]) && end < lower_.size() && ssIsWordChar(lower_[end])))
                continue;
            return at;
        }
        return std::string::npos;
    }

private:
    std::string lower_;
    std::vector<bool> quoted_;
};

// A date as the repository's search text writes it (yyyyMMddTHHmmss, a
// final Z allowed) back into the product's time text; false for another value.
bool ssDateBack(std::string* value)
{
    const std::string& v = *value;
    const std::size_t n = v.size();
    if ((n != 15 && !(n == 16 && v[15] == 'Z')) || v[8] != 'T')
        return false;
    for (std::size_t i = 0; i < 15; ++i)
        if (i != 8 && !std::isdigit(static_cast<unsigned char>(v[i])))
            return false;
    SYSTEMTIME utc{};
    utc.wYear = static_cast<WORD>(std::atoi(v.substr(0, 4).c_str()));
    utc.wMonth = static_cast<WORD>(std::atoi(v.substr(4, 2).c_str()));
    utc.wDay = static_cast<WORD>(std::atoi(v.substr(6, 2).c_str()));
    utc.wHour = static_cast<WORD>(std::atoi(v.substr(9, 2).c_str()));
    utc.wMinute = static_cast<WORD>(std::atoi(v.substr(11, 2).c_str()));
    utc.wSecond = static_cast<WORD>(std::atoi(v.substr(13, 2).c_str()));
    char text[64] = {};
    if (FAILED(vyxutil_timeGetVyxTimeStringFromSystemTime(text, sizeof text, &utc)))
        return false;
    *value = text;
    return true;
}

// The property criteria between " where " and the end of the criteria part.
HRESULT ssReadCriteria(VyxSearch* search, const std::string& text, ObjpContext* context)
{
    std::size_t pos = 0;
    VyxCriteria* previous = nullptr;
    for (;;) {
        ssSkipBlanks(text, &pos);
        if (pos >= text.size())
            return S_OK;
        if (previous)
            pos = ssReadLinks(text, pos, previous);
        VyxCriteria c{};
        c.lOpenParens = ssCountOpen(text, &pos);
        const std::string name = ssToken(text, &pos);
        const std::string op = ssReadOperator(text, &pos);
        if (name.empty() || op.empty())
            return S_OK;
        vyxutil_utlSafeStrcpy(c.achPropertyName, sizeof c.achPropertyName, name.c_str());
        vyxutil_utlSafeStrcpy(c.achSearchOp, sizeof c.achSearchOp, op.c_str());
        const std::size_t taken = vyxsearchp_SQLQueryReadValue(&c, text, pos);
        if (taken == pos)
            return S_OK;   // no value: the text ends here
        pos = taken;
        ssDropOwnParens(&c);
        std::string value = c.achValue;
        if (searchPropertyType(name, context) == brx::kPropertyDate && ssDateBack(&value))
            vyxutil_utlSafeStrcpy(c.achValue, sizeof c.achValue, value.c_str());
        HRESULT hr = vyxdmobj_VyxQueryCriteriaListAdd(&search->criteria, &c);
        if (FAILED(hr))
            return hr;
        previous = static_cast<VyxCriteria*>(search->criteria.pArray.get()) + (search->criteria.dwNumInList - 1);
    }
}

// The content criteria after " contents has ": a phrase (PHRASE or WORD and
// its value), its ordering and its distance; another token ends them.
HRESULT ssReadContents(VyxSearch* search, std::string text)
{
    // The provider writes "(PHRASE='…',ORDERING=…,DISTANCE=…)": outside
    // quotes its commas and equals signs part tokens as blanks do.
    bool quoted = false;
    for (char& ch : text) {
        if (ch == '\'')
            quoted = !quoted;
        else if (!quoted && (ch == ',' || ch == '='))
            ch = ' ';
    }
    std::size_t pos = 0;
    for (;;) {
        VyxCriteria c{};
        c.lOpenParens = ssCountOpen(text, &pos);
        std::size_t at = pos;
        const std::string kind = ssLower(ssToken(text, &at));
        if (kind != "word" && kind != "phrase")
            return S_OK;
        const std::size_t taken = vyxsearchp_SQLQueryReadValue(&c, text, at);
        if (taken == at)
            return S_OK;
        pos = taken;
        c.lOrder = 0;
        c.lDistance = 0;
        at = pos;
        if (ssLower(ssToken(text, &at)) == "ordering") {
            c.lOrder = ssLower(ssToken(text, &at)) == "inorder" ? 0 : 1;
            pos = at;
        }
        at = pos;
        if (ssLower(ssToken(text, &at)) == "distance") {
            std::string number = ssToken(text, &at);
            while (!number.empty() && number.back() == ')') {
                number.pop_back();
                ++c.lCloseParens;
            }
            c.lDistance = std::atol(number.c_str());
            pos = at;
        }
        while (pos < text.size() && (text[pos] == ')' || std::isspace(static_cast<unsigned char>(text[pos])))) {
            if (text[pos] == ')')
                ++c.lCloseParens;
            ++pos;
        }
        ssDropOwnParens(&c);
        HRESULT hr = vyxdmobj_VyxQueryCriteriaListAdd(&search->contents, &c);
        if (FAILED(hr))
            return hr;
        auto* last = static_cast<VyxCriteria*>(search->contents.pArray.get()) + (search->contents.dwNumInList - 1);
        pos = ssReadLinks(text, pos, last);
    }
}

HRESULT loadStoredSearch(DmObj* record, ObjpContext* context)
{
    Operation op(context, "vyxsearchp_LoadStoredSearch");
    auto* search = reinterpret_cast<VyxSearch*>(record);
    const auto* document = reinterpret_cast<const DocId*>(reinterpret_cast<const BYTE*>(record) + kStoredSearchDocId);
    const std::string id(document->id.brixom.achItemId,
                         ::strnlen(document->id.brixom.achItemId, sizeof document->id.brixom.achItemId));
    if (id.empty())
        return op.finish(E_INVALIDARG);
    plat::ComRef<brx::IBrxStoredSearch> stored;
    HRESULT hr = repositoryObjectGet(stored.out(), brx::kTypeStoredSearch, id, brx::IID_IBrxStoredSearch, context);
    if (FAILED(hr))
        return op.finish(hr);
    BSTR user = plat::bstrFromUtf8(context->achUserName);
    hr = stored->Prepare(user);
    plat::SysFreeString(user);
    if (FAILED(hr))
        return op.finish(hr);
    char* folder = reinterpret_cast<char*>(record) + kSearchFolderIdBrixom;
    plat::Variant folderName;
    BSTR property = plat::bstrFromUtf8("SearchFolderName");
    hr = stored->GetSearchProperty(property, &folderName);
    plat::SysFreeString(property);
    char folderText[kSearchFolderIdChars + 1] = {};
    if (SUCCEEDED(hr) && folderName.vt != plat::VT_EMPTY && folderName.vt != plat::VT_NULL)
        vyxutil_oleGetStringFromVariant(folderText, sizeof folderText, &folderName);
    std::memcpy(folder, folderText, sizeof folderText);
    BSTR queryText = nullptr;
    hr = stored->get_QueryText(&queryText);
    if (FAILED(hr))
        return op.finish(hr);
    const std::string text = takeText(queryText);
    if (text.empty())
        return op.finish(S_OK);
    search->lSearchType = kSearchKindDocuments;
    search->lSubType = kSearchRows;
    search->dwCriteriaFlags = kSearchByCriteria;
    search->dwLibCriteriaFlags = 0;
    vyxdmobj_VyxQueryCriteriaListFree(&search->criteria);
    vyxdmobj_VyxQueryCriteriaListFree(&search->contents);

    const SsSearchText parts(text);
    const std::size_t where = parts.find(" where ");
    const std::size_t contents = parts.find(" contents has ");
    const std::size_t order = parts.find(" order by ");
    const auto endOf = [&](std::size_t from) {
        std::size_t end = text.size();
        for (const char* mark : {" count", " contents has ", " order by "}) {
            const std::size_t at = parts.find(mark, from);
            if (at != std::string::npos && at < end)
                end = at;
        }
        return end;
    };
    if (where != std::string::npos) {
        const std::size_t from = where + 7;
        hr = ssReadCriteria(search, text.substr(from, endOf(from) - from), context);
        if (FAILED(hr))
            return op.finish(hr);
    }
    if (contents != std::string::npos) {
        const std::size_t from = contents + 14;
        const std::size_t end = order != std::string::npos && order > from ? order : text.size();
        hr = ssReadContents(search, text.substr(from, end - from));
    }
    return op.finish(hr);
}

}  // namespace

std::size_t vyxsearchp_SQLQueryReadValue(VyxCriteria* criterion, const std::string& text, std::size_t pos)
{
    ssSkipBlanks(text, &pos);
    if (pos >= text.size())
        return pos;
    std::string value;
    if (text[pos] == '\'') {
        ++pos;
        while (pos < text.size()) {
            if (text[pos] == '\'') {
                if (pos + 1 < text.size() && text[pos + 1] == '\'') {
                    value += '\'';
                    pos += 2;
                    continue;
                }
                ++pos;
                break;
            }
            value += text[pos++];
        }
        while (pos < text.size() && text[pos] == ')') {
            ++criterion->lCloseParens;
            ++pos;
        }
    } else {
        value = ssToken(text, &pos);
        while (!value.empty() && value.back() == ')') {
            value.pop_back();
            ++criterion->lCloseParens;
        }
    }
    vyxutil_utlSafeStrcpy(criterion->achValue, sizeof criterion->achValue, value.c_str());
    return pos;
}

}  // namespace objp

using namespace objp;

HRESULT vyxsearchp_LoadStoredSearch(DmObj* search, ObjpContext* context)
{
    if (!search || !context || !context->library)
        return E_INVALIDARG;
    return OBJP_GUARDED([&]() -> HRESULT { return loadStoredSearch(search, context); });
}

HRESULT vyxobjp_LoadStoredSearch(DmObj* search, ObjpContext* context)
{
    return vyxsearchp_LoadStoredSearch(search, context);
}

HRESULT vyxsearchp_SQLQueryReadValue(VyxCriteria* criterion, const char* text, DWORD* position)
{
    if (!criterion || !text || !position)
        return E_INVALIDARG;
    return OBJP_GUARDED([&]() -> HRESULT {
        const std::string all(text);
        if (*position > all.size())
            return E_INVALIDARG;
        *position = static_cast<DWORD>(objp::vyxsearchp_SQLQueryReadValue(criterion, all, *position));
        return S_OK;
    });
}
