// core/objects/queries/query.cpp — query lists, joined condition lists and the
// session parameters of criteria values.

#include "core/objects/queries/query.h"

#include "core/objects/lists/listcore.h"
#include "core/objects/session/session.h"
#include "core/util/textutil.h"
#include "core/util/vyxtime.h"
#include "core/util/vyxutil.h"

#include <ctime>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace typedlists;

namespace {

constexpr ListFamily kCriteria{sizeof(VyxCriteria)};
constexpr ListFamily kField{sizeof(VyxQueryField)};
constexpr ListFamily kSortField{sizeof(VyxQuerySortField)};

VyxCriteria* criteriaAt(const utlVyxList* list, DWORD i)
{
    return static_cast<VyxCriteria*>(vyxutil_utlVyxListItem(list, i, sizeof(VyxCriteria)));
}

// ---- Session parameters

std::string sessionText(const char* field, std::size_t size) { return std::string(field, strnlen(field, size)); }

template <std::size_t N>
std::string sessionText(const char (&field)[N]) { return sessionText(field, N); }

std::string nowAsTimeString(bool dateOnly)
{
    SYSTEMTIME utc{};
    vyxutil_timeGetSystemTimeFromTime64(&utc, static_cast<LONGLONG>(std::time(nullptr)));
    if (dateOnly) {
        utc.wHour = utc.wMinute = utc.wSecond = utc.wMilliseconds = 0;
    }
    char text[64] = {};
    vyxutil_timeGetVyxTimeStringFromSystemTime(text, sizeof text, &utc);
    return text;
}

enum class Param { UserName, UserDescription, GroupName, GroupDescription, Date, Time };

struct ParamName {
    const char* name;
    Param param;
};

constexpr ParamName kParams[] = {
    {"UserName", Param::UserName},   {"UserDescription", Param::UserDescription},
    {"GroupName", Param::GroupName}, {"GroupDescription", Param::GroupDescription},
    {"Date", Param::Date},           {"Time", Param::Time},
};

std::optional<Param> paramNamed(const char* tag)
{
    for (const ParamName& p : kParams)
        if (vyxutil_utlStricmp(p.name, tag) == 0)
            return p.param;
    return std::nullopt;
}

// The value of a parameter; nothing when it needs a session and there is none.
std::optional<std::string> paramValue(Param param, const LibSession* session)
{
    if (param == Param::Date || param == Param::Time)
        return nowAsTimeString(param == Param::Date);
    if (!session)
        return std::nullopt;
    char user[kAttrUpdateFieldSize] = {}, group[kAttrUpdateFieldSize] = {};
    vyxdmobj_SessionGetUserAndGroup(user, sizeof user, group, sizeof group, session);
    const LONG type = session->hdr.libType;
    switch (param) {
    case Param::UserName: return std::string(user);
    case Param::GroupName: return std::string(group);
    case Param::UserDescription:
        if (type == vyxLibTypeHoldfastMgr)
            return sessionText(session->holdfast.achUserDescription);
        if (type == vyxLibTypeVelcorDoc)
            return sessionText(session->velcorDoc.achLoginUser);
        if (type == vyxLibTypeBrixomDS)
            return sessionText(session->brixom.achUser);
        return std::string();
    case Param::GroupDescription:
        if (type == vyxLibTypeHoldfastMgr)
            return sessionText(session->holdfast.achGroupDescription);
        if (type == vyxLibTypeVelcorDoc)
            return sessionText(session->velcorDoc.achGroup);
        if (type == vyxLibTypeBrixomDS)
            return sessionText(session->brixom.achGroup);
        return std::string();
    default: return std::string();
    }
}

// The end of the field that opens at text[open]: its closing percent sign,
// or npos. A doubled percent sign inside is text.
std::size_t fieldClose(std::string_view text, std::size_t open)
{
    for (std::size_t j = open + 1; j < text.size(); ++j) {
        if (text[j] != '%')
            continue;
        if (j + 1 < text.size() && text[j + 1] == '%') {
            ++j;
            continue;
        }
        return j;
    }
    return std::string_view::npos;
}

} // namespace

// ---- Lists

HRESULT vyxdmobj_VyxQueryFieldListAdd(utlVyxList* list, const char* name)
{
    VyxQueryField entry{};
    vyxutil_utlSafeStrcpy(entry.achName, name ? name : "");
    return add(list, &entry, kField);
}

HRESULT vyxdmobj_VyxQueryFieldListFree(utlVyxList* list) { return release(list, kField); }

HRESULT vyxdmobj_VyxQuerySortFieldListAdd(utlVyxList* list, const char* name, LONG sortOrder)
{
    VyxQuerySortField entry{};
    entry.lSortOrder = sortOrder;
    vyxutil_utlSafeStrcpy(entry.achName, name ? name : "");
    return add(list, &entry, kSortField);
}

HRESULT vyxdmobj_VyxQuerySortFieldListFree(utlVyxList* list) { return release(list, kSortField); }

HRESULT vyxdmobj_VyxQueryCriteriaListAdd(utlVyxList* list, const VyxCriteria* criteria)
{
    return criteria ? add(list, criteria, kCriteria) : E_FAIL;
}

HRESULT vyxdmobj_VyxQueryCriteriaListDelete(utlVyxList* list, DWORD index) { return remove(list, index, kCriteria); }

HRESULT vyxdmobj_VyxQueryCriteriaListFree(utlVyxList* list) { return release(list, kCriteria); }

HRESULT vyxdmobj_VyxQueryCriteriaListCopy(utlVyxList* destination, const utlVyxList* source)
{
    if (!destination || !source)
        return E_FAIL;
    *destination = {};
    return copy(destination, source, kCriteria, false);
}

HRESULT vyxdmobj_VyxQueryCriteriaListAppendList(utlVyxList* destination, const utlVyxList* source)
{
    if (!destination || !source)
        return E_FAIL;
    const DWORD sourceCount = vyxutil_utlVyxListHeldCount(source, sizeof(VyxCriteria));
    const DWORD count = vyxutil_utlVyxListHeldCount(destination, sizeof(VyxCriteria));
    if (count == 0) {
        vyxdmobj_VyxQueryCriteriaListFree(destination);
        return sourceCount ? vyxdmobj_VyxQueryCriteriaListCopy(destination, source) : S_OK;
    }
    if (sourceCount == 0)
        return S_OK;
    // The source's conditions are taken first: the two lists may be one.
    const auto* first = criteriaAt(source, 0);
    const std::vector<VyxCriteria> appended(first, first + sourceCount);
    if (count > 1) {
        ++criteriaAt(destination, 0)->lOpenParens;
        ++criteriaAt(destination, count - 1)->lCloseParens;
    }
    vyxutil_utlSafeStrcpy(criteriaAt(destination, count - 1)->achLogical1, "and");
    for (const VyxCriteria& c : appended)
        if (FAILED(vyxdmobj_VyxQueryCriteriaListAdd(destination, &c)))
            return S_OK;
    if (sourceCount > 1) {
        ++criteriaAt(destination, count)->lOpenParens;
        ++criteriaAt(destination, destination->dwNumInList - 1)->lCloseParens;
    }
    return S_OK;
}

HRESULT vyxdmobj_VyxQueryFree(VyxQuery* query)
{
    if (!query)
        return E_FAIL;
    vyxdmobj_VyxQueryCriteriaListFree(&query->criteria);
    vyxdmobj_VyxQueryCriteriaListFree(&query->criteria2);
    vyxdmobj_VyxQueryFieldListFree(&query->fields);
    vyxdmobj_VyxQuerySortFieldListFree(&query->sortFields);
    std::memset(static_cast<void*>(query), 0, sizeof *query);
    return S_OK;
}

// ---- Session parameters

// The result is built apart from the text: a value put in is never read for
// fields again, so a user or group name holding percent signs cannot form
// fields of its own.
HRESULT vyxdmobj_VyxQueryStringSubstituteParams(char* text, DWORD size, const LibSession* session)
{
    if (!text || size == 0 || !*text)
        return S_OK;
    try {
        const std::string_view in(text, strnlen(text, size));
        std::string out;
        out.reserve(in.size());
        bool changed = false;
        std::size_t i = 0;
        while (i < in.size()) {
            if (in[i] != '%') {
                out += in[i++];
                continue;
            }
            if (i + 1 < in.size() && in[i + 1] == '%') {
                out += "%%";
                i += 2;
                continue;
            }
            const std::size_t close = fieldClose(in, i);
            if (close == std::string_view::npos) {
                out.append(in.substr(i));
                break;
            }
            const std::string field(in.substr(i, close - i + 1));
            i = close + 1;
            char tag[kAttrUpdateFieldSize] = {};
            int start = kAttrUpdateNoNumber, length = kAttrUpdateNoNumber;
            std::optional<Param> param;
            if (SUCCEEDED(vyxutil_utlAttrUpdateExtractSpecStringByIndex(tag, sizeof tag, &start, &length,
                                                                        field.c_str(), 0)))
                param = paramNamed(tag);
            if (!param) {
                out += field;
                continue;
            }
            const std::optional<std::string> value = paramValue(*param, session);
            if (!value)
                return E_FAIL;
            char part[kAttrUpdateFieldSize] = {};
            vyxutil_utlAttrUpdateBuildStringFromSpec(part, sizeof part, value->c_str(), start, length);
            out += part;
            changed = true;
        }
        if (!changed)
            return S_OK;
        const HRESULT hr = vyxutil_utlSafeStrcpy(text, size, out.c_str());
        return hr == STRSAFE_E_INSUFFICIENT_BUFFER ? hr : S_OK;
    } catch (const std::bad_alloc&) {
        return E_FAIL;
    }
}
