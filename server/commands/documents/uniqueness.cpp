// server/commands/documents/uniqueness.cpp — counting the documents that
// carry given property values, and the two checks built on it: uniqueness of
// a document's key property values and the class's limit of active
// work-in-progress documents; command 232 runs the uniqueness check.

#include "server/commands/documents/numbering.h"

#include "server/commands/documents/cdlinks.h"
#include "server/commands/documents/docdata.h"
#include "server/commands/documents/lifecycle.h"
#include "server/commands/utilities/cduts.h"
#include "server/drivers/librarylog.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/queries/query.h"
#include "core/objects/session/docprofile.h"
#include "core/objects/session/searchresults.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/safestring.h"

#include <cstring>
#include <map>
#include <string>
#include <strings.h>

using namespace cdtws;
using cdlinks::kAllRelations;
using cdlinks::kFilterDepth;
using cdlinks::kFilterDirection;
using cdlinks::kFilterRelationMask;
using lifecycle::kStateKindMask;

namespace {

constexpr LONG kSearchDocuments = 7;
// Documents searches here ask for result rows and take their ids: a search
// record whose result kind is the id list keeps a folder where the criteria
// lists would travel.
constexpr LONG kSearchRowLimit = 100;
// Byte offset into the search record, read and written through field rather than through a named
// member.
constexpr std::size_t kSearchRowsRequested = 1560;   // LONG, rows asked for
constexpr std::size_t kValueSize = 257;

// Compound-document link filter (376 bytes) asking for the parents, one level.
constexpr LONG kDirectionParents = 1;
// Byte offset of the child count in a compound-document record. When the link filter asks for
// parents, the children of the set are the links found to parents, so a count above zero means the
// document has one.
constexpr std::size_t kCpDocChildCount = 5900;

constexpr LONG kStateKindWip = 0;

// The ids of the documents a search answered with (a result set or an id list).
void idsOfResult(utlVyxList* ids, const VARIANT* result)
{
    *ids = {};
    // The result set form is tried first, and only when the variant does not convert to it is it
    // read as a plain id list. The rows are freed on both paths, while the ids belong to the
    // caller.
    DocSearchResults rows{};
    if (SUCCEEDED(vyxdmobj_DocSearchResultsCreateFromVariant(&rows, result)))
        vyxdmobj_DocIdListFromDocSearchResults(ids, &rows);
    else
        vyxdmobj_DocIdListCreateFromVariant(ids, result);
    vyxdmobj_DocSearchResultsFree(&rows);
}

// A document library compares loosely: a document stays only when each
// criterion's property has exactly the criterion's value (ignoring case).
bool meetsCriteria(DocId* id, const utlVyxList* criteria, IVyxDmsLibrary* driver)
{
    // The profile is read anew for each document. A document whose profile cannot be read counts
    // as not meeting the criteria, so it is dropped from the hits rather than failing the search.
    docdata::Profile profile(driver);
    if (!profile.get() ||
        FAILED(docdata::runDocumentData(driver, id, docdata::kDataRead, docdata::kDataProfile, profile.slot(), {})))
        return false;
    const DWORD count = vyxutil_utlVyxListHeldCount(criteria, sizeof(VyxCriteria));
    for (DWORD i = 0; i < count; ++i) {
        const auto* c = static_cast<const VyxCriteria*>(vyxutil_utlVyxListItem(criteria, i, sizeof(VyxCriteria)));
        char value[kValueSize] = {};
        // One unreadable or differing property is enough to reject the document. A criterion "A-1"
        // accepts "a-1" but not "A-10".
        if (FAILED(vyxdmobj_DocProfileGetAttrValue(value, sizeof value, c->achPropertyName, profile.get())) ||
            strcasecmp(value, text(c->achValue, sizeof c->achValue).c_str()) != 0)
            return false;
    }
    return true;
}

void keepOnly(utlVyxList* ids, const utlVyxList* criteria, IVyxDmsLibrary* driver)
{
    // Walks from the last id to the first, so that closing a gap moves only ids that were already
    // checked. With 5 ids and index 2 rejected, 5 - 2 - 1 = 2 ids move down one place and the
    // count becomes 4.
    for (DWORD i = vyxutil_utlVyxListHeldCount(ids, sizeof(DocId)); i-- > 0;) {
        auto* id = static_cast<DocId*>(vyxutil_utlVyxListItem(ids, i, sizeof(DocId)));
        if (!meetsCriteria(id, criteria, driver)) {
            std::memmove(id, id + 1, sizeof(DocId) * (ids->dwNumInList - i - 1));
            --ids->dwNumInList;
        }
    }
}

// The id is a union read by library type. Any type other than the two named falls to the holdfast
// layout. The pointer returned points into the id given and lives no longer than it does.
const char* itemIdOf(const DocId* id, LONG libType)
{
    switch (libType) {
    case vyxLibTypeVelcorDoc: return id->id.velcor.achDocId;
    case vyxLibTypeBrixomDS: return id->id.brixom.achItemId;
    default: return id->id.holdfast.achItemId;
    }
}

// Compares the item ids alone, ignoring case; no other field of the two ids plays a part.
bool sameItem(const DocId* a, const DocId* b, LONG libType)
{
    return strncasecmp(itemIdOf(a, libType), itemIdOf(b, libType), sizeof(DocIdHoldfast::achItemId)) == 0;
}

// Whether a document is the child of a compound document.
bool isCompoundChild(const DocId& id, const plat::Slot<DmObj>& profile, IVyxDmsLibrary* driver)
{
    // Reads the profile and the parent links with one command 216, so the caller's profile is
    // filled as a side effect. The WIP count relies on this and takes the state from that profile
    // afterwards.
    docdata::Command read(driver, 216);
    OwnedObject parents(libraryType(driver), vyxDmObjTypeCpDocLink);
    BYTE filter[kCmdBlockSize] = {};
    if (!read || !parents.object)
        return false;
    field<LONG>(filter, kFilterDirection) = kDirectionParents;
    field<DWORD>(filter, kFilterRelationMask) = kAllRelations;
    field<DWORD>(filter, kFilterDepth) = 0x1;
    read.setData(docdata::kDataRead, docdata::kDataProfile | docdata::kDataCpDocs);
    read.setCurrent(id);
    read->pProfile = profile;
    // The slots only borrow these two: the parents record belongs to its OwnedObject and the
    // filter is an array on the stack. Both must be released before the command goes out of scope,
    // or its slots would free memory they do not own.
    read->pCpDoc = plat::Slot<DmObj>::adopt(parents.object);
    read->pBlock = plat::Slot<BYTE>::adopt(filter);
    vyxcdtws_documentData(read.get(), nullptr, driver);
    read->pProfile = {};
    read->pCpDoc.release();
    read->pBlock.release();
    // The parents record is still valid here because release gave it up without freeing it.
    return field<LONG>(parents.object, kCpDocChildCount) > 0;
}

// The state kinds of the class, looked up once per state name.
class StateKinds {
public:
    StateKinds(std::string className, IVyxDmsLibrary* driver) : class_(std::move(className)), driver_(driver) {}
    // The display name is resolved to a configuration name on each call; what is remembered is the
    // kind, so documents in the same state share one read of the state configuration.
    bool isWip(const std::string& stateValue)
    {
        char name[sizeof(DmObjHeader::achName)] = {};
        vyxcduts_stateGetStateCfgNameFromDisplayName(name, class_.c_str(), stateValue.c_str(), driver_);
        auto known = kinds_.find(name);
        if (known == kinds_.end()) {
            OwnedObject state(libraryType(driver_), vyxDmObjTypeStateCfg);
            // The value -1 stands for a state without a configuration name or with an unreadable
            // configuration. It never equals the WIP kind 0, so such a state is not counted, and
            // it is remembered like any other result, so the read is not tried again.
            LONG kind = -1;
            if (state.object && name[0]) {
                vyxutil_utlSafeStrcpy(state.object->hdr.achName, sizeof state.object->hdr.achName, name);
                if (SUCCEEDED(vyxcduts_cfgRead(state.object, driver_, 1)))
                    kind = static_cast<LONG>(state.as<StateCfg>()->dwFlags3800 & kStateKindMask);
            }
            known = kinds_.emplace(name, kind).first;
        }
        return known->second == kStateKindWip;
    }

private:
    std::string class_;
    IVyxDmsLibrary* driver_;
    // State kind by configuration name, not by display name; it lives as long as one check.
    std::map<std::string, LONG> kinds_;
};

// The class configuration that a check of a profile goes by.
HRESULT classOfCheck(VyxErrorBlock* error, OwnedObject* cls, DmObj* profile, const char* className,
                     IVyxDmsLibrary* driver)
{
    // A missing profile is reported in the error block as well as in the result. Failures of the
    // class record or its reading are only returned from here.
    if (!profile) {
        fail(error, kNoProfile);
        return kNoProfile;
    }
    return cls->object ? readClassCfg(cls->object, className, driver) : E_OUTOFMEMORY;
}

} // namespace

namespace cdtws {

// An unreadable library configuration is not reported: the settings then keep their initial
// values, and callers test the names for emptiness before they use them as criteria.
LibrarySettings librarySettings(IVyxDmsLibrary* driver)
{
    LibrarySettings settings;
    OwnedObject library(libraryType(driver), vyxDmObjTypeLibCfg);
    if (library.object && SUCCEEDED(vyxcduts_cfgRead(library.object, driver, 1))) {
        const auto* cfg = library.as<LibCfg>();
        settings.classProperty = text(cfg->properties.achClass, sizeof cfg->properties.achClass);
        settings.stateProperty = text(cfg->properties.achState, sizeof cfg->properties.achState);
        // The administrator's login is passed on only when bit 0 is set. Otherwise the user name
        // stays as it was initialised, and the search switches to the administrator only for a
        // non-empty name.
        if (cfg->dwAdminLoginOptions & 1u) {
            settings.adminUser = text(cfg->achAdminUserId, sizeof cfg->achAdminUserId);
            settings.adminPassword = text(cfg->achAdminPassword, sizeof cfg->achAdminPassword);
        }
    }
    return settings;
}

// Turns the class's key properties into name and value pairs, in the order of the class. Criteria
// already added stay in the list when a later key fails, so callers must go by the result.
HRESULT keyCriteria(VyxErrorBlock* error, Criteria* criteria, std::string* revisionProperty, const ClassCfg* cls,
                    DmObj* profile, const KeyRules& rules)
{
    // The first key without a name ends the list; entries after it are not looked at.
    for (const ClassKeyProperty& key : cls->aKeyProperties) {
        const std::string name = text(key.achName, sizeof key.achName);
        if (name.empty())
            break;
        const bool revision = (key.dwFlags & kKeyRevision) != 0;
        // The revision property's name is handed out before the rules can skip it, so a caller
        // learns it even when the revision is no criterion.
        if (revision && revisionProperty)
            *revisionProperty = name;
        if (revision && !rules.withRevision)
            continue;
        char value[kValueSize] = {};
        const HRESULT read = vyxdmobj_DocProfileGetAttrValue(value, sizeof value, name.c_str(), profile);
        if (FAILED(read)) {
            fail(error, kKeyPropertyUnreadable, &read, name.c_str());
            return kKeyPropertyUnreadable;
        }
        // An empty value is an error for a required key, and for the revision key when the rules
        // demand it.
        if (!value[0] && ((key.dwFlags & kKeyRequired) || (revision && rules.revisionRequired))) {
            fail(error, kKeyPropertyEmpty, name.c_str());
            return kKeyPropertyEmpty;
        }
        // An empty optional key is left out unless the rules ask for it. With Number "A-1" and an
        // empty Title, the criteria are Number alone, or Number and an empty Title when
        // emptyValues is set.
        if (value[0] || rules.emptyValues)
            criteria->emplace_back(name, value);
    }
    return S_OK;
}

// Builds an equality search over all the criteria and runs it. The count and ids come from the
// hits function, which refuses an empty criteria list.
HRESULT countDocuments(LONG* count, utlVyxList* docIds, const Criteria& criteria, const LibrarySettings& library,
                       IVyxDmsLibrary* driver)
{
    const LONG libType = libraryType(driver);
    OwnedObject record(libType, vyxDmObjTypeVyxSearch);
    if (!record.object)
        return E_OUTOFMEMORY;
    auto* search = record.as<VyxSearch>();
    search->lSearchType = kSearchDocuments;
    search->lSubType = kVyxSearchSubRows;
    search->lLimit2 = kSearchRowLimit;
    field<LONG>(search, kSearchRowsRequested) = kSearchRowLimit;
    // Clears bits 1 and 2 before setting the flags wanted, so no earlier choice in those bits
    // survives; the other bits are kept.
    search->dwCriteriaFlags = (search->dwCriteriaFlags & ~0x6u) | kVyxSearchCriteriaFlags;
    if (libType == vyxLibTypeVelcorDoc)
        search->dwLibCriteriaFlags |= kLibCriteriaCaseInsensitive;
    for (std::size_t i = 0; i < criteria.size(); ++i) {
        VyxCriteria c{};
        vyxutil_utlSafeStrcpy(c.achPropertyName, sizeof c.achPropertyName, criteria[i].first.c_str());
        vyxutil_utlSafeStrcpy(c.achSearchOp, sizeof c.achSearchOp, "=");
        vyxutil_utlSafeStrcpy(c.achValue, sizeof c.achValue, criteria[i].second.c_str());
        // Three criteria carry "and", "and" and nothing.
        if (i + 1 < criteria.size())   // the last criterion joins nothing
            vyxutil_utlSafeStrcpy(c.achLogical1, sizeof c.achLogical1, "and");
        const HRESULT hr = vyxdmobj_VyxQueryCriteriaListAdd(&search->criteria, &c);
        if (FAILED(hr))
            return hr;
    }
    return vyxcdtws_documentGetHitsBySearchCriteria(count, docIds, search, library.adminUser.c_str(),
                                                    library.adminPassword.c_str(), driver);
}

} // namespace cdtws

// Runs the search and gives the count and, when docIds is given, the ids. On failure the count is
// 0 and docIds keeps its content; on success its old content is freed first. The search record is
// changed too, as it is rebuilt from what the driver returns.
HRESULT vyxcdtws_documentGetHitsBySearchCriteria(LONG* count, utlVyxList* docIds, VyxSearch* search,
                                                 const char* adminUser, const char* adminPassword,
                                                 IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "vyxcdtws_documentGetHitsBySearchCriteria");
    if (!count || !search || !driver)
        return timing.end(E_POINTER), E_POINTER;
    *count = 0;
    if (search->criteria.dwNumInList == 0) {
        plat::tracef(traceLog(), plat::kTraceError, "ERROR: No search criteria specified for operation: %d",
                     static_cast<int>(search->lSearchType));
        return timing.end(kNoSearchCriteria), kNoSearchCriteria;
    }
    // The criteria are copied because the search record is freed and read back after the call,
    // while the exact comparison below still needs what was asked for.
    utlVyxList criteria{};
    vyxdmobj_VyxQueryCriteriaListCopy(&criteria, &search->criteria);
    HRESULT hr = S_OK;
    utlVyxList found{};
    {
        // The block sets how long the administrator's session lasts: it covers the search and also
        // the profile reads of keepOnly, and ends before the results are handed over.
        AdminSession admin(adminUser && adminUser[0], adminUser, adminPassword, driver);
        plat::Variant form;
        plat::Variant result;
        hr = vyxdmobj_ObjectWriteToVariant(&form, reinterpret_cast<DmObj*>(search));
        if (SUCCEEDED(hr))
            hr = driver->VyxSearchCmd(&form, &result);
        if (SUCCEEDED(hr)) {
            // The driver's form of the record replaces the caller's. If it cannot be read, that is
            // only logged and the hits are still used.
            vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(search));
            if (FAILED(vyxdmobj_ObjectCreateFromVariant(reinterpret_cast<DmObj*>(search), &form)))
                CDTWS_ERROR("The search record returned by the driver could not be read");
            idsOfResult(&found, &result);
            if (libraryType(driver) == vyxLibTypeVelcorDoc)
                keepOnly(&found, &criteria, driver);
        }
    }
    vyxdmobj_VyxQueryCriteriaListFree(&criteria);
    if (SUCCEEDED(hr)) {
        *count = static_cast<LONG>(vyxutil_utlVyxListHeldCount(&found, sizeof(DocId)));
        if (docIds) {
            vyxdmobj_DocIdListFree(docIds);
            *docIds = found;
            // The list now belongs to the caller; emptying the local one keeps the free below from
            // releasing the same ids.
            found = {};
        }
    }
    vyxdmobj_DocIdListFree(&found);
    timing.end(hr);
    return hr;
}

// Checks the key values of the profile against the documents of the library. With onlyItself 1
// there must be exactly one match and it must be the document given; otherwise up to allowed
// matches pass. With allowed 0, one match already fails.
HRESULT vyxcdtws_documentVerifyUniqueness(VyxErrorBlock* error, LONG* count, DocId* docId, DmObj* profile,
                                          const char* className, LONG allowed, LONG onlyItself, LONG withRevision,
                                          IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "vyxcdtws_documentVerifyUniqueness");
    LONG found = 0;
    // The lambda gives every return one way out, so the count and the timing are set on failure as
    // well.
    const HRESULT hr = [&]() -> HRESULT {
        const LONG libType = libraryType(driver);
        OwnedObject cls(libType, vyxDmObjTypeClassCfg);
        HRESULT result = classOfCheck(error, &cls, profile, className, driver);
        if (FAILED(result))
            return result;
        const auto* classCfg = cls.as<ClassCfg>();
        KeyRules rules;
        // The revision is a criterion when the class's key mode says so or the caller asks for it,
        // but an empty revision is an error only when the caller asks.
        rules.withRevision = keyPropertyMode(classCfg) == kKeyModeWithRevision || withRevision;
        rules.revisionRequired = withRevision != 0;
        Criteria criteria;
        result = keyCriteria(error, &criteria, nullptr, classCfg, profile, rules);
        if (FAILED(result))
            return result;
        // Without a key value there is nothing to compare, which is a failure here, unlike in the
        // WIP check. The test comes before the class criterion is added, since that one would hide
        // the empty list.
        if (criteria.empty()) {
            fail(error, kNoKeyCriteria);
            return kNoKeyCriteria;
        }
        const LibrarySettings library = librarySettings(driver);
        if ((classCfg->dwOptions & kClassSearchWithinClass) && !library.classProperty.empty())
            criteria.emplace_back(library.classProperty, className);
        utlVyxList matches{};
        result = countDocuments(&found, &matches, criteria, library, driver);
        const auto* first = found > 0 ? static_cast<const DocId*>(vyxutil_utlVyxListItem(&matches, 0, sizeof(DocId)))
                                      : nullptr;
        if (SUCCEEDED(result)) {
            if (onlyItself == 1) {
                // The count is tested first, so first is not null when sameItem reads it.
                if (found != 1 || !docId || !sameItem(first, docId, libType))
                    result = kNotTheOnlyMatch;
            } else if (found > allowed) {
                result = kTooManyMatches;
            }
            // A single match is copied to the caller even when the check fails, so the caller can
            // tell which document was in the way. This must follow the comparison above, which
            // needs the id as given.
            if (found == 1 && docId)
                std::memcpy(docId, first, sizeof(DocId));
            if (FAILED(result))
                fail(error, result);
        }
        vyxdmobj_DocIdListFree(&matches);
        return result;
    }();
    if (count)
        *count = found;
    timing.end(hr);
    return hr;
}

// Refuses when the documents with the same key values that are in a WIP state have reached the
// class's limit. The unnamed argument is not used.
HRESULT vyxcdtws_documentVerifyNumOfActiveWips(VyxErrorBlock* error, LONG* count, LONG, DmObj* profile,
                                               const char* className, IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "vyxcdtws_documentVerifyNumOfActiveWips");
    LONG active = 0;
    const HRESULT hr = [&]() -> HRESULT {
        OwnedObject cls(libraryType(driver), vyxDmObjTypeClassCfg);
        HRESULT result = classOfCheck(error, &cls, profile, className, driver);
        if (FAILED(result))
            return result;
        const auto* classCfg = cls.as<ClassCfg>();
        const LONG limit = wipLimit(classCfg);
        // A limit of 0 means no limit: nothing is searched and the count stays 0.
        if (limit == 0)
            return S_OK;
        KeyRules rules;
        // Empty key values take part here, so documents are matched on their empty keys too and
        // not only on the filled ones.
        rules.emptyValues = true;
        Criteria criteria;
        result = keyCriteria(error, &criteria, nullptr, classCfg, profile, rules);
        // A class whose keys give no criteria passes with a count of 0.
        if (FAILED(result) || criteria.empty())
            return result;
        const LibrarySettings library = librarySettings(driver);
        // The class is a criterion whenever the library has a class property; the uniqueness check
        // also needs the class's own option for it.
        if (!library.classProperty.empty())
            criteria.emplace_back(library.classProperty, className);
        utlVyxList matches{};
        LONG found = 0;
        result = countDocuments(&found, &matches, criteria, library, driver);
        // With fewer matches than the limit, the WIP documents among them cannot reach it, so no
        // profile is read. The count is then that of all matches: with limit 3 and 2 found it is
        // 2, whatever their states.
        if (FAILED(result) || found < limit) {
            active = found;
            vyxdmobj_DocIdListFree(&matches);
            return result;
        }
        StateKinds states(className, driver);
        for (LONG i = 0; i < found; ++i) {
            const auto* id =
                static_cast<const DocId*>(vyxutil_utlVyxListItem(&matches, static_cast<DWORD>(i), sizeof(DocId)));
            docdata::Profile itsProfile(driver);
            // Children of compound documents do not count against the limit. The call must come
            // before the state is read, as it is what fills itsProfile.
            if (!itsProfile.get() || isCompoundChild(*id, itsProfile.slot(), driver))
                continue;
            char state[kValueSize] = {};
            vyxdmobj_DocProfileGetAttrValue(state, sizeof state, library.stateProperty.c_str(), itsProfile.get());
            if (states.isWip(state))
                ++active;
        }
        vyxdmobj_DocIdListFree(&matches);
        // Reaching the limit is enough: with limit 2, two active documents are refused. Both
        // numbers go into the error block.
        if (active >= limit) {
            fail(error, kWipLimitReached, &limit, &active);
            return kWipLimitReached;
        }
        return S_OK;
    }();
    if (count)
        *count = active;
    timing.end(hr);
    return hr;
}

HRESULT vyxcdtws_verifyuniquenessCmd(DmCmd* cmd, VARIANT*, IVyxDmsLibrary* driver)
{
    return timedHandler(driver, "vyxcdtws_verifyuniquenessCmd", cmd, [&]() -> HRESULT {
        const LONG onlyItself = (field<BYTE>(cmd, kUniqueCmdOptions) & 1u) ? 1 : 0;
        DocId& docId = currentDocId(cmd);
        // Unless the document itself is to be the match, the id is cleared, so that afterwards it
        // holds the single match or stays zero. With the option set, the client's id must be kept
        // for the comparison.
        if (!onlyItself)
            std::memset(&docId, 0, sizeof docId);
        LONG count = 0;
        const std::string className = text(&field<char>(cmd, kUniqueCmdClass), kClassSize);
        // The last flag is 0, so the revision takes part only if the class's key mode includes it.
        const HRESULT hr = vyxcdtws_documentVerifyUniqueness(errorBlockOf(cmd), &count, &docId, cmd->pProfile.get(),
                                                             className.c_str(), field<LONG>(cmd, kUniqueCmdAllowed),
                                                             onlyItself, 0, driver);
        // The count is written back on failure as well, so the client sees how many documents
        // matched when the check refuses.
        field<LONG>(cmd, kUniqueCmdCount) = count;
        return hr;
    });
}
