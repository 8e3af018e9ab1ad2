// designer/areas/library/export/libutlthread.cpp — the items and progress of
// the export and import runs, and the worker that exports objects with what
// they refer to, and reads, analyses and imports an export file.

#include "designer/areas/library/export/libutlthread.h"
#include "designer/areas/library/export/vyxlibutlcfg.h"

#include "core/objects/keyed/dataobj.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/cfgrecords2.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/records/clientcfgrecords.h"
#include "core/objects/records/entryrecords.h"
#include "core/objects/records/records.h"
#include "core/objects/records/repocfgrecords.h"
#include "core/objects/records/wfpublishrecords.h"
#include "core/objects/session/session.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/formatmsg.h"
#include "core/util/langdll.h"
#include "core/util/safestring.h"
#include "core/util/sysutil.h"
#include "designer/areas/library/editorsupport.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "library/libmg.h"
#include "platform/asciitext.h"
#include "platform/com.h"
#include "platform/winerror.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

namespace cfglb {
namespace {

// runWorker sleeps one such step before its first look at the worker and one between looks, so
// even an empty run takes about 50 ms and the end of a run is noticed up to one step late.
constexpr UINT kRunWaitStepMs = 50;
constexpr UINT kMsgNoSelectionRule = 13066;
constexpr std::size_t kRunMessageSize = 261;
constexpr LONG kMenuTemplateCommand = 59;
// Takes the low three bits of a route's flags, so a type lies in 0 to 7. mapReferences acts on
// types 0 and 1; a route of another type adds no reference.
constexpr LONG kWorkflowRouteTypeMask = 0x7;
// A property the repository defines itself (bit 15 of the definition's flags).
constexpr DWORD kPropDefSystemFlag = 1u << 15;

// Record fields are fixed-size character arrays that may be filled to the last byte without a
// terminator, so the length is bounded by the field's size. An empty field gives an empty string,
// which the users of the reference lists skip.
std::string fieldOf(const char* text, std::size_t size) { return std::string(text, ::strnlen(text, size)); }
// Deduces the size from the array type. Where a field has decayed to a pointer, as in the braced
// lists of names below, the size is lost and the caller has to pass it (33 or 65).
template <std::size_t N>
std::string fieldOf(const char (&text)[N])
{
    return fieldOf(text, N);
}

// Makes the key for the sets of written and recorded objects, so that "Invoice" and "INVOICE" are
// one object there, in line with the case-blind comparison in addItem and findItem.
std::string foldedName(std::string_view name) { return plat::asciiLowered(std::string(name)); }

plat::ModuleHandle runResources() { return vyxutil_utilGetLanguageDllHandle("QanRscs"); }

// A resource message formatted with text inserts (%1 …).
std::string formatRunMessage(UINT id, const std::vector<std::string>& arguments)
{
    char text[kRunMessageSize] = {};
    // All four inserts are passed on each call, so unused ones have to point at an empty string.
    // Arguments beyond the fourth are dropped.
    const char* a[4] = {"", "", "", ""};
    for (std::size_t i = 0; i < arguments.size() && i < 4; ++i)
        a[i] = arguments[i].c_str();
    // A result other than 0 counts as failure. The message's number then stands in for its text,
    // so that the row or status line still shows something: message 13066 would read "13066".
    if (vyxutil_utlRscFormatMsg(text, sizeof text, runResources(), id, a[0], a[1], a[2], a[3]) != 0)
        std::snprintf(text, sizeof text, "%u", id);
    return text;
}

// Holds one allocated record for the length of a scope, so the many early returns in the import
// and export need no clean-up of their own. get() returns null when nothing was allocated.
struct OwnedRecord {
    OwnedRecord(LONG libType, LONG kind, std::string_view name = {})
    {
        vyxdmobj_ObjectAllocInitialize(&object, libType, kind, nullptr);
        // The name passes through std::string because a string_view need not end in a null
        // character, which a C string copy relies on.
        if (object)
            vyxutil_utlSafeStrcpy(object->hdr.achName, sizeof object->hdr.achName, std::string(name).c_str());
    }
    ~OwnedRecord() { vyxdmobj_ObjectAllocFree(&object); }
    // Two holders of one pointer would each free the record, so copying is ruled out.
    OwnedRecord(const OwnedRecord&) = delete;
    OwnedRecord& operator=(const OwnedRecord&) = delete;
    DmObj* get() const { return object; }
    DmObj* object = nullptr;
};

// The external action's types that name a plug-in and a notification.
constexpr LONG kXActionPlugin = 3;
constexpr LONG kXActionNotification = 7;

// Kinds whose links the export does not follow.
constexpr LONG kLinksNotFollowed[] = {1,  2,  6,  11, 12, 14, 16, 17, 19, 20, 27, 34, 38, 44,
                                      45, 46, 47, 48, 49, 60, 65, 70, 71, 72};
// Kinds offered for export: 2 and 37 only on Holdfast libraries.
constexpr LONG kExportableKinds[] = {1,  2,  6,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 23, 25,
                                     27, 33, 34, 37, 38, 39, 44, 45, 46, 47, 48, 49, 50, 60, 69, 70, 71, 72};

// Governs just the search for links below an object. An object of a listed kind is still written,
// and with sub-items on, the objects its own fields name are still exported.
bool followsLinks(LONG kind)
{
    return std::find(std::begin(kLinksNotFollowed), std::end(kLinksNotFollowed), kind) ==
           std::end(kLinksNotFollowed);
}

// A command record with its code filled in. CfgCmd is reached by casting the generic record, which
// stays owned by the member, so the pointer from get() lives no longer than this struct.
struct CfgCmdRecord {
    explicit CfgCmdRecord(LONG libType, LONG code) : record(libType, vyxDmObjTypeCfgCmd)
    {
        // The code is copied to its byte offset within the record, which needs neither a named
        // field nor an aligned address.
        if (record.get())
            std::memcpy(reinterpret_cast<BYTE*>(record.get()) + kCfgCmdCode, &code, sizeof code);
    }
    CfgCmd* get() const { return reinterpret_cast<CfgCmd*>(record.get()); }
    OwnedRecord record;
};

// The record is both key and result: its header's kind and name say what to read, and the read
// fills the same record. The callers here take a failed read to mean that the object isn't there,
// without looking at the error code.
HRESULT readFromLibrary(DmObj* object, ClientLib* lib)
{
    return vyxcfgutil_cfgobjRetrieveCfgDisplayErrMsg(object, lib, {}, 0);
}

// The references of a record by kind: what the export writes with it and
// what the import makes sure of before writing it.
using ReferenceList = std::vector<std::tuple<LONG, std::string, bool>>;

// The entry's lType says how its area is to be read, so it has to be tested before any name is
// taken from it. Entries of other types, and type 1 entries with another command, add nothing.
// Menus may name each other; the export ends such a circle through its set of written objects, the
// import through its set of rows under way.
void menuReferences(const DmObj* object, ReferenceList& out)
{
    const auto* menu = reinterpret_cast<const MenuCfg*>(object);
    // The count comes from the record, possibly from a file, so it is held within the array: -1
    // gives 0 entries, and a count above the capacity gives the capacity.
    const LONG count = std::clamp<LONG>(menu->lEntryCount, 0, static_cast<LONG>(kMenuEntryCount));
    for (LONG i = 0; i < count; ++i) {
        const MenuEntry& e = menu->entries[i];
        if (e.lType == 2)
            out.emplace_back(vyxDmObjTypeMenuCfg, fieldOf(e.area.achText100), true);
        else if (e.lType == 1 && e.area.type1.lValue == kMenuTemplateCommand)
            out.emplace_back(vyxDmObjTypeDocTemplateCfg, fieldOf(e.area.type1.achText1), true);
        else if (e.lType == 3)
            out.emplace_back(vyxDmObjTypePluginCfg, fieldOf(e.area.achText65), true);
    }
}

// Every slot is added, filled or not, because both users of the list skip empty names. All are
// marked required, so a view, search or menu that can't be found fails the client's row.
void clientReferences(const DmObj* object, LONG libType, ReferenceList& out)
{
    const auto* client = reinterpret_cast<const ClientCfg*>(object);
    for (const ClientTextEntry& view : client->texts81)
        out.emplace_back(vyxDmObjTypeViewCfg, fieldOf(view.achText), true);
    for (const ClientTextEntry& search : client->texts91)
        out.emplace_back(vyxDmObjTypeSearchCfg, fieldOf(search.achText), true);
    // The braced list turns the arrays into plain pointers, hence the explicit size of 65.
    for (const char* menu : {client->achText40, client->achText41, client->achText42, client->achText47,
                             client->achText48, client->achText45, client->achText46, client->achText43,
                             client->achText44})
        out.emplace_back(vyxDmObjTypeMenuCfg, fieldOf(menu, 65), true);
    for (const ClientNameEntry& assignment : client->names)   // an application's integration
        out.emplace_back(vyxDmObjTypeAppIntegrationCfg, fieldOf(assignment.achName), true);
    out.emplace_back(vyxDmObjTypeErrorMsgCfg, fieldOf(client->achText302), true);
    out.emplace_back(vyxDmObjTypeStatusMsgCfg, fieldOf(client->achText303), true);
    // The two value lists are looked at on a Holdfast library alone; elsewhere these fields add no
    // reference.
    if (libType == vyxLibTypeHoldfastMgr)
        for (const char* list : {client->achText148, client->achText149})
            out.emplace_back(vyxDmObjTypeCvlListCfg, fieldOf(list, 65), true);
}

void mapReferences(const DmObj* object, ReferenceList& out)
{
    const auto* map = reinterpret_cast<const WFMapCfg*>(object);
    // A map has no field for its class: the two share a name, so the map's own name is the
    // reference. The class names the map back, but as an optional reference.
    out.emplace_back(vyxDmObjTypeClassCfg, fieldOf(object->hdr.achName), true);
    // The routes sit in a separately allocated array. The held count limits the loop, and the loop
    // also tests the pointer, since a map without routes may have no array at all.
    const DWORD count = vyxutil_utlVyxListHeldCount(&map->routes, sizeof(WorkflowRoute));
    const auto* routes = static_cast<const WorkflowRoute*>(map->routes.pArray.get());
    for (DWORD i = 0; routes && i < count; ++i) {
        const WorkflowRoute& route = routes[i];
        const DWORD type = route.dwFlags & kWorkflowRouteTypeMask;
        // A type 0 route runs between two states and lists roles. A role entry whose object type
        // is 0 is read as a role too; entries of other object types are passed over.
        if (type == 0) {
            for (const WorkflowRole& role : route.roles)
                if (role.lObjType == vyxDmObjTypeRole || role.lObjType == 0)
                    out.emplace_back(vyxDmObjTypeRole, fieldOf(role.achName), true);
            out.emplace_back(vyxDmObjTypeStateCfg, fieldOf(route.achSourceState), true);
            out.emplace_back(vyxDmObjTypeStateCfg, fieldOf(route.achDestState), true);
        } else if (type == 1) {
            // In a type 1 route this field is read as a state's name, next to the source state and
            // the backward state.
            out.emplace_back(vyxDmObjTypeStateCfg, fieldOf(route.achPrompt), true);
            out.emplace_back(vyxDmObjTypeStateCfg, fieldOf(route.achSourceState), true);
            out.emplace_back(vyxDmObjTypeStateCfg, fieldOf(route.achBackwardState), true);
        }
    }
}

// The names of a set's first entries (as many as it counts), each required.
template <class Entry, std::size_t N, class Name>
void listedReferences(ReferenceList& out, LONG kind, const Entry (&entries)[N], SHORT count, Name name)
{
    // The set's count is a signed short from the record and is held to 0 up to N before it is used
    // as a limit.
    const int held = std::clamp<int>(count, 0, static_cast<int>(N));
    for (int i = 0; i < held; ++i)
        out.emplace_back(kind, fieldOf(name(entries[i])), true);
}

// Plug-ins are marked optional: the export leaves out one it can't read without failing the row,
// and the general import check passes over it. checkActionPrerequisites reads the names from such
// a list and asks for them all the same.
void pluginReferences(const NameTriple* triples, std::size_t count, ReferenceList& out)
{
    for (std::size_t t = 0; t < count; ++t)
        for (const char* name : triples[t])
            out.emplace_back(vyxDmObjTypePluginCfg, fieldOf(name, 65), false);
}

// The switch of a class that numbers its new documents.
constexpr DWORD kClassNumbersDocuments = 1u << 10;

// The switches of a state's further states in its previous-version word.
constexpr DWORD kStateMovesPrevious = 1u << 0;
constexpr DWORD kStateRequestsTarget = 1u << 1;
constexpr DWORD kStateMovesThis = 1u << 10;

// A state's further states (each when its switch is on), its print and
// rendition settings, then its plug-ins before and after.
void stateReferences(const DmObj* object, ReferenceList& out)
{
    const auto* state = reinterpret_cast<const StateCfg*>(object);
    // Pairs each switch with the name it governs. With dwFlags3696 at 0x401, bits 0 and 10 are on,
    // so the first and third names are taken and the second is ignored, even if text is left in
    // its field.
    const std::pair<DWORD, const char*> further[] = {{kStateMovesPrevious, state->achText3700},
                                                     {kStateRequestsTarget, state->achText3733},
                                                     {kStateMovesThis, state->achText3766}};
    for (auto [bit, name] : further)
        if (state->dwFlags3696 & bit)
            out.emplace_back(vyxDmObjTypeStateCfg, fieldOf(name, 33), true);
    // Marked required, which makes a missing one a failure in the export. On import
    // checkPrerequisites makes an exception for states and goes on without them.
    for (const auto& name : state->aachNames64048)
        out.emplace_back(vyxDmObjTypePrintCfg, fieldOf(name), true);
    for (const auto& name : state->aachNames64243)
        out.emplace_back(vyxDmObjTypeRenditionCfg, fieldOf(name), true);
    pluginReferences(&state->aachNames576, 1, out);
    pluginReferences(&state->aachNames771, 1, out);
}

// The entry a job without a rule names in its place.
bool isNoSelectionRule(const std::string& name)
{
    char text[65] = {};
    // The placeholder is a text in the language DLL, so it has to be looked up there rather than
    // compared with a fixed word.
    vyxutil_utlRscFormatMsg(text, sizeof text, vyxutil_utilGetLanguageDllHandle("QanMsgs"), kMsgNoSelectionRule);
    // An empty message text matches nothing; without this test a job with an empty rule name would
    // be taken for one that holds the placeholder.
    return text[0] && plat::equalsIgnoringCase(text, name);
}

// A job's rule or rule set, its external action or action set (a switch of
// 1 naming the single one), and the alarm that schedules it.
void jobReferences(const DmObj* object, ReferenceList& out)
{
    const auto* job = reinterpret_cast<const JobCfg*>(object);
    const std::string rule = fieldOf(job->achName3);
    // The placeholder isn't the name of an object. Added as a reference, it would be looked for in
    // the library, not found, and fail the job.
    if (!isNoSelectionRule(rule))
        out.emplace_back(job->lValue1 == 1 ? vyxDmObjTypeRuleCfg : vyxDmObjTypeRuleSetCfg, rule, true);
    // The value 1 picks the single action; any other value is read as an action set. The rule
    // above is chosen in the same way by lValue1.
    out.emplace_back(job->lValue2 == 1 ? vyxDmObjTypeXActionCfg : vyxDmObjTypeActionSetCfg, fieldOf(job->achName4),
                     true);
    out.emplace_back(vyxDmObjTypeAlarmCfg, fieldOf(job->achName5), true);
}

// An action's form field that names a plug-in in its text area.
constexpr LONG kFieldPlugin = 10;
constexpr std::size_t kFieldPluginName = kPropertyText116;
constexpr std::size_t kFieldPluginNameSize = 65;

std::string fieldPluginName(const PropertyEntry& field)
{
    // The name has no member of its own in PropertyEntry; it lies at a byte offset in the field's
    // text area. It means a plug-in just where the field's type is kFieldPlugin, which both
    // callers test first.
    return fieldOf(reinterpret_cast<const char*>(&field) + kFieldPluginName, kFieldPluginNameSize);
}

// Both field lists of an action's form, header fields first; with
// untilUnnamed, each list only up to its first field without a property.
template <class Visit>
void forEachFormField(const ActionCfg& action, bool untilUnnamed, Visit visit)
{
    // Pairs each list with its length, so one loop serves both and the header fields come before
    // the body fields.
    const std::pair<const PropertyEntry*, int> lists[] = {{action.form.aHeaderFields, kFormHeaderFieldCount},
                                                          {action.form.aBodyFields, kFormBodyFieldCount}};
    for (auto [fields, count] : lists)
        for (int i = 0; i < count; ++i) {
            // The break leaves the inner loop alone. With header fields A, B, unnamed, C, the
            // visits are A and B, and then the body list starts from its first field.
            if (untilUnnamed && !fields[i].achName[0])
                break;
            visit(fields[i]);
        }
}

// Each form field's property and the plug-in a plug-in field names, then
// the action's fifteen plug-ins.
void actionReferences(const DmObj* object, ReferenceList& out)
{
    const auto* action = reinterpret_cast<const ActionCfg*>(object);
    // Passes false, so the fields after a gap are looked at as well. The export thus takes in
    // properties that the import check, which stops at the gap, doesn't ask for.
    forEachFormField(*action, false, [&](const PropertyEntry& field) {
        out.emplace_back(vyxDmObjTypeDocPropDef, fieldOf(field.achName), true);
        if (field.lType == kFieldPlugin)
            out.emplace_back(vyxDmObjTypePluginCfg, fieldPluginName(field), false);
    });
    pluginReferences(action->aachPlugins, kActionPluginGroups, out);
}

// The application types whose menu entries name menus: the office hosts'
// seven entries, the mail host's seventy.
constexpr DWORD kAppTypeMask = 0xF;
constexpr DWORD kAppTypeFirstOffice = 4;
constexpr DWORD kAppTypeLastOffice = 6;
constexpr DWORD kAppTypeMail = 7;

void appIntegrationReferences(const DmObj* object, ReferenceList& out)
{
    const auto* integration = reinterpret_cast<const AppIntegrationCfg*>(object);
    // The type is held in the low four bits, so the word has to be masked before it is compared
    // with the values 4 to 7.
    const DWORD type = integration->dwType & kAppTypeMask;
    const AppLinkEntry* entries = nullptr;
    std::size_t count = 0;
    if (type >= kAppTypeFirstOffice && type <= kAppTypeLastOffice) {
        entries = integration->area.linked.links;
        count = kAppIntLinkCount;
    } else if (type == kAppTypeMail) {
        entries = integration->area.many.links;
        count = kAppIntManyLinkCount;
    }
    // Entries stay null for the other application types, but count stays 0 with them, so the
    // pointer isn't used.
    for (std::size_t i = 0; i < count; ++i)
        out.emplace_back(vyxDmObjTypeMenuCfg, fieldOf(entries[i].achText1), true);   // the entry's menu
}

// A component's links that choose documents by their class.
constexpr LONG kComponentLinksByClass = 9;

// The class a component's documents are chosen by, the menus of its
// component and document nodes, and the view of its link search.
void dtdComponentReferences(const DmObj* object, ReferenceList& out)
{
    const auto* component = reinterpret_cast<const DTDCompCfg*>(object);
    // The field holds a class name for this link kind alone; for another kind its content is not
    // taken as a reference.
    if (component->lValue100 == kComponentLinksByClass)   // the link kind
        out.emplace_back(vyxDmObjTypeClassCfg, fieldOf(component->achText101), true);   // the linked class
    for (const char* menu : {component->achText155, component->achText156, component->achText157,    // component
                             component->achText185, component->achText186, component->achText187})   // document
        out.emplace_back(vyxDmObjTypeMenuCfg, fieldOf(menu, 65), true);
    out.emplace_back(vyxDmObjTypeViewCfg, fieldOf(component->achText158), true);   // the link search's view
}

// The one place that knows which fields of a record name other objects. exportSubItems and
// checkPrerequisites both work from it, so a reference added here is both exported and asked for
// on import. The order counts too: the import takes the references in this order and for most
// kinds stops at the first that can't be met. Names may be empty, and the callers have to skip
// those.
ReferenceList recordReferences(const DmObj* object, LONG libType)
{
    ReferenceList out;
    switch (object->hdr.objType) {
    case vyxDmObjTypeNotification: {
        const auto* n = reinterpret_cast<const NotifyCfg*>(object);
        pluginReferences(&n->aachNames761, 1, out);
        pluginReferences(&n->aachNames956, 1, out);
        break;
    }
    case vyxDmObjTypePrintCfg: {
        const auto* p = reinterpret_cast<const PrintCfg*>(object);
        const NameTriple* points[] = {&p->names1, &p->names2, &p->names3, &p->names4};
        for (const NameTriple* point : points)
            pluginReferences(point, 1, out);
        break;
    }
    case vyxDmObjTypeRenditionCfg: {
        const auto* r = reinterpret_cast<const RenditionCfg*>(object);
        const NameTriple* points[] = {&r->names1, &r->names2, &r->names3, &r->names4};
        for (const NameTriple* point : points)
            pluginReferences(point, 1, out);
        break;
    }
    case vyxDmObjTypeLibCfg: {
        const LibCfgProperties& p = reinterpret_cast<const LibCfg*>(object)->properties;
        // The braced list drops the array sizes, so the property name size of 33 is passed by
        // hand.
        for (const char* name : {p.achClass, p.achState, p.achCompoundRelation, p.achRecordIndicator})
            out.emplace_back(vyxDmObjTypeDocPropDef, fieldOf(name, 33), true);
        break;
    }
    case vyxDmObjTypeStateCfg:
        stateReferences(object, out);
        break;
    case vyxDmObjTypeCvlLinkCfg: {
        // The controlled property and its list, then the list of each entry.
        const auto* link = reinterpret_cast<const CvlLinkCfg*>(object);
        out.emplace_back(vyxDmObjTypeDocPropDef, fieldOf(link->achText1), true);
        out.emplace_back(vyxDmObjTypeCvlListCfg, fieldOf(link->achName), true);
        const DWORD count = vyxutil_utlVyxListHeldCount(&link->links, sizeof(CvlLinkEntry));
        const auto* entries = static_cast<const CvlLinkEntry*>(link->links.pArray.get());
        for (DWORD i = 0; entries && i < count; ++i)
            out.emplace_back(vyxDmObjTypeCvlListCfg, fieldOf(entries[i].achName), true);
        break;
    }
    case vyxDmObjTypeDTDCfg: {
        // The class of the definition's own name, then its components.
        const auto* dtd = reinterpret_cast<const DTDCfg*>(object);
        // The definition and its class share a name. The class requires nothing in return: its
        // reference to the definition is optional.
        out.emplace_back(vyxDmObjTypeClassCfg, fieldOf(object->hdr.achName), true);
        const DWORD count = vyxutil_utlVyxListHeldCount(&dtd->components, sizeof(DTDComponentEntry));
        const auto* components = static_cast<const DTDComponentEntry*>(dtd->components.pArray.get());
        for (DWORD i = 0; components && i < count; ++i)
            out.emplace_back(vyxDmObjTypeDTDCompCfg, fieldOf(components[i].achName), true);
        break;
    }
    case vyxDmObjTypeClassCfg: {
        // Its numbering when it numbers new documents, the definition and map
        // of its own name, then its plug-in and three further ones.
        const auto* cls = reinterpret_cast<const ClassCfg*>(object);
        // The numbering's name counts only while the switch is on; a name left in the field with
        // the switch off is not followed.
        if (cls->dwMode & kClassNumbersDocuments)
            out.emplace_back(vyxDmObjTypeDocNumberCfg, fieldOf(cls->achText2692), true);
        // Neither a definition nor a map has to exist for a class, so a missing one is no failure.
        // When one does exist, the export writes it along with the class, while the import check
        // ignores optional references.
        out.emplace_back(vyxDmObjTypeDTDCfg, fieldOf(object->hdr.achName), false);
        out.emplace_back(vyxDmObjTypeWFMapCfg, fieldOf(object->hdr.achName), false);
        out.emplace_back(vyxDmObjTypePluginCfg, fieldOf(cls->achName2432), false);
        pluginReferences(&cls->aachNames2497, 1, out);
        break;
    }
    case vyxDmObjTypeSearchCfg:
        for (const PropertyEntry& field : reinterpret_cast<const SearchCfg*>(object)->aFields)
            out.emplace_back(vyxDmObjTypeDocPropDef, fieldOf(field.achName), true);
        break;
    case vyxDmObjTypeViewCfg: {
        // The columns' properties, then the further ones (sorting).
        const auto* view = reinterpret_cast<const ViewCfg*>(object);
        // The view holds two separate arrays with two separate counts, and each count is held to
        // its own array's capacity.
        const LONG columns = std::clamp<LONG>(view->lTextCount, 0, static_cast<LONG>(kViewTextCount));
        for (LONG i = 0; i < columns; ++i)
            out.emplace_back(vyxDmObjTypeDocPropDef, fieldOf(view->achTexts[i]), true);
        const LONG further = std::clamp<LONG>(view->lValueCount, 0, static_cast<LONG>(kViewValueCount));
        for (LONG i = 0; i < further; ++i)
            out.emplace_back(vyxDmObjTypeDocPropDef, fieldOf(view->values[i].achName), true);
        break;
    }
    case vyxDmObjTypeMenuCfg:
        menuReferences(object, out);
        break;
    case vyxDmObjTypeClientCfg:
        clientReferences(object, libType, out);
        break;
    case vyxDmObjTypeWFMapCfg:
        mapReferences(object, out);
        break;
    case vyxDmObjTypeRuleSetCfg: {
        const auto* set = reinterpret_cast<const RuleSetCfg*>(object);
        listedReferences(out, vyxDmObjTypeRuleCfg, set->entries, set->count,
                         [](const RuleSetEntry& e) -> const auto& { return e.achRule; });
        break;
    }
    case vyxDmObjTypeActionSetCfg: {
        const auto* set = reinterpret_cast<const ActionSetCfg*>(object);
        listedReferences(out, vyxDmObjTypeXActionCfg, set->entries, set->count,
                         [](const ActionSetEntry& e) -> const auto& { return e.achAction; });
        break;
    }
    case vyxDmObjTypeXActionCfg: {
        // A plug-in's action names its plug-in, a notification's its notification.
        const auto* action = reinterpret_cast<const XActionCfg*>(object);
        // The same name field serves several action types, so the type decides the kind. Actions
        // of other types name nothing that is followed here.
        if (action->lActionType == kXActionPlugin)
            out.emplace_back(vyxDmObjTypePluginCfg, fieldOf(action->action.achName), true);
        else if (action->lActionType == kXActionNotification)
            out.emplace_back(vyxDmObjTypeNotification, fieldOf(action->action.achName), true);
        break;
    }
    case vyxDmObjTypeJobCfg:
        jobReferences(object, out);
        break;
    case vyxDmObjTypeActionCfg:
        actionReferences(object, out);
        break;
    case vyxDmObjTypeAppIntegrationCfg:
        appIntegrationReferences(object, out);
        break;
    case vyxDmObjTypeDTDCompCfg:
        dtdComponentReferences(object, out);
        break;
    case vyxDmObjTypeXMLMapCfg: {
        // Each entry's class, document template and two profile updates.
        const auto* map = reinterpret_cast<const XMLMapCfg*>(object);
        const DWORD count = vyxutil_utlVyxListHeldCount(&map->maps, sizeof(XmlMapEntry));
        const auto* entries = static_cast<const XmlMapEntry*>(map->maps.pArray.get());
        for (DWORD i = 0; entries && i < count; ++i) {
            out.emplace_back(vyxDmObjTypeClassCfg, fieldOf(entries[i].achName), true);
            out.emplace_back(vyxDmObjTypeDocTemplateCfg, fieldOf(entries[i].achText2), true);
            out.emplace_back(vyxDmObjTypeProfUpdateCfg, fieldOf(entries[i].achText3), true);
            out.emplace_back(vyxDmObjTypeProfUpdateCfg, fieldOf(entries[i].achText4), true);
        }
        break;
    }
    case vyxDmObjTypeXMLExportCfg:
        out.emplace_back(vyxDmObjTypeXMLMapCfg, fieldOf(reinterpret_cast<const XMLExportCfg*>(object)->achText), true);
        break;
    case vyxDmObjTypeHFItemTypeCfg: {
        const auto* type = reinterpret_cast<const HFItemTypeCfg*>(object);
        // The item type carries whole property definitions in a list. Just their names are used
        // here, as references to the definitions stored on their own.
        const DWORD count = vyxutil_utlVyxListHeldCount(&type->properties, sizeof(DocPropDef));
        const auto* properties = static_cast<const DocPropDef*>(type->properties.pArray.get());
        for (DWORD i = 0; properties && i < count; ++i)
            out.emplace_back(vyxDmObjTypeDocPropDef, fieldOf(properties[i].hdr.achName), true);
        break;
    }
    // A kind without a case gives an empty list, so it is exported and imported with no look at
    // what it may name.
    default:
        break;
    }
    return out;
}

// A value list's values, each once: a later value equal to an earlier one
// (ignoring case) goes.
void dropRepeatedValues(DmObj* object)
{
    auto* list = reinterpret_cast<CvlListCfg*>(object);
    const DWORD count = vyxutil_utlVyxListHeldCount(&list->values, sizeof(plat::Slot<char>));
    std::vector<std::string> seen;
    // Runs from the last value to the first, so a deletion shifts only values already looked at,
    // and the earliest spelling stays. Testing before the decrement matters because DWORD is
    // unsigned and would wrap below 0. With "Red", "blue", "RED", the third equals the first and
    // goes, leaving "Red", "blue".
    for (DWORD i = count; i-- > 0;) {
        // Fetched anew on each pass, since a deletion may change the array. A null text counts as
        // an empty one, so two nulls, or a null and an empty text, are repeats of each other.
        const auto* slots = static_cast<const plat::Slot<char>*>(list->values.pArray.get());
        const char* text = slots ? slots[i].get() : nullptr;
        const std::string value = text ? text : "";
        bool earlier = false;
        for (DWORD j = 0; j < i && !earlier; ++j) {
            const char* other = slots[j].get();
            earlier = plat::equalsIgnoringCase(other ? other : "", value);
        }
        if (earlier)
            vyxdmobj_CvlListDeleteObject(&list->values, i);
    }
}

// A list's entries, each once: a later entry of the same key as an earlier
// one goes.
template <class Entry, class Key>
void dropRepeatedEntries(utlVyxList* list, Key key)
{
    std::vector<std::string> seen;
    // The held count is read anew on each turn because a deletion shortens the list; a count taken
    // once would run past its end.
    for (DWORD i = 0; i < vyxutil_utlVyxListHeldCount(list, sizeof(Entry));) {
        const std::string k = key(static_cast<const Entry*>(list->pArray.get())[i]);
        if (std::find(seen.begin(), seen.end(), k) != seen.end()) {
            // The index stays where it is, as the following entry has moved into this place and
            // still has to be checked. With keys a, b, a, the third entry is found in seen and
            // deleted, and the loop ends at length 2.
            vyxutil_utlVyxListDeleteItem(list, i, sizeof(Entry));
        } else {
            seen.push_back(k);
            ++i;
        }
    }
}

// A definition's components each once by name, a value-list link's entries
// each once by value and list.
void dropRepeatedEntries(DmObj* object)
{
    // Records of other kinds pass through untouched, so importObject can call this for whatever it
    // is about to write.
    if (object->hdr.objType == vyxDmObjTypeDTDCfg)
        dropRepeatedEntries<DTDComponentEntry>(&reinterpret_cast<DTDCfg*>(object)->components,
                                               [](const DTDComponentEntry& e) { return foldedName(fieldOf(e.achName)); });
    else if (object->hdr.objType == vyxDmObjTypeCvlLinkCfg)
        dropRepeatedEntries<CvlLinkEntry>(&reinterpret_cast<CvlLinkCfg*>(object)->links, [](const CvlLinkEntry& e) {
            // The separator keeps the two parts apart: without it value "ab" with list "c" and
            // value "a" with list "bc" would both give the key "abc", and one of them would be
            // lost.
            return foldedName(fieldOf(e.achText1)) + '\x05' + foldedName(fieldOf(e.achName));
        });
}

bool propertyDefIsSystem(const DmObj* object)
{
    // The flag is part of the stored definition, so the record must be a property definition and
    // must already have been read; a record with just its name filled in doesn't tell.
    return (reinterpret_cast<const DocPropDef*>(object)->dwFlags & kPropDefSystemFlag) != 0;
}

// The fields the records define, compared through their stored forms: the
// header's names and the kind's fields as the codec writes them. The time
// of the last store is each library's own and is left out.
bool sameStoredFields(DmObj* a, DmObj* b, LONG libType)
{
    // Clears the time in the callers' own records, not in copies, so both records are altered once
    // this returns. analyseItem passes local records that it drops afterwards.
    a->hdr.lStoreTime = 0;
    b->hdr.lStoreTime = 0;
    DataObj* da = nullptr;
    DataObj* db = nullptr;
    vyxdataobj_DataObjAlloc(&da);
    vyxdataobj_DataObjAlloc(&db);
    bool same = false;
    // If an allocation or a conversion fails, same stays false and the two count as different. A
    // doubtful comparison therefore leads to an import, not to a skipped item.
    if (da && db && SUCCEEDED(vyxdataobj_DataObjFromDmObj(da, a, libType)) &&
        SUCCEEDED(vyxdataobj_DataObjFromDmObj(db, b, libType))) {
        same = plat::equalsIgnoringCase(fieldOf(da->hdr.achName), fieldOf(db->hdr.achName)) &&
               plat::equalsIgnoringCase(fieldOf(da->hdr.achName2), fieldOf(db->hdr.achName2));
        // A link is compared by its parts: parent, child, number and text. Other kinds have their
        // fields in one text, which is compared as a whole. Both comparisons heed case, unlike the
        // names above.
        if (same && a->hdr.objType == vyxDmObjTypeCfgLink) {
            const DataObjCfgLinkView* va = cfgLinkView(da);
            const DataObjCfgLinkView* vb = cfgLinkView(db);
            same = fieldOf(va->achParent) == fieldOf(vb->achParent) && fieldOf(va->achChild) == fieldOf(vb->achChild) &&
                   va->lNumber == vb->lNumber && fieldOf(va->achText) == fieldOf(vb->achText);
        } else if (same) {
            const char* ta = da->pchText.get();
            const char* tb = db->pchText.get();
            same = std::string(ta ? ta : "") == std::string(tb ? tb : "");
        }
    }
    // Reached on every path, also when one of the two was not allocated or converted.
    vyxdataobj_DataObjAllocFree(&da);
    vyxdataobj_DataObjAllocFree(&db);
    return same;
}

} // namespace

// ---- Kinds and log lines ---------------------------------------------------------------

std::string kindDisplayName(LONG kind)
{
    // Filled with zeros first, so a kind without a display name gives an empty string.
    // exportableKinds and kindLabel rely on that to tell that there is no name.
    char text[256] = {};
    vyxcfgutil_objtypeGetDisplayName(text, kind);
    return text;
}

// A kind's display name, or its number where it has none (a kind that this
// system does not know, from a file made elsewhere).
std::string kindLabel(LONG kind)
{
    std::string name = kindDisplayName(kind);
    return name.empty() ? std::to_string(kind) : name;
}

// Whether the records know the kind at all; a file edited by hand, or made
// by a later release, may list one they do not.
bool knownKind(LONG kind)
{
    char name[kDataObjNameSize] = {};
    // Just the result matters; the name itself is dropped. analyseItem and importItem ask this
    // before they allocate a record of the kind.
    return SUCCEEDED(vyxdataobj_DmObjTypeStringFromDmObjType(name, kind));
}

std::vector<LONG> exportableKinds(LONG libType)
{
    std::vector<LONG> kinds;
    for (LONG kind : kExportableKinds) {
        if ((kind == vyxDmObjTypeDocPropDef || kind == vyxDmObjTypeHFItemTypeCfg) && libType != vyxLibTypeHoldfastMgr)
            continue;
        // A kind without a display name can't be shown or chosen, so it is left out of the offer.
        if (!kindDisplayName(kind).empty())
            kinds.push_back(kind);
    }
    return kinds;
}

LONG exportableKindByName(std::string_view displayName, LONG libType)
{
    // Searches the kinds offered for this library type, not all kinds. The display name of a
    // property definition therefore gives 0 on a library that isn't Holdfast, the same as an
    // unknown name.
    for (LONG kind : exportableKinds(libType))
        if (plat::equalsIgnoringCase(kindDisplayName(kind), displayName))
            return kind;
    return 0;
}

std::string logLine(std::string_view statusText, std::string_view kindName, std::string_view name)
{
    char line[1024];
    // The copy supplies the terminator that a string_view may lack. The format then pads or cuts
    // the status to 30 columns: "Done" is followed by 26 spaces before the colon, so the kinds
    // line up in the log. The kind and name are printed with explicit lengths for the same reason,
    // and an overlong line is cut to fit the buffer.
    const std::string status(statusText.substr(0, 30));
    std::snprintf(line, sizeof line, "%-30.30s: %.*s, %.*s", status.c_str(), static_cast<int>(kindName.size()),
                  kindName.data(), static_cast<int>(name.size()), name.data());
    return line;
}

// ---- The run ---------------------------------------------------------------------------

LibUtlRun::LibUtlRun(ClientLib* lib, LONG command) : lib_(lib), command_(command) {}

bool LibUtlRun::addItem(LONG kind, std::string name, LONG status)
{
    // Kind and name together identify an item, ignoring case. A repeat returns false and leaves
    // the first entry with its status as it was, so findItem has at most one row to find.
    for (const ListItem& item : items_)
        if (item.kind == kind && plat::equalsIgnoringCase(item.name, name))
            return false;
    ListItem item;
    item.kind = kind;
    item.name = std::move(name);
    item.status = status;
    // An item's row equals its place in the list; removeItem renumbers to keep that true.
    item.row = static_cast<int>(items_.size());
    items_.push_back(std::move(item));
    // The mutex covers the row texts, which rowStatusText and rowCount read under the same lock.
    // The text list is kept as long as the item list, one text per row.
    std::lock_guard lock(mutex_);
    rowTexts_.resize(items_.size());
    // The text's id is the base plus the status number, so the status texts in the resources must
    // follow the order of the status constants.
    rowTexts_.back() = formatRunMessage(kStatusTextBase + static_cast<UINT>(status), {});
    return true;
}

// The one way by which a row's result becomes visible: it sets the status, the shown text, the log
// line and the run's overall result together. Code that assigned item.status directly would leave
// the other three behind.
void LibUtlRun::setItemStatus(int row, LONG status, UINT messageId, const std::vector<std::string>& arguments)
{
    // A row outside the list is ignored, so a failure told while no row is current does no harm to
    // the list.
    if (row < 0 || static_cast<std::size_t>(row) >= items_.size())
        return;
    // Message 0 stands for the status's own text; any other id gives a specific text with its
    // inserts. It is formatted before the lock is taken, so a thread that reads the texts doesn't
    // wait for the resource lookup.
    const std::string text = messageId ? formatRunMessage(messageId, arguments)
                                       : formatRunMessage(kStatusTextBase + static_cast<UINT>(status), {});
    ListItem& item = items_[static_cast<std::size_t>(row)];
    item.status = status;
    {
        std::lock_guard lock(mutex_);
        rowTexts_.resize(items_.size());
        rowTexts_[static_cast<std::size_t>(row)] = text;
        // Keeps the first failure that has a message of its own. Later failures don't replace it,
        // and neither does a plain failed status, which has no reason to show.
        if (status == kItemFailed && messageId != 0 && firstFailure_.empty())
            firstFailure_ = text;
    }
    // A range test on the numbers, so a new status constant is logged or not depending on its
    // place in the enumeration. Without a log file nothing is written.
    if (status >= kItemIdentical && status <= kItemFailed && !logFile_.empty())
        vyxlibutlcfg_logInfo(logFile_.c_str(), logLine(text, kindLabel(item.kind), item.name).c_str());
    // One failed row makes the whole run failed, and a later success in another row doesn't clear
    // it.
    if (status == kItemFailed)
        result_ = E_FAIL;
    // Called after the lock is released, so a handler may read the new text through rowStatusText,
    // which takes the same mutex. It runs on the thread that set the status, which during a run is
    // the worker.
    if (onRowChanged)
        onRowChanged(row);
}

void LibUtlRun::clearItems()
{
    items_.clear();
    std::lock_guard lock(mutex_);
    rowTexts_.clear();
}

void LibUtlRun::removeItem(int row)
{
    if (row < 0 || static_cast<std::size_t>(row) >= items_.size())
        return;
    items_.erase(items_.begin() + row);
    // Every item after the removed one has moved up by one, so the stored rows are set again from
    // the positions.
    for (std::size_t i = 0; i < items_.size(); ++i)
        items_[i].row = static_cast<int>(i);
    std::lock_guard lock(mutex_);
    if (static_cast<std::size_t>(row) < rowTexts_.size())
        rowTexts_.erase(rowTexts_.begin() + row);
}

void LibUtlRun::statusLine(UINT messageId, const std::vector<std::string>& arguments)
{
    // Message 0 clears the line; the import uses that when a step ends. The text is built before
    // the lock, under which it is just moved into place.
    std::string text = messageId ? formatRunMessage(messageId, arguments) : std::string();
    std::lock_guard lock(mutex_);
    statusLine_ = std::move(text);
}

std::string LibUtlRun::statusLineText() const
{
    // Returns a copy made under the lock, since the worker may replace the line at any moment
    // during a run.
    std::lock_guard lock(mutex_);
    return statusLine_;
}

std::string LibUtlRun::rowStatusText(int row) const
{
    std::lock_guard lock(mutex_);
    // A row without a text gives an empty string, so a caller whose row number has become stale
    // gets a blank, not an access outside the list.
    return row >= 0 && static_cast<std::size_t>(row) < rowTexts_.size() ? rowTexts_[static_cast<std::size_t>(row)]
                                                                        : std::string();
}

int LibUtlRun::rowCount() const
{
    // Counts the texts instead of the items, because the texts are what the mutex covers while the
    // worker fills the list.
    std::lock_guard lock(mutex_);
    return static_cast<int>(rowTexts_.size());
}

// Starts the worker and blocks the calling thread until it ends, calling onWait between sleeps so
// that the caller can keep its display alive. The return value tells whether the worker could work
// at all; results of single items are in their rows.
HRESULT LibUtlRun::runWorker()
{
    // Sets the flag and reads its former value in one step, so of two callers just one gets
    // through. The refused one returns at once without touching the run that is under way.
    if (running_.exchange(true))
        return E_FAIL;   // one worker at a time
    std::atomic<bool> ended{false};
    int code = 0;
    // The thread uses ended and code, which live in this function, by reference. The function must
    // therefore not return before the join below.
    std::thread worker([&] {
        CVyxLibUtlThread thread(this);
        // The code is stored before ended is set, and it is read after the join, so the waiting
        // thread sees the final value.
        code = thread.run();
        ended = true;
    });
    vyxutil_utlDelayByMilliseconds(kRunWaitStepMs);
    while (!ended.load()) {
        // Runs on the thread that called runWorker, unlike onRowChanged, which is called from the
        // worker's side.
        if (onWait)
            onWait();
        vyxutil_utlDelayByMilliseconds(kRunWaitStepMs);
    }
    worker.join();
    running_ = false;
    // One more call after the worker has ended, to show what changed since the last look. If the
    // worker finishes within the first 50 ms, the loop body doesn't run and this is the sole call.
    if (onWait)
        onWait();
    // A negative code means that COM could not be set up or that there was no run or library.
    // Failed items don't show here; they are in result_ and in the row statuses.
    return code < 0 ? E_FAIL : S_OK;
}

HRESULT ExportRun::start()
{
    // A cancel left from an earlier run would stop the worker at its first item, so the flag is
    // cleared before the thread starts.
    cancelFlag() = false;
    for (std::size_t i = 0; i < items().size(); ++i) {
        items()[i].stage = kStageNone;
        items()[i].status = kItemWaiting;
        // Goes through setItemStatus to reset the shown texts as well, so the rows don't keep the
        // results of the run before.
        setItemStatus(static_cast<int>(i), kItemWaiting);
    }
    return runWorker();
}

HRESULT ImportRun::start()
{
    cancelFlag() = false;
    // An import takes several starts: stage 0 reads the file's lists, stage 1 analyses, stage 2
    // imports. The stage is kept here because the step just run decides which comes next.
    const int before = stage;
    const HRESULT hr = runWorker();
    // A cancelled step doesn't set the flag, so the stage stays and the next start repeats that
    // step. A full import goes 0, 1, 2, 0; a direct one goes 0, 1, 0, because its stage 1 already
    // imports.
    if (completedFlag()) {
        if (before == 0)
            stage = 1;
        else if (before == 1 && !directImport)
            stage = 2;
        else
            stage = 0;
    }
    return hr;
}

// ---- The worker ------------------------------------------------------------------------

CVyxLibUtlThread::CVyxLibUtlThread(LibUtlRun* run)
    : run_(run),
      file_(run && run->command() == kCmdExport ? static_cast<ExportRun*>(run)->outputFile
            : run                               ? static_cast<ImportRun*>(run)->inputFile
                                                : std::string())
{
    // The command decides the cast, here and in the initialiser of file_: a run with kCmdExport
    // must be an ExportRun, and any other run is taken for an ImportRun.
    if (run && run->command() == kCmdExport) {
        // The run stamp: the millisecond tick count at set-up, as 32 bits.
        const auto ticks = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
        runStamp_ = static_cast<DWORD>(static_cast<uint64_t>(ticks.count()));
        // Copied when the worker is set up, so a change of the option during the run doesn't leave
        // half the objects exported with sub-items and half without.
        subItems_ = static_cast<ExportRun*>(run)->includeSubItems;
    }
}

LONG CVyxLibUtlThread::libType() const
{
    return run_ && run_->library() ? run_->library()->session.hdr.libType : vyxLibTypeNone;
}

int CVyxLibUtlThread::run()
{
    // COM is set up per thread, and this is a new one, so it needs its own call before the library
    // is used. On failure the function returns without CoUninitialize, which belongs to a
    // successful call alone.
    if (FAILED(plat::CoInitializeEx(nullptr, 2 /* apartment threaded */)))
        return -1;
    int code = 0;
    if (!run_ || !run_->library()) {
        code = -1;
    } else {
        ClientLib* lib = run_->library();
        // Activates the library just when it has no interface yet, and remembers that it did. A
        // failed activation is not reported here; the steps go on and their own library calls
        // fail.
        const bool activated = !lib->pIVyxDmsLibrary.get() && SUCCEEDED(vyxlibmg_libraryObjectActivate(lib, 0, {}));
        // Cleared before the step, so that a cancelled step doesn't show the completion of the one
        // before. It means that the step ran to its end, not that each item succeeded.
        run_->completedFlag() = false;
        if (run_->command() == kCmdExport)
            runExport(*static_cast<ExportRun*>(run_));
        else if (run_->command() == kCmdImport)
            runImportStep(*static_cast<ImportRun*>(run_));
        if (!run_->cancelFlag())
            run_->completedFlag() = true;
        // Releases what this thread activated and leaves a library that was already active alone.
        // It has to come before CoUninitialize, as COM objects must be released while the thread's
        // apartment still exists.
        if (activated)
            vyxlibmg_libraryObjectRelease(lib);
        recorded_.clear();
    }
    plat::CoUninitialize();
    return code;
}

// ---- Export ------------------------------------------------------------------------------

void CVyxLibUtlThread::runExport(ExportRun& run)
{
    // Without a usable file no item can be written, so each row is marked failed and the library
    // isn't read.
    if (FAILED(file_.prepare())) {
        for (std::size_t i = 0; i < run.items().size(); ++i)
            run.setItemStatus(static_cast<int>(i), kItemFailed);
        return;
    }
    // A cancel ends the loop between items; the rows not reached keep their waiting status.
    for (std::size_t i = 0; i < run.items().size() && !run.cancelFlag(); ++i) {
        // Failures found deep among the sub-items are told on the current row, so it has to be set
        // before exportObject is called.
        current_ = static_cast<int>(i);
        ListItem& item = run.items()[i];
        item.row = current_;
        OwnedRecord object(libType(), item.kind, item.kind == vyxDmObjTypeCfgLink ? std::string() : item.name);
        const HRESULT hr = object.get() ? exportObject(object.get(), nullptr) : E_OUTOFMEMORY;
        // A status a sub-item set (a missing reference) stays.
        if (item.status != kItemFailed)
            run.setItemStatus(current_, SUCCEEDED(hr) ? kItemExported : kItemFailed);
    }
}

bool CVyxLibUtlThread::inFileThisRun(LONG kind, const std::string& name)
{
    return written_.count({kind, foldedName(name)}) > 0;
}

void CVyxLibUtlThread::markWritten(LONG kind, const std::string& name) { written_.insert({kind, foldedName(name)}); }

// Works in two ways. With an object it reads and writes the object, exports what its fields name,
// then searches the links that start at it. With a prefix and no object it just searches for links
// one element longer than that path. The two calls alternate while a chain of links is followed. A
// cancel returns success, so that it doesn't mark a row as failed.
HRESULT CVyxLibUtlThread::exportObject(DmObj* object, const DmObj* prefix)
{
    if (run_->cancelFlag())
        return S_OK;
    ClientLib* lib = run_->library();
    if (object) {
        const LONG kind = object->hdr.objType;
        const std::string name = fieldOf(object->hdr.achName);
        // Groups and users are not exported as objects; they reach the file just as elements of a
        // link.
        if (kind == vyxDmObjTypeGroupCfg || kind == vyxDmObjTypeUserCfg)
            return E_FAIL;
        run_->statusLine(kMsgExportObject, {kindDisplayName(kind), name});
        // An object counts as written by this run when the run wrote it, not
        // when an old section happens to carry the same stamp.
        if (!inFileThisRun(kind, name)) {
            run_->statusLine(kMsgReadFromLibrary, {kindDisplayName(kind), name});
            HRESULT hr = readFromLibrary(object, lib);
            if (FAILED(hr))
                return hr;
            // Whether a property is the repository's own is known after the read, so this test
            // can't come earlier.
            if (kind == vyxDmObjTypeDocPropDef && libType() == vyxLibTypeHoldfastMgr && propertyDefIsSystem(object))
                return E_FAIL;
            run_->statusLine(kMsgWriteToFile, {kindDisplayName(kind), name});
            hr = file_.writeObject(object, runStamp_, libType());
            if (FAILED(hr))
                return hr;
            // Marked before the sub-items are taken, and this is what ends circles. A class leads
            // to its map, the map leads back to the class, and the class is by then found in the
            // set; marked afterwards, the two would call each other without end.
            markWritten(kind, name);
            if (subItems_)
                exportSubItems(object);
        }
        // Stands outside the block above, so an object already in the file still has its links
        // searched when it is reached again.
        if (!followsLinks(kind))
            return S_OK;
    }
    if (!subItems_ || (!object && !prefix))
        return S_OK;

    // Follow the links below the object, or below the prefix's path.
    OwnedRecord query(libType(), vyxDmObjTypeCfgLink);
    if (!query.get())
        return E_OUTOFMEMORY;
    // This one record is search pattern, current path and link to write all at once. Each step
    // adds an element at the end and takes it off again, so every lNodeCount++ below needs its
    // matching decrement.
    auto* path = reinterpret_cast<CfgLink*>(query.get());
    if (prefix) {
        const auto* from = reinterpret_cast<const CfgLink*>(prefix);
        const LONG count = std::clamp<LONG>(from->lNodeCount, 0, kCfgLinkMaxNodes);
        // Stops at the first unnamed element even if the count goes further, so the path has no
        // gaps.
        for (LONG i = 0; i < count && from->aNodes[i].achName[0]; ++i)
            path->aNodes[path->lNodeCount++] = from->aNodes[i];
    } else {
        run_->statusLine(kMsgFollowLinks, {kindDisplayName(object->hdr.objType), fieldOf(object->hdr.achName)});
        path->aNodes[0] = object->hdr;
        path->lNodeCount = 1;
    }
    // The next element needs a free place. A path at its maximum length has nothing below it that
    // could be stored, which also limits the depth of the recursion by prefix.
    if (path->lNodeCount >= kCfgLinkMaxNodes)
        return S_OK;
    DmObjHeader& any = path->aNodes[path->lNodeCount++];
    any = {};
    // A last element with kind -1 and no name is the open place in the search: the links wanted
    // are those that continue the path by one element of whatever kind.
    any.objType = -1;
    utlVyxList found{};
    const HRESULT hr = vyxcfgutil_cfgobjGetCfgLinkList(&found, query.get(), lib);
    // Takes the open element off again, so that the loop below can put each found element in its
    // place.
    --path->lNodeCount;
    // The object itself has been written by now, so a failed link search doesn't count against it.
    // The list is freed here too, as it may be partly filled.
    if (FAILED(hr)) {
        vyxdmobj_PartialObjectListFree(&found);
        return S_OK;
    }
    const auto* entries = vyxutil_utlVyxListItems<PartialObject>(found);
    for (DWORD i = 0; i < found.dwNumInList && !run_->cancelFlag(); ++i) {
        const DmObjHeader& last = entries[i].hdr;
        if (!last.achName[0])
            continue;
        path->aNodes[path->lNodeCount++] = last;
        // exportObject refuses these kinds, so the link is written without an attempt to export
        // its last element. Nothing is searched below it.
        if (last.objType == vyxDmObjTypeGroupCfg || last.objType == vyxDmObjTypeUserCfg) {
            file_.writeLink(query.get(), libType());
        } else {
            // The link goes to the file after its last object and after the longer links below it.
            // For a path A, B, C, the object B is exported first, then C, then link A-B-C, then
            // link A-B. If the object can't be exported, its link is left out, so the file doesn't
            // hold a link to something it lacks.
            OwnedRecord linked(libType(), last.objType, fieldOf(last.achName));
            if (linked.get() && SUCCEEDED(exportObject(linked.get(), nullptr)) &&
                SUCCEEDED(exportObject(nullptr, query.get())))
                file_.writeLink(query.get(), libType());
        }
        --path->lNodeCount;
    }
    vyxdmobj_PartialObjectListFree(&found);
    return S_OK;
}

void CVyxLibUtlThread::exportSubItems(const DmObj* object)
{
    for (auto& [kind, name, required] : recordReferences(object, libType())) {
        if (name.empty() || run_->cancelFlag())
            continue;
        // Property definitions and item types are objects of their own just on a Holdfast library;
        // elsewhere a reference to one is passed over and is no failure.
        if ((kind == vyxDmObjTypeDocPropDef || kind == vyxDmObjTypeHFItemTypeCfg) &&
            libType() != vyxLibTypeHoldfastMgr)
            continue;
        run_->statusLine(kMsgReadFromLibrary, {kindDisplayName(kind), name});
        if (inFileThisRun(kind, name))
            continue;
        OwnedRecord referenced(libType(), kind, name);
        if (!referenced.get())
            continue;
        // This read is a probe to tell a missing object from a present one. A missing required
        // object fails the list row being exported, current_, and not a row of its own; the loop
        // then goes on with the other references.
        if (FAILED(readFromLibrary(referenced.get(), run_->library()))) {
            if (required)
                run_->setItemStatus(current_, kItemFailed, kMsgMissingReference, {kindDisplayName(kind), name});
            continue;
        }
        // A system-defined property is the repository's own: not exported, not a failure.
        if (kind == vyxDmObjTypeDocPropDef && propertyDefIsSystem(referenced.get()))
            continue;
        run_->statusLine(kMsgWriteToFile, {kindDisplayName(kind), name});
        // exportObject does its own read, so it gets an empty record with just kind and name, not
        // the one the probe has filled.
        OwnedRecord fresh(libType(), kind, name);
        if (fresh.get())
            exportObject(fresh.get(), nullptr);
    }
}

// ---- Import ------------------------------------------------------------------------------

void CVyxLibUtlThread::runImportStep(ImportRun& run)
{
    if (run.stage == 0) {
        readFile(run);
        return;
    }
    // With a direct import stage 1 imports at once, and the comparison with the library is
    // skipped.
    const bool analyseOnly = run.stage == 1 && !run.directImport;
    // Items imported early as prerequisites of others come up here again; importItem sees their
    // stage and returns.
    for (int row : rowsToTake(run)) {
        if (run.cancelFlag())
            break;
        if (analyseOnly)
            analyseItem(row);
        else
            importItem(row, run.directImport);
    }
    run.statusLine(0);
}

void CVyxLibUtlThread::readFile(ImportRun& run)
{
    // The rows of a file read before go first; addItem would otherwise mix both files and drop
    // names they have in common.
    run.clearItems();
    run.statusLine(kMsgReadObjectList);
    // Objects are listed before links, so an import of all rows has dealt with the objects by the
    // time it reaches the links that join them. A pair listed twice in the file gives one row. The
    // cancel flag is handed in so that a long file can be given up midway.
    for (const ExportEntry& e : file_.objectList(&run.cancelFlag()))
        run.addItem(e.kind, e.name, kItemRead);
    run.statusLine(kMsgReadLinkList);
    for (const ExportEntry& e : file_.linkList(&run.cancelFlag()))
        run.addItem(e.kind, e.name, kItemRead);
    run.statusLine(0);
}

std::vector<int> CVyxLibUtlThread::rowsToTake(const ImportRun& run) const
{
    std::vector<int> rows;
    if (run.allItems) {
        for (std::size_t i = 0; i < run.items().size(); ++i)
            rows.push_back(static_cast<int>(i));
    } else {
        rows = run.selectedRows;
        // Takes the rows in list order, whatever order they were selected in. With four items and
        // a selection of 5, -1, 2, sorting gives -1, 2, 5 and the range test leaves 2.
        std::sort(rows.begin(), rows.end());
        rows.erase(std::remove_if(rows.begin(), rows.end(),
                                  [&](int r) { return r < 0 || static_cast<std::size_t>(r) >= run.items().size(); }),
                   rows.end());
    }
    return rows;
}

void CVyxLibUtlThread::analyseItem(int row)
{
    ListItem& item = run_->items()[static_cast<std::size_t>(row)];
    // Each item is analysed once. importItem calls this again for rows an earlier step has done,
    // and the stage makes that second call cheap.
    if (run_->cancelFlag() || item.stage >= kStageAnalysed)
        return;
    item.row = row;
    if (!knownKind(item.kind)) {
        run_->setItemStatus(row, kItemFailed, kMsgUnknownItemKind, {std::to_string(item.kind)});
        // Marked as analysed although it failed, so that the failure isn't worked out and logged a
        // second time.
        item.stage = kStageAnalysed;
        return;
    }
    const std::string kindName = kindDisplayName(item.kind);
    ClientLib* lib = run_->library();
    if (item.kind == vyxDmObjTypeCfgLink) {
        OwnedRecord link(libType(), vyxDmObjTypeCfgLink);
        run_->statusLine(kMsgReadFromFile, {kindName, item.name});
        if (!link.get() || FAILED(file_.readLink(link.get(), item.name, libType()))) {
            run_->setItemStatus(row, kItemFailed, kMsgReadFromFile, {kindName, item.name});
        } else {
            run_->statusLine(kMsgReadFromLibrary, {kindName, item.name});
            // A link has no content to compare here beyond its existence, so it is either
            // identical or missing and does not get the status for different.
            run_->setItemStatus(row, SUCCEEDED(readFromLibrary(link.get(), lib)) ? kItemIdentical : kItemMissing);
        }
    } else {
        OwnedRecord inLibrary(libType(), item.kind, item.name);
        run_->statusLine(kMsgReadFromLibrary, {kindName, item.name});
        const bool found = inLibrary.get() && SUCCEEDED(readFromLibrary(inLibrary.get(), lib));
        OwnedRecord fromFile(libType(), item.kind, item.name);
        // The file's version starts as a copy of the library's record, and the file is read over
        // that copy. importObject prepares its record in the same way, so what is compared here is
        // what an import would write.
        if (found)
            vyxdmobj_ObjectCopy(fromFile.get(), inLibrary.get());
        // The copy brought the library's spelling of the name along; the item's name is put back
        // because the record's header says which object to read from the file.
        vyxutil_utlSafeStrcpy(fromFile.get()->hdr.achName, sizeof fromFile.get()->hdr.achName, item.name.c_str());
        run_->statusLine(kMsgReadFromFile, {kindName, item.name});
        if (FAILED(file_.readObject(fromFile.get(), libType())))
            run_->setItemStatus(row, kItemFailed, kMsgReadFromFile, {kindName, item.name});
        else if (!found)
            run_->setItemStatus(row, kItemMissing);
        else
            run_->setItemStatus(row, sameStoredFields(inLibrary.get(), fromFile.get(), libType()) ? kItemIdentical
                                                                                               : kItemDifferent);
    }
    item.stage = kStageAnalysed;
}

// Entered from the row loop and, with direct set, from the checks of other items, so calls nest
// when an item needs another from the same file. Each row is tried once, whichever way it is
// reached first.
void CVyxLibUtlThread::importItem(int row, bool direct)
{
    if (run_->cancelFlag())
        return;
    ListItem& item = run_->items()[static_cast<std::size_t>(row)];
    // Finds out whether the library already has the same content, in which case the test below
    // skips the write. A direct import leaves this out and writes the item even if it is
    // identical.
    if (!direct)
        analyseItem(row);
    if (item.stage == kStageImported || item.status == kItemIdentical || underWay_.count(row))
        return;
    // Has to happen before the import proper: when a prerequisite leads back to this row, the set
    // shows that it is already being dealt with, and the circle ends.
    underWay_.insert(row);
    // fail() reports on current_. It is saved and put back, because after a nested import the
    // outer item's later failures would otherwise land on the inner item's row.
    const int outer = current_;
    current_ = row;
    item.row = row;
    if (!knownKind(item.kind))
        fail(kMsgUnknownItemKind, {std::to_string(item.kind)});
    else if (item.kind == vyxDmObjTypeCfgLink)
        importLink(row);
    else
        importObject(row);
    // Set whether or not the import succeeded, so a failed item isn't tried again when a later
    // item asks for it.
    run_->items()[static_cast<std::size_t>(row)].stage = kStageImported;
    current_ = outer;
}

void CVyxLibUtlThread::importObject(int row)
{
    const ListItem item = run_->items()[static_cast<std::size_t>(row)];
    const std::string kindName = kindDisplayName(item.kind);
    ClientLib* lib = run_->library();
    OwnedRecord libraryCopy(libType(), item.kind, item.name);
    if (!libraryCopy.get())
        return fail(kMsgLibraryFailed, {"0x8007000E"});
    run_->statusLine(kMsgReadFromLibrary, {kindName, item.name});
    const bool found = SUCCEEDED(readFromLibrary(libraryCopy.get(), lib));
    if (!found) {
        // A failed read may leave the record partly filled. It is emptied and set to the kind's
        // initial values, so that the file is read over defaults and not over remains.
        vyxdmobj_ObjectFree(libraryCopy.get());
        vyxdmobj_ObjectInitialize(libraryCopy.get(), libType(), item.kind, nullptr);
    }
    // Needed after both branches: the fresh start has cleared the name, and a successful read may
    // have changed its spelling.
    vyxutil_utlSafeStrcpy(libraryCopy.get()->hdr.achName, sizeof libraryCopy.get()->hdr.achName, item.name.c_str());
    // The repository's own property can't be taken from a file, so it is reported as identical and
    // not written.
    if (found && libType() == vyxLibTypeHoldfastMgr && item.kind == vyxDmObjTypeDocPropDef &&
        propertyDefIsSystem(libraryCopy.get()))
        return run_->setItemStatus(row, kItemIdentical);

    OwnedRecord fileVersion(libType(), item.kind, item.name);
    vyxdmobj_ObjectCopy(fileVersion.get(), libraryCopy.get());
    run_->statusLine(kMsgReadFromFile, {kindName, item.name});
    if (FAILED(file_.readObject(fileVersion.get(), libType())))
        return run_->setItemStatus(row, kItemFailed, kMsgReadFromFile, {kindName, item.name});

    DmObj* toWrite = fileVersion.get();
    // For a property that exists, the library's copy is written back with the display name and
    // texts from the file. The other fields of the file's version are dropped.
    if (item.kind == vyxDmObjTypeDocPropDef && found) {
        // The library's definition stays; only its texts come from the file.
        auto* kept = reinterpret_cast<DocPropDef*>(libraryCopy.get());
        const auto* fromFile = reinterpret_cast<const DocPropDef*>(fileVersion.get());
        std::memcpy(kept->achDisplayName, fromFile->achDisplayName, sizeof kept->achDisplayName);
        std::memcpy(kept->reserved1, fromFile->reserved1, sizeof kept->reserved1);   // the description
        std::memcpy(kept->achText, fromFile->achText, sizeof kept->achText);
        toWrite = libraryCopy.get();
    }
    // Repeats are removed before the checks and the write, and from whichever of the two records
    // is going to be written.
    if (item.kind == vyxDmObjTypeCvlListCfg)
        dropRepeatedValues(toWrite);
    dropRepeatedEntries(toWrite);
    // The objects this one refers to must be in place before it is written. A failed check has
    // already set the row's status and message, so a bare return is enough here and after write.
    if (!checkPrerequisites(toWrite))
        return;
    run_->statusLine(kMsgWriteToLibrary, {kindName, item.name});
    if (write(toWrite)) {
        run_->setItemStatus(row, kItemImported);
        // Remembered as present, so that later items naming it need no further library read.
        record(item.kind, item.name);
    }
}

void CVyxLibUtlThread::importLink(int row)
{
    const ListItem item = run_->items()[static_cast<std::size_t>(row)];
    OwnedRecord link(libType(), vyxDmObjTypeCfgLink);
    run_->statusLine(kMsgReadFromFile, {kindDisplayName(item.kind), item.name});
    if (!link.get() || FAILED(file_.readLink(link.get(), item.name, libType())))
        return run_->setItemStatus(row, kItemFailed, kMsgReadFromFile, {kindDisplayName(item.kind), item.name});
    // The elements are checked before the write, and those that are missing may be imported from
    // the file by this very call.
    if (!checkLinkElements(link.get()))
        return;
    if (write(link.get()))
        run_->setItemStatus(row, kItemImported);
}

bool CVyxLibUtlThread::checkLinkElements(DmObj* object)
{
    auto* link = reinterpret_cast<CfgLink*>(object);
    const LONG count = link->lNodeCount;
    // The export writes links of up to five elements, so the import takes
    // them all; a link without elements fails with the reason.
    if (count <= 0 || count > kCfgLinkMaxNodes) {
        fail(kMsgMissingReference, {kindDisplayName(vyxDmObjTypeCfgLink), exportLinkPath(object)});
        return false;
    }
    ClientLib* lib = run_->library();
    for (LONG i = 0; i < count; ++i) {
        const DmObjHeader& element = link->aNodes[i];
        const std::string name = fieldOf(element.achName);
        // Groups and users don't come with the file, so these two kinds must already be in the
        // library. They are looked up in its name lists instead of being read as objects.
        if (element.objType == vyxDmObjTypeGroupCfg || element.objType == vyxDmObjTypeUserCfg) {
            const bool group = element.objType == vyxDmObjTypeGroupCfg;
            run_->statusLine(group ? kMsgCheckGroup : kMsgCheckUser, {name});
            if (recorded(element.objType, name))
                continue;
            utlVyxList names{};
            const HRESULT hr = group ? vyxcfgutil_cfgGetGroupList(nullptr, &names, lib, {})
                                     : vyxcfgutil_cfgGetUserList(nullptr, &names, lib, {});
            bool listed = false;
            const auto* entries = vyxutil_utlVyxListItems<NameEntry>(names);
            // The result is tested in the loop's condition, so a failed query ends with listed
            // still false and is told as a missing reference.
            for (DWORD n = 0; SUCCEEDED(hr) && n < names.dwNumInList && !listed; ++n)
                listed = plat::equalsIgnoringCase(fieldOf(entries[n].achName), name);
            // Freed before the result is acted on, so that the return for a missing name doesn't
            // leak the list.
            vyxdmobj_NameListFree(&names);
            if (!listed) {
                fail(kMsgMissingReference, {kindDisplayName(element.objType), name});
                return false;
            }
            record(element.objType, name);
        } else if (!prerequisite(element.objType, name, true)) {
            return false;
        }
    }
    return true;
}

// Makes sure that what the record names exists, importing it from the file where needed. The way
// to do so depends on the kind: actions and searches have checks of their own, other kinds go
// through their reference list. On false the row already carries its failure.
bool CVyxLibUtlThread::checkPrerequisites(DmObj* object)
{
    const LONG kind = object->hdr.objType;
    if (kind == vyxDmObjTypeClassCfg && libType() == vyxLibTypeHoldfastMgr) {
        const std::string itemType = fieldOf(reinterpret_cast<const ClassCfg*>(object)->lib.achHoldfast);
        if (itemType.empty()) {
            fail(kMsgClassWithoutItemType, {});
            return false;
        }
        // Checked before the item type's content is looked at, because this call may be what
        // brings it into the library.
        if (!prerequisite(vyxDmObjTypeHFItemTypeCfg, itemType, true))
            return false;
        OwnedRecord type(libType(), vyxDmObjTypeHFItemTypeCfg, itemType);
        if (FAILED(readFromLibrary(type.get(), run_->library()))) {
            fail(kMsgMissingReference, {kindDisplayName(vyxDmObjTypeHFItemTypeCfg), itemType});
            return false;
        }
        const auto* t = reinterpret_cast<const HFItemTypeCfg*>(type.get());
        // An item type that doesn't hold classes of its own stands for exactly one class, which
        // must bear its name. For such a type "Invoice", class "INVOICE" passes and class "Bill"
        // fails.
        if (!itemTypeHoldsOwnClasses(*t) && !plat::equalsIgnoringCase(itemType, fieldOf(object->hdr.achName))) {
            fail(kMsgClassNameNotItemType, {});
            return false;
        }
    }
    if (kind == vyxDmObjTypeActionCfg)
        return checkActionPrerequisites(object);
    if (kind == vyxDmObjTypeSearchCfg) {
        std::vector<std::string> names;
        for (const PropertyEntry& field : reinterpret_cast<const SearchCfg*>(object)->aFields) {
            // The fields are taken as filled from the front, so the first unnamed one ends the
            // list.
            if (!field.achName[0])
                break;
            names.push_back(fieldOf(field.achName));
        }
        return checkListedProperties(names, true);   // a search tells every missing property
    }
    bool ok = true;
    for (auto& [refKind, name, required] : recordReferences(object, libType())) {
        if (name.empty() || !required)
            continue;
        if ((refKind == vyxDmObjTypeDocPropDef || refKind == vyxDmObjTypeHFItemTypeCfg) &&
            libType() != vyxLibTypeHoldfastMgr)
            continue;
        // A map names its own class, which names the map back: the class
        // is written after the map, so the map only asks for it when the file
        // cannot bring it.
        // A view's or item type's property that cannot be made to exist is
        // told by its name.
        const bool property = refKind == vyxDmObjTypeDocPropDef &&
                              (kind == vyxDmObjTypeViewCfg || kind == vyxDmObjTypeHFItemTypeCfg);
        if (!prerequisite(refKind, name, true, property ? kMsgMissingProperty : kMsgMissingReference)) {
            // A state is written without the print or rendition settings it names.
            if (kind == vyxDmObjTypeStateCfg &&
                (refKind == vyxDmObjTypePrintCfg || refKind == vyxDmObjTypeRenditionCfg))
                continue;
            // The first reference that can't be met ends the check, so the row shows one missing
            // object at a time, unlike a search.
            ok = false;
            break;
        }
    }
    return ok;
}

// An action's form fields name properties of the library, each up to the
// first field without one; a plug-in field and the action itself name
// plug-ins the file may bring.
bool CVyxLibUtlThread::checkActionPrerequisites(const DmObj* object)
{
    const auto* action = reinterpret_cast<const ActionCfg*>(object);
    std::vector<std::string> properties, plugins;
    forEachFormField(*action, true, [&](const PropertyEntry& field) {
        properties.push_back(fieldOf(field.achName));
        if (field.lType == kFieldPlugin)
            plugins.push_back(fieldPluginName(field));
    });
    // Properties come first, and a missing one ends the check before a plug-in is imported for an
    // action that can't be written.
    if (!checkListedProperties(properties, false))
        return false;
    // The reference list marks these as optional, but just the names are used here, so each named
    // plug-in has to exist. Unfilled slots do no harm, as prerequisite accepts an empty name.
    ReferenceList own;
    pluginReferences(action->aachPlugins, kActionPluginGroups, own);
    for (const auto& reference : own)
        plugins.push_back(std::get<1>(reference));
    for (const std::string& plugin : plugins)
        if (!prerequisite(vyxDmObjTypePluginCfg, plugin, true))
            return false;
    return true;
}

// Properties a form or search names must be in the library's property list,
// by name or display name; one the file brings as a definition is imported
// first. The first missing one fails the object, or, with checkAllFirst,
// every one is told before it fails.
bool CVyxLibUtlThread::checkListedProperties(const std::vector<std::string>& names, bool checkAllFirst)
{
    if (names.empty())
        return true;
    const std::string kindName = kindDisplayName(vyxDmObjTypeDocPropDef);
    // The list is fetched once for all names and again after an import, because the new definition
    // isn't in the list held so far.
    std::vector<PropertyName> properties = libraryProperties(run_->library(), {});
    // Captures the list by reference, so after a refresh the same test works on the new content.
    auto listed = [&](const std::string& name) {
        return std::any_of(properties.begin(), properties.end(), [&](const PropertyName& p) {
            return plat::equalsIgnoringCase(p.name, name) || plat::equalsIgnoringCase(p.display, name);
        });
    };
    bool ok = true;
    for (const std::string& name : names) {
        run_->statusLine(kMsgCheckPrerequisite, {kindName, name});
        if (listed(name))
            continue;
        const int row = findItem(vyxDmObjTypeDocPropDef, name);
        // A definition whose import is already under way isn't started again; it is told as
        // missing if the library doesn't list it yet.
        if (row >= 0 && !underWay_.count(row)) {
            importItem(row, true);
            properties = libraryProperties(run_->library(), {});
            if (listed(name))
                continue;
        }
        fail(kMsgMissingReference, {kindName, name});
        ok = false;
        if (!checkAllFirst)
            break;
    }
    return ok;
}

// Asks in order of cost: the names already confirmed, then the library, then the file's own list.
// An empty name counts as met, so callers may pass unfilled fields.
bool CVyxLibUtlThread::prerequisite(LONG kind, const std::string& name, bool fileMaySupply, UINT missingMessage)
{
    if (name.empty())
        return true;
    run_->statusLine(kMsgCheckPrerequisite, {kindDisplayName(kind), name});
    if (recorded(kind, name))
        return true;
    OwnedRecord existing(libType(), kind, name);
    if (existing.get() && SUCCEEDED(readFromLibrary(existing.get(), run_->library()))) {
        // Confirmed names are kept for the rest of the run, so a property or menu used by a
        // hundred items is read from the library once.
        record(kind, name);
        return true;
    }
    if (fileMaySupply) {
        const int row = findItem(kind, name);
        if (row >= 0) {
            // An item whose import is under way is a circle: it is being
            // written, so the reference holds.
            if (underWay_.count(row))
                return true;
            // Called as a direct import, since the library has just been found not to hold the
            // object and there is nothing to compare it with.
            importItem(row, true);
            return prerequisite(kind, name, false, missingMessage) || true;
        }
    }
    // The two messages take different inserts: the property message just the name, the general one
    // the kind and the name.
    if (missingMessage == kMsgMissingProperty)
        fail(kMsgMissingProperty, {name});
    else
        fail(kMsgMissingReference, {kindDisplayName(kind), name});
    return false;
}

bool CVyxLibUtlThread::write(DmObj* object)
{
    char errorText[1024] = {};
    CfgCmdRecord command(libType(), vyxDmCfgCmdAdd);
    const HRESULT hr = command.get() ? vyxcfgutil_cfgobjCmd(errorText, object, command.get(), run_->library(), {})
                                     : E_OUTOFMEMORY;
    if (SUCCEEDED(hr))
        return true;
    // The library's own explanation is preferred where it gives one; otherwise the row shows the
    // result code in hexadecimal. Either way the failure is on the row before false is returned.
    if (errorText[0]) {
        fail(kMsgLibraryRefused, {errorText});
    } else {
        // Holds "0x", eight digits and the terminator, 11 characters in all.
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
        fail(kMsgLibraryFailed, {code});
    }
    return false;
}

bool CVyxLibUtlThread::recorded(LONG kind, const std::string& name) const
{
    return recorded_.count({kind, foldedName(name)}) > 0;
}

// Callers enter a name once it was found in the library or has been written to it; entering it
// earlier would let a missing object pass the checks.
void CVyxLibUtlThread::record(LONG kind, const std::string& name) { recorded_.insert({kind, foldedName(name)}); }

int CVyxLibUtlThread::findItem(LONG kind, const std::string& name) const
{
    const auto& items = run_->items();
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].kind == kind && plat::equalsIgnoringCase(items[i].name, name))
            return static_cast<int>(i);
    // No row has the index -1, so callers test for a value of 0 or more before they use it.
    return -1;
}

void CVyxLibUtlThread::fail(UINT messageId, const std::vector<std::string>& arguments)
{
    // Reports on the row being worked on, which may be a nested prerequisite's. current_ must
    // therefore be set before a check or a write that can fail.
    run_->setItemStatus(current_, kItemFailed, messageId, arguments);
}

} // namespace cfglb
