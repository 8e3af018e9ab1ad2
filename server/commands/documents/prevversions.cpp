// server/commands/documents/prevversions.cpp — the other versions of a
// document in its lifecycle: command 221 finds the previous versions of the
// current document (the documents with its key property values, class and
// state) and supersedes or moves them; command 222 moves the other
// work-in-progress documents with its key property values to a state.
//
// Both find their documents by a document search, never count the current
// document or its compound-document children among them, and move documents
// only by queuing requests for the lifecycle service. What they did is told
// by a message in the command's error block; their status is 0.

#include "server/commands/documents/lifecycle.h"

#include "server/commands/documents/cdlinks.h"
#include "server/commands/documents/checkin.h"
#include "server/commands/documents/docdata.h"
#include "server/commands/documents/numbering.h"
#include "server/commands/utilities/cduts.h"
#include "server/drivers/librarylog.h"

#include "core/objects/errors/dmerror.h"
#include "core/util/safestring.h"

#include <string>
#include <vector>

using namespace lifecycle;
using docdata::get;
using docdata::put;
using docdata::textAt;
using cdlinks::kAllRelations;

namespace {

// Options of command 221 (and the state kind of command 222).
constexpr DWORD kOptStateKindMask = 0x7;
constexpr DWORD kOptSupersedeSingle = 1u << 3;
constexpr DWORD kOptCheckinAsNewVersion = 1u << 4;
constexpr DWORD kOptTransitionPrevious = 1u << 6;
constexpr DWORD kOptDeleteCurrent = 1u << 7;
constexpr DWORD kOptBit8 = 1u << 8;
constexpr DWORD kOptMoveLinks = 1u << 10;
constexpr DWORD kOptBit11 = 1u << 11;
constexpr DWORD kOptCurrentDeleted = 1u << 12;

// Messages of the message file, placed in the error block as the failure
// codes whose texts they are.
constexpr HRESULT message(DWORD number) { return plat::hresult(0x80040000u | number); }
constexpr HRESULT kMsgPreviousTransitioned = message(21249);   // count, state
constexpr HRESULT kMsgPreviousSuperseded = message(21250);
constexpr HRESULT kMsgNoOtherWips = message(21251);
constexpr HRESULT kMsgWipsTransitioned = message(21252);       // count


// A list of document ids, freed when it goes.
struct IdList {
    utlVyxList list{};
    IdList() = default;
    ~IdList() { vyxdmobj_DocIdListFree(&list); }
    IdList(const IdList&) = delete;
    IdList& operator=(const IdList&) = delete;
    DWORD size() const { return list.pArray.get() ? list.dwNumInList : 0; }
    DocId& operator[](DWORD i) const { return static_cast<DocId*>(list.pArray.get())[i]; }
    void add(const DocId& id) { vyxdmobj_DocIdListAddObject(&list, const_cast<DocId*>(&id)); }
};

// A configuration object read by name from the library; the failure is put
// into the error block with its status and the name.
HRESULT readNamed(Record& object, const char* name, HRESULT failure, VyxErrorBlock* error, IVyxDmsLibrary* driver)
{
    HRESULT hr = object.object ? S_OK : E_OUTOFMEMORY;
    if (SUCCEEDED(hr)) {
        vyxutil_utlSafeStrncpy(object.object->hdr.achName, kNameSize, name, kNameSize);
        hr = vyxcduts_cfgRead(object.object, driver, 2);
    }
    if (FAILED(hr)) {
        vyxdmerror_formatArgs(error, failure, &hr, name);
        return failure;
    }
    return S_OK;
}

// The documents that carry the command's key property values (taken from
// its profile) and meet the extra criteria, less the current document and
// its compound-document children (all of them, or only when more than one
// document matched). The rest are filled from their profiles.
HRESULT findOthers(IdList& found, DmCmd* cmd, const ClassCfg* cls, const cdtws::Criteria& extra,
                   bool childrenOnlyWhenSeveral, IVyxDmsLibrary* driver)
{
    cdtws::Criteria criteria;
    HRESULT hr = cdtws::keyCriteria(cdtws::errorBlockOf(cmd), &criteria, nullptr, cls, cmd->pProfile.get(), {});
    if (FAILED(hr))
        return hr;
    if (criteria.empty()) {
        vyxdmerror_formatArgs(cdtws::errorBlockOf(cmd), cdtws::kNoSearchCriteria);
        return cdtws::kNoSearchCriteria;
    }
    for (const auto& c : extra)
        if (!c.first.empty())
            criteria.push_back(c);
    const cdtws::LibrarySettings library = cdtws::librarySettings(driver);
    LONG count = 0;
    IdList matches;
    hr = cdtws::countDocuments(&count, &matches.list, criteria, library, driver);
    if (FAILED(hr)) {
        vyxdmerror_formatArgs(cdtws::errorBlockOf(cmd), hr);
        return hr;
    }
    DocId* current = &cdtws::currentDocId(cmd);
    IdList children;
    if (!childrenOnlyWhenSeveral || matches.size() > 1)
        readChildren(&children.list, current, kAllRelations, false, driver);
    auto among = [](const IdList& list, const DocId& id) {
        for (DWORD i = 0; i < list.size(); ++i)
            if (vyxdmobj_DocIdsAreSame(&list[i], &id) == 1)
                return true;
        return false;
    };
    for (DWORD i = 0; i < matches.size(); ++i)
        if (vyxdmobj_DocIdsAreSame(&matches[i], current) != 1 && !among(children, matches[i]))
            found.add(matches[i]);
    vyxcdtws_validateDocIdDataByList(nullptr, &found.list, nullptr, driver);
    return S_OK;
}

// The profile's class and state criteria of the library's properties.
cdtws::Criteria classAndState(const char* className, const char* stateDisplay, IVyxDmsLibrary* driver)
{
    const cdtws::LibrarySettings library = cdtws::librarySettings(driver);
    cdtws::Criteria criteria{{library.classProperty, className}};
    if (stateDisplay)
        criteria.emplace_back(library.stateProperty, stateDisplay);
    return criteria;
}

}  // namespace

HRESULT vyxcdtws_transitionPreviousVersionsCmd(DmCmd* cmd, utlVyxList* docIds, IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "vyxcdtws_transitionPreviousVersionsCmd");
    if (!cmd || !cmd->pProfile.get()) {
        timing.end(cdtws::kNoCommandRecord);
        return cdtws::kNoCommandRecord;
    }
    VyxErrorBlock* error = cdtws::errorBlockOf(cmd);
    const char* stateName = textAt(cmd, kArgState);
    const char* className = textAt(cmd, kArgClass);
    Record state(driver, vyxDmObjTypeStateCfg);
    Record cls(driver, vyxDmObjTypeClassCfg);
    HRESULT hr = readNamed(state, stateName, kStateUnreadable, error, driver);
    if (SUCCEEDED(hr))
        hr = readNamed(cls, className, kClassUnreadable, error, driver);
    const StateCfg* stateCfg = state.as<StateCfg>();
    IdList previous;
    if (SUCCEEDED(hr)) {
        const char* display = stateCfg->achStateName[0] ? stateCfg->achStateName : stateCfg->hdr.achName;
        hr = findOthers(previous, cmd, cls.as<ClassCfg>(), classAndState(className, display, driver), true, driver);
    }
    if (FAILED(hr)) {
        timing.end(hr);
        return hr;
    }
    if (docIds) {
        vyxdmobj_DocIdListFree(docIds);
        for (DWORD i = 0; i < previous.size(); ++i)
            vyxdmobj_DocIdListAddObject(docIds, &previous[i]);
    }

    DocId* current = &cdtws::currentDocId(cmd);
    DWORD options = get<DWORD>(cmd, kArgOptions);
    if (previous.size() == 1 && (options & kOptSupersedeSingle)) {
        DocId* single = &previous[0];
        if (options & kOptMoveLinks)
            vyxcdcpdocs_updateToNewDocIdVersion(error, current, single, 0, 1, 1, driver);
        if (options & kOptCheckinAsNewVersion)
            vyxcdtws_checkinNewVersionDocId(error, single, current, nullptr, nullptr, driver);
        if (options & kOptBit8)
            options |= kOptBit11;
        if (options & kOptDeleteCurrent) {
            docdata::Command remove(driver, 18);
            IdList one;
            one.add(*current);
            if (remove)
                vyxcdtws_deleteDocIdList(remove.get(), &one.list, nullptr, driver);
            options |= kOptCurrentDeleted;
        }
        if (options & kOptTransitionPrevious) {
            IdList one;
            one.add(*single);
            transitionToState(cmd, &one.list, stateName, stateName, driver);
        }
        put<DWORD>(cmd, kArgOptions, options);
        vyxdmerror_formatArgs(error, kMsgPreviousSuperseded);
    }

    const char* target = textAt(cmd, kArgTarget);
    if (target[0]) {
        const LONG count = static_cast<LONG>(previous.size());
        if (count > 1 || (count == 1 && !(options & kOptCheckinAsNewVersion))) {
            vyxdmerror_formatArgs(error, kMsgPreviousTransitioned, &count, target);
            transitionToState(cmd, &previous.list, stateName, target, driver);
        } else if (count == 0) {
            vyxdmerror_formatArgs(error, kMsgPreviousTransitioned, &count, target);
        }
    }
    timing.end(S_OK);
    return S_OK;
}

HRESULT vyxcdtws_transitionWipsToStateCmd(DmCmd* cmd, IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "vyxcdtws_transitionWipsToStateCmd");
    if (!cmd) {
        timing.end(cdtws::kNoCommandRecord);
        return cdtws::kNoCommandRecord;
    }
    VyxErrorBlock* error = cdtws::errorBlockOf(cmd);
    const char* target = textAt(cmd, kArgTarget);
    const char* className = textAt(cmd, kArgClass);
    if (!target[0]) {
        timing.end(E_FAIL);
        return E_FAIL;
    }
    Record state(driver, vyxDmObjTypeStateCfg);
    Record cls(driver, vyxDmObjTypeClassCfg);
    HRESULT hr = readNamed(state, target, kStateUnreadable, error, driver);
    if (SUCCEEDED(hr))
        hr = readNamed(cls, className, kClassUnreadable, error, driver);
    IdList others;
    if (SUCCEEDED(hr))
        hr = findOthers(others, cmd, cls.as<ClassCfg>(), classAndState(className, nullptr, driver), false, driver);
    if (FAILED(hr)) {
        timing.end(hr);
        return hr;
    }
    if (others.size() == 0) {
        vyxdmerror_formatArgs(error, kMsgNoOtherWips);
        timing.end(S_OK);
        return S_OK;
    }
    // Groups by state, in the order of the list.
    std::vector<std::string> states;
    for (DWORD i = 0; i < others.size(); ++i) {
        const std::string s(others[i].achDisplay3, strnlen(others[i].achDisplay3, sizeof others[i].achDisplay3));
        bool known = false;
        for (const std::string& seen : states)
            known = known || vyxutil_utlStricmp(seen.c_str(), s.c_str()) == 0;
        if (!known)
            states.push_back(s);
    }
    const DWORD kind = get<DWORD>(cmd, kArgOptions) & kOptStateKindMask;
    LONG moved = 0;
    for (const std::string& display : states) {
        Record groupState(driver, vyxDmObjTypeStateCfg);
        char name[kNameSize] = {};
        if (!groupState.object ||
            FAILED(vyxcduts_stateGetStateCfgNameFromDisplayName(name, className, display.c_str(), driver)) ||
            FAILED(readNamed(groupState, name, kStateUnreadable, nullptr, driver)))
            break;
        if ((groupState.as<StateCfg>()->dwFlags3800 & kOptStateKindMask) != kind)
            continue;
        IdList group;
        for (DWORD i = 0; i < others.size(); ++i)
            if (vyxutil_utlStricmp(others[i].achDisplay3, display.c_str()) == 0)
                group.add(others[i]);
        moved += transitionToState(cmd, &group.list, textAt(cmd, kArgState), target, driver);
    }
    vyxdmerror_formatArgs(error, kMsgWipsTransitioned, &moved);
    timing.end(S_OK);
    return S_OK;
}
