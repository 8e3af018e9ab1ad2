// designer/areas/library/tools/makestarter.cpp — qanmakestarter: writes the
// starter configuration that qanserver's first start imports into a new
// library, as an administrator would make it: a scratch library is given the
// configuration the file already holds (the menus, the search form, the view
// — edited in the designer and exported), then the objects a newcomer's
// document life needs that are set down here, and everything is exported
// back into the file with the configuration export.
//
//   qanmakestarter resources/starter.ini
//
// The scratch library lives in a data home of its own under the temporary
// folder, removed at the end; the file is replaced only when the export
// succeeded.

#include "designer/areas/library/export/vyxlibutlcfg.h"

#include "core/objects/dmobj.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/clientcfgrecords.h"
#include "core/objects/records/entryrecords.h"
#include "core/objects/records/wfpublishrecords.h"
#include "core/objects/session/session.h"
#include "core/util/safestring.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "library/cache/defaultmenus.h"
#include "library/libmg.h"
#include "platform/com.h"
#include "platform/module.h"
#include "platform/system.h"
#include "server/repository/holdfast/holdfast.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* kScratchLibrary = "Starter";
constexpr const char* kAdmin = "admin";
constexpr const char* kDocumentType = "Document";   // the repository item type qanserver defines

// The property types of a form field and its flags.
constexpr LONG kFieldDisplay = 1;
constexpr LONG kFieldText = 2;
constexpr LONG kFieldMultiLine = 3;
constexpr LONG kFieldDate = 8;
constexpr DWORD kFieldRequired = 0x01;
constexpr DWORD kFieldReadOnly = 0x02;
// A date field's kind (its number at 116): the date with the time of day.
constexpr LONG kDateWithTime = 4;

// The action word: the command shows the action's profile form.
constexpr DWORD kActionShowsForm = 1u << 8;
// The first options word: the value bit of "keep": an add leaves the
// person's own file where it was.
constexpr DWORD kOptionKeepLocalFile = 0x4;
// The first options word: the folder assignment runs on what the command
// made; the second: the command's confirmation is shown.
constexpr DWORD kOptionAssignFolders = 0x40;
constexpr DWORD kOptionConfirm = 0x1;

struct Field {
    LONG type;
    const char* property;
    const char* label;
    DWORD flags = 0;
    LONG lines = 1;
};

// The document profile a newcomer fills in and changes.
constexpr Field kProfileFields[] = {
    {kFieldText, "DcTitle", "Title", kFieldRequired},
    {kFieldText, "Author", "Author"},
    {kFieldMultiLine, "Description", "Description", 0, 3},
    {kFieldDisplay, "FileName", "File name"},
};

class Record {
public:
    Record(LONG kind, const char* name)
    {
        vyxdmobj_ObjectAllocInitialize(&object_, vyxLibTypeHoldfastMgr, kind, nullptr);
        if (object_)
            vyxutil_utlSafeStrcpy(object_->hdr.achName, sizeof object_->hdr.achName, name);
    }
    ~Record() { vyxdmobj_ObjectAllocFree(&object_); }
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;
    DmObj* get() const { return object_; }
    template <class T>
    T* as() const
    {
        return reinterpret_cast<T*>(object_);
    }

private:
    DmObj* object_ = nullptr;
};

bool say(const std::string& text)
{
    std::fprintf(stderr, "qanmakestarter: %s\n", text.c_str());
    return false;
}

// Writes the object into the library as the designer stores a new one (or
// reads or updates one, by the command's code).
HRESULT configurationCommand(ClientLib* lib, const Record& object, LONG code)
{
    Record command(vyxDmObjTypeCfgCmd, "");
    if (!object.get() || !command.get())
        return E_OUTOFMEMORY;
    std::memcpy(reinterpret_cast<BYTE*>(command.get()) + kCfgCmdCode, &code, sizeof code);
    return vyxcfgutil_cfgobjCmd(nullptr, object.get(), command.as<CfgCmd>(), lib, {});
}

bool store(ClientLib* lib, const Record& object, LONG code = vyxDmCfgCmdAdd)
{
    if (!object.get())
        return say("out of memory");
    const HRESULT hr = configurationCommand(lib, object, code);
    if (FAILED(hr)) {
        char code[16];
        std::snprintf(code, sizeof code, "%08X", static_cast<unsigned>(hr));
        return say(std::string("\"") + object.get()->hdr.achName + "\" cannot be stored (" + code + ")");
    }
    return true;
}

void fillForm(FormDef& form, const char* title)
{
    vyxutil_utlSafeStrcpy(form.achTitle, sizeof form.achTitle, title);
    form.dwWindowFlags = 1;   // resizable
    form.lHeaderColumns = 1;
    int i = 0;
    for (const Field& f : kProfileFields) {
        PropertyEntry& entry = form.aHeaderFields[i++];
        entry.lType = f.type;
        entry.dwFlags = f.flags;
        entry.lNumber2 = f.lines;
        vyxutil_utlSafeStrcpy(entry.achName, sizeof entry.achName, f.property);
        vyxutil_utlSafeStrcpy(entry.achText, sizeof entry.achText, f.label);
    }
}

constexpr LONG kHistoryWidth = 720;
constexpr LONG kHistoryHeight = 440;

// The actions the client falls back to for a class that names none: the add
// (its form, and the person's file kept), the properties, the revise and the
// history.
bool storeActions(ClientLib* lib)
{
    Record add(vyxDmObjTypeActionCfg, "RZ - Add");
    if (!add.get())
        return say("out of memory");
    auto* a = add.as<ActionCfg>();
    vyxutil_utlSafeStrcpy(a->achDescription, sizeof a->achDescription, "Adding a document");
    a->dwAction = kActionShowsForm;
    a->adwOptions[0] = kOptionKeepLocalFile;
    fillForm(a->form, "New document");
    Record modify(vyxDmObjTypeActionCfg, "RZ - Modify");
    if (!modify.get())
        return say("out of memory");
    auto* m = modify.as<ActionCfg>();
    vyxutil_utlSafeStrcpy(m->achDescription, sizeof m->achDescription, "A document's properties");
    m->dwAction = kActionShowsForm;
    fillForm(m->form, "Properties");
    // The history: the versions of a document listed with their titles, file
    // names and authors, and when and by whom each was written (a check-in
    // writes a new version; the version's creation time is the document's).
    // The field above the list shows when to the second, as the list does:
    // two versions of one day were told apart by the list alone.
    Record history(vyxDmObjTypeActionCfg, "RZ - Version History");
    if (!history.get())
        return say("out of memory");
    auto* h = history.as<ActionCfg>();
    vyxutil_utlSafeStrcpy(h->achDescription, sizeof h->achDescription, "A document's versions");
    h->dwAction = kActionShowsForm;
    vyxutil_utlSafeStrcpy(h->form.achTitle, sizeof h->form.achTitle, "History");
    // At its first size the form shows all five fields above the list and
    // the list's six columns side by side (at the least size, 600 by 300,
    // the date and the writer were hidden and the last column cut off).
    h->form.lWidth = kHistoryWidth;
    h->form.lHeight = kHistoryHeight;
    h->form.lBodyColumns = 1;
    int i = 0;
    for (const Field& f : {Field{kFieldDisplay, "DcTitle", "Title"}, Field{kFieldDisplay, "FileName", "File name"},
                           Field{kFieldDisplay, "Author", "Author"},
                           Field{kFieldDate, "SYSROOTATTRS.LASTCHANGEDTS", "Date", kFieldReadOnly},
                           Field{kFieldDisplay, "SYSROOTATTRS.LASTCHANGEDUSERID", "By"}}) {
        PropertyEntry& entry = h->form.aBodyFields[i++];
        entry.lType = f.type;
        entry.dwFlags = f.flags;
        entry.lNumber2 = 1;
        if (f.type == kFieldDate)
            std::memcpy(reinterpret_cast<BYTE*>(&entry) + kPropertyValue, &kDateWithTime, sizeof kDateWithTime);
        vyxutil_utlSafeStrcpy(entry.achName, sizeof entry.achName, f.property);
        vyxutil_utlSafeStrcpy(entry.achText, sizeof entry.achText, f.label);
    }
    // A revision is a new document, in no folder of the old one's: the
    // person is asked where it goes, and told that it was made (without
    // both it was filed nowhere, and the folder's list showed no change).
    Record revise(vyxDmObjTypeActionCfg, "RZ - Revise");
    if (!revise.get())
        return say("out of memory");
    auto* r = revise.as<ActionCfg>();
    vyxutil_utlSafeStrcpy(r->achDescription, sizeof r->achDescription, "A document's next revision");
    r->adwOptions[0] = kOptionKeepLocalFile | kOptionAssignFolders;
    r->adwOptions[1] = kOptionConfirm;
    return store(lib, add) && store(lib, modify) && store(lib, revise) && store(lib, history);
}

// ---- The lifecycle of the class "Document" ----------------------------------

constexpr const char* kStateProperty = "State";   // the documents' property that names their state

// The states of a document's life; the first is a new document's.
constexpr const char* kStates[] = {"Draft", "In Review", "Released"};
// A state's bit that offers it as a new document's first state.
constexpr DWORD kStateForNewDocuments = 0x1;
// The class's mode word: its documents start in a state of its own.
constexpr DWORD kClassModeStates = 0;

// The rights a role gives in the states it is linked to, by command: add,
// check out, copy, delete, revise, properties, print, transition, view.
namespace right {
constexpr DWORD kAdd = 0x1, kCheckOut = 0x2, kCopy = 0x4, kDelete = 0x8, kRevise = 0x10, kProperties = 0x20,
                kPrint = 0x40, kTransition = 0x80, kView = 0x200;
}

struct Role {
    const char* name;
    const char* description;
    DWORD rights;
    std::vector<const char*> states;
};
const Role kRoles[] = {
    {"Author", "Writes a draft and submits it for review",
     right::kAdd | right::kCheckOut | right::kCopy | right::kDelete | right::kRevise | right::kProperties |
         right::kPrint | right::kTransition | right::kView,
     {"Draft"}},
    {"Approver", "Reviews a document and releases it",
     right::kCopy | right::kDelete | right::kPrint | right::kTransition | right::kView, {"In Review", "Released"}},
};

struct Route {
    const char* name;
    const char* from;
    const char* to;
    const char* role;
};
constexpr Route kRoutes[] = {
    {"Submit", "Draft", "In Review", "Author"},
    {"Release", "In Review", "Released", "Approver"},
};

// A link of the path's elements (kind, name), up to the library's five.
bool storeLink(ClientLib* lib, std::initializer_list<std::pair<LONG, const char*>> path)
{
    Record link(vyxDmObjTypeCfgLink, "");
    if (!link.get())
        return say("out of memory");
    auto* l = link.as<CfgLink>();
    for (const auto& [kind, name] : path) {
        DmObjHeader& node = l->aNodes[l->lNodeCount++];
        node.objType = kind;
        node.libType = vyxLibTypeHoldfastMgr;
        vyxutil_utlSafeStrcpy(node.achName, sizeof node.achName, name);
    }
    return store(lib, link);
}

// The class "Document" with a lifecycle: new documents start as a Draft,
// Submit takes a draft in review and Release releases it. Each route is its
// role's; who holds the roles is the library's own (qanserver's first start
// gives them to the administrator), so no user is linked here. The states
// are linked below the class: the library keeps only the map's states that
// it links there.
bool storeLifecycle(ClientLib* lib)
{
    Record cls(vyxDmObjTypeClassCfg, kDocumentType);
    if (!cls.get())
        return say("out of memory");
    auto* c = cls.as<ClassCfg>();
    vyxutil_utlSafeStrcpy(c->lib.achHoldfast, sizeof c->lib.achHoldfast, kDocumentType);
    c->dwMode = kClassModeStates;
    if (!store(lib, cls))
        return false;
    for (const char* name : kStates) {
        Record state(vyxDmObjTypeStateCfg, name);
        if (!state.get())
            return say("out of memory");
        vyxutil_utlSafeStrcpy(state.as<StateCfg>()->achStateName, sizeof state.as<StateCfg>()->achStateName, name);
        if (name == kStates[0])
            state.as<StateCfg>()->dwFlags968 = kStateForNewDocuments;
        if (!store(lib, state) || !storeLink(lib, {{vyxDmObjTypeClassCfg, kDocumentType}, {vyxDmObjTypeStateCfg, name}}))
            return false;
    }
    for (const Role& r : kRoles) {
        Record role(vyxDmObjTypeRole, r.name);
        if (!role.get())
            return say("out of memory");
        vyxutil_utlSafeStrcpy(role.as<RoleCfg>()->achDescription, sizeof role.as<RoleCfg>()->achDescription,
                              r.description);
        role.as<RoleCfg>()->dwFlags = r.rights;
        if (!store(lib, role))
            return false;
        for (const char* state : r.states)
            if (!storeLink(lib, {{vyxDmObjTypeClassCfg, kDocumentType}, {vyxDmObjTypeStateCfg, state},
                                 {vyxDmObjTypeRole, r.name}}))
                return false;
    }
    Record map(vyxDmObjTypeWFMapCfg, kDocumentType);
    if (!map.get())
        return say("out of memory");
    auto* m = map.as<WFMapCfg>();
    LONG x = 40;
    for (const char* name : kStates) {
        WorkflowState state{};
        vyxutil_utlSafeStrcpy(state.achName, sizeof state.achName, name);
        state.lX = x;
        state.lY = 60;
        x += 160;
        vyxutil_utlVyxListAdd(&m->states, &state, sizeof state);
    }
    for (const Route& r : kRoutes) {
        WorkflowRoute route{};
        route.dwFlags = 5u << 3;   // a transition of normal priority
        vyxutil_utlSafeStrcpy(route.roles[0].achName, sizeof route.roles[0].achName, r.role);
        route.roles[0].lObjType = vyxDmObjTypeRole;
        vyxutil_utlSafeStrcpy(route.achPrompt, sizeof route.achPrompt, r.name);
        vyxutil_utlSafeStrcpy(route.achSourceState, sizeof route.achSourceState, r.from);
        vyxutil_utlSafeStrcpy(route.achDestState, sizeof route.achDestState, r.to);
        vyxutil_utlVyxListAdd(&m->routes, &route, sizeof route);
    }
    return store(lib, map);
}

// The view of the documents shows their state.
bool showStateInView(ClientLib* lib)
{
    Record view(vyxDmObjTypeViewCfg, "Documents");
    if (!view.get() || !store(lib, view, vyxDmCfgCmdRead))
        return say("the view \"Documents\" cannot be read");
    auto* v = view.as<ViewCfg>();
    const LONG count = std::clamp<LONG>(v->lTextCount, 0, static_cast<LONG>(kViewTextCount));
    for (LONG i = 0; i < count; ++i)
        if (std::strcmp(v->achTexts[i], kStateProperty) == 0)
            return true;
    if (count == static_cast<LONG>(kViewTextCount))
        return say("the view \"Documents\" has no room for the state");
    vyxutil_utlSafeStrcpy(v->achTexts[count], sizeof v->achTexts[count], kStateProperty);
    v->lTextCount = count + 1;
    return store(lib, view, vyxDmCfgCmdUpdate);
}

// The document list's menu offers Render (command 35) after Print, taking
// the selected documents as Print does: the renditions a new library has
// are a click away. Its Refresh (43) goes, as the list has a Refresh button
// of its own: a menu holds at most 20 entries, and the administrator keeps
// room for one of the library's own.
constexpr LONG kPrintCommand = 28;
constexpr LONG kRenderCommand = 35;
constexpr LONG kRefreshCommand = 43;

bool offerRenderInDocumentMenu(ClientLib* lib)
{
    Record menu(vyxDmObjTypeMenuCfg, "documents");
    if (!menu.get() || !store(lib, menu, vyxDmCfgCmdRead))
        return say("the menu \"documents\" cannot be read");
    auto* m = menu.as<MenuCfg>();
    LONG count = std::clamp<LONG>(m->lEntryCount, 0, static_cast<LONG>(kMenuEntryCount));
    count = static_cast<LONG>(std::remove_if(m->entries, m->entries + count, [](const MenuEntry& e) {
                                  return e.area.type1.lValue == kRefreshCommand;
                              }) - m->entries);
    std::memset(static_cast<void*>(m->entries + count), 0, sizeof(MenuEntry) * (kMenuEntryCount - count));
    m->lEntryCount = count;
    LONG print = -1;
    for (LONG i = 0; i < count; ++i) {
        if (m->entries[i].area.type1.lValue == kRenderCommand)
            return store(lib, menu, vyxDmCfgCmdUpdate);
        if (m->entries[i].area.type1.lValue == kPrintCommand)
            print = i;
    }
    if (print < 0)
        return say("the menu \"documents\" has no Print to put Render beside");
    if (count == static_cast<LONG>(kMenuEntryCount))
        return say("the menu \"documents\" has no room for Render");
    std::copy_backward(m->entries + print + 1, m->entries + count, m->entries + count + 1);
    MenuEntry& render = m->entries[print + 1];
    render = m->entries[print];   // a command on the selected documents, as Print
    std::memset(render.achText, 0, sizeof render.achText);
    vyxutil_utlSafeStrcpy(render.achText, sizeof render.achText, "Re&nder");
    render.area.type1.lValue = kRenderCommand;
    m->lEntryCount = count + 1;
    return store(lib, menu, vyxDmCfgCmdUpdate);
}

// ---- The groupware client's entries ------------------------------------------------

// The groupware configuration the desktop names for application type 10:
// which groupware forms are saved how, the entries the groupware client's
// menu shows, and the property exchange that fills a saved document's
// profile from the groupware document's items.
constexpr LONG kGroupwareAppType = 10;
constexpr const char* kGroupwareCfgName = "Groupware";
constexpr const char* kGroupwareExchangeName = "Groupware documents";

// The first flags word of a form mapping, by its fields.
constexpr DWORD mappingFlags(DWORD kind, DWORD saveType)
{
    constexpr DWORD kTextByItemKind = 0;        // bits 4-7
    constexpr DWORD kNameFromTemplate = 2;      // bits 8-10
    constexpr DWORD kSaveBeforeSending = 2;     // bits 19-20: always
    constexpr DWORD kSentMailLinksAndKeeps = 3; // bits 21-22: a library link beside the attachments
    return kind | kTextByItemKind << 4 | kNameFromTemplate << 8 | saveType << 13 | kSaveBeforeSending << 19 |
           kSentMailLinksAndKeeps << 21;
}
constexpr DWORD kSaveDocumentAndAttachments = 3;

struct FormMapping {
    const char* name;
    const char* forms;   // "|" between them
    DWORD kind;          // 1 memo, 2 calendar entry, 3 contact, 4 to-do
    const char* nameTemplate;
};
constexpr FormMapping kFormMappings[] = {
    {"Mail", "Memo|Reply|Reply With History", 1, "%Subject%"},
    {"Calendar entry", "Appointment", 2, "%Subject%"},
    {"Contact", "Person", 3, "%FullName%"},
    {"To-do", "Task", 4, "%Subject%"},
};

// The groupware menu's entries by action: attach, save, send, import and
// hand to the archive store.
struct GroupwareMenuEntry {
    DWORD action;
    const char* label;
};
constexpr GroupwareMenuEntry kGroupwareMenu[] = {
    {2, "Save in Library"},
    {3, "Send and Save in Library"},
    {1, "Attach from Library"},
    {4, "Import from Library"},
    {5, "Archive"},
};

// The archive rule of mails: their jobs go to one job
// database of the groupware server the client works on ("Local"), where the
// archive store finds them; nothing is asked. The rule covers every form
// the mail mapping names.
constexpr const char* kMailForms = kFormMappings[0].forms;
constexpr const char* kLocalJobServer = "Local";
constexpr const char* kMailJobDatabase = "jobs/archive.znq";
constexpr LONG kArchiveTheDocument = 1;

// A property exchange's entry: its direction and value mode, the library's
// property and what it is exchanged with in the program's document (an
// item, or a cell and its tags).
struct ExchangeEntry {
    DWORD flags;   // bits 0-2: 1 to the library, 2 to the document, 3 both; bits 3-5 0: replace
    const char* property;
    const char* text2;
    const char* text3 = "";
    DWORD options = 0;   // the word processor's: bits 0-2 refresh the fields, 3-5 add the property
};
constexpr DWORD kExchangeWithoutAsking = 2;   // bits 5-6 of the exchange's flags
constexpr DWORD kPairToLibrary = 1;

template <std::size_t N>
bool storeExchange(ClientLib* lib, const char* name, const char* description, LONG appType,
                   const ExchangeEntry (&entries)[N])
{
    static_assert(N <= sizeof(ProfUpdateCfg::entries) / sizeof(ProfUpdateCfg::entries[0]));
    Record exchange(vyxDmObjTypeProfUpdateCfg, name);
    auto* x = exchange.as<ProfUpdateCfg>();
    if (!x)
        return say("out of memory");
    vyxutil_utlSafeStrcpy(x->achDescription, sizeof x->achDescription, description);
    x->dwFlags = static_cast<DWORD>(appType) | kExchangeWithoutAsking << 5;
    for (std::size_t i = 0; i < N; ++i) {
        ProfileUpdateEntry& entry = x->entries[i];
        entry.dwFlags = entries[i].flags;
        entry.dwFlags2 = entries[i].options;
        vyxutil_utlSafeStrcpy(entry.achText1, sizeof entry.achText1, entries[i].property);
        vyxutil_utlSafeStrcpy(entry.achText2, sizeof entry.achText2, entries[i].text2);
        vyxutil_utlSafeStrcpy(entry.achText3, sizeof entry.achText3, entries[i].text3);
    }
    return store(lib, exchange);
}

// The library's properties from the groupware document's items, each pair
// copied to the library without a question.
constexpr ExchangeEntry kGroupwareExchange[] = {
    {kPairToLibrary, "DcTitle", "%Subject%"},
    {kPairToLibrary, "Author", "%From%"},
};

bool storeGroupware(ClientLib* lib)
{
    if (!storeExchange(lib, kGroupwareExchangeName, "Title and author of a saved groupware document", kGroupwareAppType,
                       kGroupwareExchange))
        return false;
    Record integration(vyxDmObjTypeAppIntegrationCfg, kGroupwareCfgName);
    auto* g = integration.as<AppIntegrationCfg>();
    if (!g)
        return say("out of memory");
    vyxutil_utlSafeStrcpy(g->achDescription, sizeof g->achDescription, "Mails, calendar entries, contacts and to-dos");
    g->dwType = kGroupwareAppType;
    int i = 0;
    for (const FormMapping& m : kFormMappings) {
        AppIntSettingsA& mapping = g->area.settings.settingsA[i++];
        mapping.dwFlags = mappingFlags(m.kind, kSaveDocumentAndAttachments);
        vyxutil_utlSafeStrcpy(mapping.achText1, sizeof mapping.achText1, m.name);
        vyxutil_utlSafeStrcpy(mapping.achText2, sizeof mapping.achText2, m.forms);
        vyxutil_utlSafeStrcpy(mapping.achText3, sizeof mapping.achText3, m.nameTemplate);
    }
    AppIntSettingsD& rule = g->area.settings.settingsD[0];
    vyxutil_utlSafeStrcpy(rule.achText1, sizeof rule.achText1, kMailForms);
    vyxutil_utlSafeStrcpy(rule.achText3, sizeof rule.achText3, kLocalJobServer);
    vyxutil_utlSafeStrcpy(rule.achText4, sizeof rule.achText4, kMailJobDatabase);
    rule.lValue1 = kArchiveTheDocument;
    i = 0;
    for (const GroupwareMenuEntry& e : kGroupwareMenu) {
        AppIntSettingsC& entry = g->area.settings.settingsC[i++];
        entry.dwFlags = e.action;
        vyxutil_utlSafeStrcpy(entry.achName, sizeof entry.achName, e.label);
    }
    return store(lib, integration) &&
           storeLink(lib, {{vyxDmObjTypeAppIntegrationCfg, kGroupwareCfgName},
                           {vyxDmObjTypeProfUpdateCfg, kGroupwareExchangeName}});
}

// ---- The CAD editor's entries ----------------------------------------------------------

// The CAD editor's configuration the desktop names for application type 2,
// with the property exchange between a drawing's title block and the
// library: the title goes both ways (the library's title shows in the
// drawing it opens, a title changed in the drawing reaches the library on
// check-in), the drawer's name only to the library. Without asking: a title
// block is the drawing's own record of these properties.
constexpr LONG kCadEditorAppType = 2;
constexpr const char* kCadEditorCfgName = "CAD editor";
constexpr const char* kCadExchangeName = "Drawing title block";
constexpr const char* kTitleBlockCell = "TITLE";   // a cell name: at most six Radix-50 characters

constexpr DWORD kBothWays = 3;
constexpr ExchangeEntry kTitleBlockTags[] = {
    {kBothWays, "%DcTitle%", kTitleBlockCell, "%TITLE%"},
    {kPairToLibrary, "%Author%", kTitleBlockCell, "%DRAWN%"},
};

bool storeCadEditor(ClientLib* lib)
{
    if (!storeExchange(lib, kCadExchangeName, "Title and drawer of a drawing from the tags of its title block cell",
                       kCadEditorAppType, kTitleBlockTags))
        return false;
    Record integration(vyxDmObjTypeAppIntegrationCfg, kCadEditorCfgName);
    auto* c = integration.as<AppIntegrationCfg>();
    if (!c)
        return say("out of memory");
    vyxutil_utlSafeStrcpy(c->achDescription, sizeof c->achDescription, "Design files opened from and kept in the library");
    c->dwType = kCadEditorAppType;   // every command offered, library open and hand-over on close
    return store(lib, integration) &&
           storeLink(lib, {{vyxDmObjTypeAppIntegrationCfg, kCadEditorCfgName},
                           {vyxDmObjTypeProfUpdateCfg, kCadExchangeName}});
}

// The scratch repository with the item type documents are added as, as
// qanserver's first start defines it.
bool makeRepository(const std::string& password)
{
    try {
        hf::Connection::createRepository(kScratchLibrary, {kAdmin, password});
        hf::Connection repository;
        repository.connect(kScratchLibrary, kAdmin, password);
        auto definitions = repository.definitions();
        definitions.addAttribute({"FileName", "File name", hf::kAttrVarChar, 254});
        definitions.addAttribute({"DcTitle", "Title", hf::kAttrVarChar, 254});
        definitions.addAttribute({"Author", "Author", hf::kAttrVarChar, 254});
        definitions.addAttribute({"Description", "Description", hf::kAttrVarChar, 254});
        definitions.addAttribute({kStateProperty, "Lifecycle state", hf::kAttrVarChar, 64});
        hf::ItemTypeDef document;
        document.name = kDocumentType;
        document.classification = 2;
        document.attributes = {{"FileName"}, {"DcTitle"}, {"Author"}, {"Description"}, {kStateProperty}};
        definitions.addItemType(document);
    } catch (const std::exception& e) {
        return say(std::string("the scratch library cannot be made: ") + e.what());
    }
    return true;
}

bool registerServers()
{
    for (const char* module : {"QanTrans", "QanLibHf"}) {
        const plat::ModuleHandle handle = plat::loadModule(module);
        auto registerServer = handle ? plat::moduleFunction<HRESULT (*)()>(handle, "DllRegisterServer") : nullptr;
        if (!registerServer || registerServer() != S_OK)
            return say(std::string(module) + " cannot be registered: " + plat::moduleErrorText());
    }
    return true;
}

// The office hosts' menus: a "Library" menu on the menu bar and a toolbar
// for the word processor, the spreadsheet and the presentation program, and
// a right-click menu; one application-integration configuration per host
// names them (the client configuration's application entries pick the one
// of a host's application type).
struct OfficeItem {
    LONG type;   // 1 command, 4 separator
    const char* label;
    LONG command;
};

constexpr LONG kOfficeCommand = 1, kOfficeSeparator = 4;
constexpr OfficeItem kOfficeMenuItems[] = {
    {kOfficeCommand, "Open from Library...", 11}, {kOfficeCommand, "Copy from Library...", 13},
    {kOfficeSeparator, "", 0},                     {kOfficeCommand, "Add to Library", 4},
    {kOfficeCommand, "Check In", 10},
};
constexpr OfficeItem kOfficeToolItems[] = {
    {kOfficeCommand, "Open from Library", 11}, {kOfficeCommand, "Add to Library", 4}, {kOfficeCommand, "Check In", 10}};
constexpr OfficeItem kOfficePopupItems[] = {{kOfficeCommand, "Check In", 10}, {kOfficeCommand, "Add to Library", 4}};

constexpr const char* kOfficeMenu = "office";
constexpr const char* kOfficeToolbar = "officetools";
constexpr const char* kOfficePopup = "officepopup";

struct OfficeHost {
    LONG appType;
    const char* cfgName;
    const char* description;
};
constexpr OfficeHost kOfficeHosts[] = {{4, "Writer", "The word processor's library menus"},   // first
                                       {5, "Calc", "The spreadsheet's library menus"},
                                       {6, "Impress", "The presentation program's library menus"}};

// Where a menu of the configuration goes: 1 the menu bar, 2 the right-click
// menu, 4 a toolbar at the top.
constexpr LONG kOnMenuBar = 1, kOnRightClick = 2, kOnTopToolbar = 4;

// The menu's description and name written into its record; null when the
// record could not be made.
MenuCfg* describedMenu(const Record& menu, const char* name, const char* description)
{
    auto* m = menu.as<MenuCfg>();
    if (m) {
        vyxutil_utlSafeStrcpy(m->achDescription, sizeof m->achDescription, description);
        vyxutil_utlSafeStrcpy(m->achName, sizeof m->achName, name);
    }
    return m;
}

template <std::size_t N>
bool storeOfficeMenu(ClientLib* lib, const char* name, const char* description, const OfficeItem (&items)[N])
{
    Record menu(vyxDmObjTypeMenuCfg, name);
    MenuCfg* m = describedMenu(menu, name, description);
    if (!m)
        return say("out of memory");
    for (std::size_t i = 0; i < N; ++i) {
        MenuEntry& e = m->entries[i];
        e.lType = items[i].type;
        e.lValue1 = static_cast<LONG>(i + 1);   // its place among the bar's controls
        vyxutil_utlSafeStrcpy(e.achText, sizeof e.achText, items[i].label);
        e.area.type1.lValue = items[i].command;
    }
    m->lEntryCount = static_cast<LONG>(N);
    return store(lib, menu);
}

bool storeOfficeIntegration(ClientLib* lib)
{
    if (!storeOfficeMenu(lib, kOfficeMenu, "The office hosts' Library menu", kOfficeMenuItems) ||
        !storeOfficeMenu(lib, kOfficeToolbar, "The office hosts' library toolbar", kOfficeToolItems) ||
        !storeOfficeMenu(lib, kOfficePopup, "The office hosts' right-click menu", kOfficePopupItems))
        return false;
    for (const OfficeHost& host : kOfficeHosts) {
        Record integration(vyxDmObjTypeAppIntegrationCfg, host.cfgName);
        auto* c = integration.as<AppIntegrationCfg>();
        if (!c)
            return say("out of memory");
        c->dwType = static_cast<DWORD>(host.appType);
        vyxutil_utlSafeStrcpy(c->achDescription, sizeof c->achDescription, host.description);
        const struct {
            LONG place;
            const char* menu;
            const char* label;
        } definitions[] = {{kOnMenuBar, kOfficeMenu, "Library"},
                           {kOnTopToolbar, kOfficeToolbar, "Library Tools"},
                           {kOnRightClick, kOfficePopup, "Library"}};
        for (std::size_t i = 0; i < std::size(definitions); ++i) {
            AppLinkEntry& link = c->area.linked.links[i];
            link.lValue1 = definitions[i].place;
            vyxutil_utlSafeStrcpy(link.achText1, sizeof link.achText1, definitions[i].menu);
            vyxutil_utlSafeStrcpy(link.achText2, sizeof link.achText2, definitions[i].label);
        }
        if (!store(lib, integration))
            return false;
    }
    return true;
}

// The word processor's document properties and the library's attributes:
// the title goes both ways (a document's own title is the library's when it
// is added or checked in, the library's title shows in the document it
// opens), and so does the author: the author the person gave the library
// shows in the document it opens, so that a check-in hands back what he
// typed rather than an empty or older author of the file. The library's
// description shows as the document's comments. A field of the document
// that shows a property written is refreshed with it; no property is added
// (the three are the document's own). Without asking, as the title block's.
constexpr const char* kWriterExchangeName = "Writer document properties";
constexpr DWORD kPairToDocument = 2;
constexpr DWORD kRefreshFieldsAlways = 2;   // bits 0-2 of the second word; bits 3-5 0: never add
constexpr ExchangeEntry kWriterProperties[] = {
    {kBothWays, "%DcTitle%", "%Title%", "", kRefreshFieldsAlways},
    {kBothWays, "%Author%", "%Author%", "", kRefreshFieldsAlways},
    {kPairToDocument, "%Description%", "%Comments%", "", kRefreshFieldsAlways},
};

bool storeWriterExchange(ClientLib* lib)
{
    const OfficeHost& writer = kOfficeHosts[0];
    return storeExchange(lib, kWriterExchangeName, "Title, author and description of a word-processor document",
                         writer.appType, kWriterProperties) &&
           storeLink(lib, {{vyxDmObjTypeAppIntegrationCfg, writer.cfgName},
                           {vyxDmObjTypeProfUpdateCfg, kWriterExchangeName}});
}

// The mail client's menus and rules: a library toolbar in every window (the
// mail client adds its own "Library" menu of the attachment commands beside
// it, so the starter names no second bar of that name), and for each kind of
// item how it is saved. A mail
// keeps its subject as the document's name, which the user may edit, and he
// chooses whether its attachments go with it; the other kinds are saved
// whole in the format other programs read (vCard, vCalendar), else as a
// message. Library documents are attached as copies or as one pointer file,
// as the user answers each time; nothing is deleted from the mail store and
// sending is never held up.
constexpr OfficeItem kMailToolItems[] = {{kOfficeCommand, "Save to Library", 4},
                                         {kOfficeCommand, "Copy from Library...", 13}};
constexpr const char* kMailToolbar = "mailtools";
constexpr OfficeHost kMailHost = {7, "Mail", "The mail client's library menus and how its items are saved"};

// A rule word by the item kind's type code, the save format's code and the
// attachment rule.
constexpr DWORD mailRule(DWORD typeCode, DWORD saveFormat, DWORD attachments)
{
    constexpr DWORD kNameFromSubject = 1;   // the subject or name, editable
    return typeCode | saveFormat << 4 | kNameFromSubject << 8 | attachments << 13;
}
constexpr DWORD kSaveAsMessage = 4, kSaveAsVCard = 5, kSaveAsVCalendar = 6;
constexpr DWORD kUserChoosesAttachments = 1, kItemOnly = 2;
constexpr DWORD kMailRules[] = {
    mailRule(1, kSaveAsMessage, kUserChoosesAttachments),   // mail
    mailRule(2, kSaveAsVCard, kItemOnly),                   // contact
    mailRule(3, kSaveAsMessage, kItemOnly),                 // journal entry
    mailRule(4, kSaveAsVCalendar, kItemOnly),               // appointment
    mailRule(5, kSaveAsMessage, kItemOnly),                 // distribution list
    mailRule(6, kSaveAsMessage, kItemOnly),                 // task
    mailRule(7, kSaveAsMessage, kUserChoosesAttachments),   // post
};
static_assert(std::size(kMailRules) <= kAppIntSettingsBCount);
constexpr DWORD kAttachAskingEachTime = 0;

// A mail item saved from the mail host is titled by its subject and
// written by its sender, without a question, as a groupware document is.
constexpr const char* kMailExchangeName = "Mail items";
// The saved items are filed together in a folder of their own, made by the
// first save.
constexpr const char* kMailFolder = "Mail";
constexpr ExchangeEntry kMailExchange[] = {
    {kPairToLibrary, "DcTitle", "%Subject%"},
    {kPairToLibrary, "Author", "%SenderName%"},
};

bool storeMailIntegration(ClientLib* lib)
{
    if (!storeExchange(lib, kMailExchangeName, "Title and author of a saved mail item", kMailHost.appType,
                       kMailExchange))
        return false;
    if (!storeOfficeMenu(lib, kMailToolbar, "The mail client's library toolbar", kMailToolItems))
        return false;
    Record integration(vyxDmObjTypeAppIntegrationCfg, kMailHost.cfgName);
    auto* c = integration.as<AppIntegrationCfg>();
    if (!c)
        return say("out of memory");
    c->dwType = static_cast<DWORD>(kMailHost.appType);
    vyxutil_utlSafeStrcpy(c->achDescription, sizeof c->achDescription, kMailHost.description);
    AppIntManyLinks& mail = c->area.many;
    for (std::size_t i = 0; i < std::size(kMailRules); ++i)
        mail.settings[i].dwFlags = kMailRules[i];
    mail.dwFlags2 = kAttachAskingEachTime;
    vyxutil_utlSafeStrcpy(mail.achText, sizeof mail.achText, kMailFolder);
    AppLinkEntry& toolbar = mail.links[0];
    toolbar.lValue1 = kOnTopToolbar;   // in every window: no applies-to value
    vyxutil_utlSafeStrcpy(toolbar.achText1, sizeof toolbar.achText1, kMailToolbar);
    vyxutil_utlSafeStrcpy(toolbar.achText2, sizeof toolbar.achText2, "Library Tools");
    return store(lib, integration) &&
           storeLink(lib, {{vyxDmObjTypeAppIntegrationCfg, kMailHost.cfgName},
                           {vyxDmObjTypeProfUpdateCfg, kMailExchangeName}});
}

// The desktop's client configuration: folders from the library server,
// the library's own menus on its toolbars and in its lists, the search form
// and the view offered and chosen, and files viewed with the program the
// system has for them. Naming the menus keeps them the library's: the menus
// of no library ("mainmenu", "library") are the cache manager's defaults,
// which a desktop shows before it logs in.
constexpr const char* kClientCfgName = "Default Template";   // the one the desktop reads
constexpr const char* kSearchFormName = "Find documents";
constexpr const char* kViewName = "Documents";
constexpr const char* kMainMenu = "mainmenu";
constexpr const char* kLibraryMenu = "library";
constexpr const char* kDocumentListMenu = "documents";
constexpr const char* kFolderMenu = "folders";
constexpr DWORD kFoldersFromServer = 1;
constexpr DWORD kRegisteredProgram = 1;
constexpr DWORD kLibraryToolbarLabels = 1;   // the library toolbar's buttons keep their labels
constexpr DWORD kMessagePane = 1;            // the desktop shows the message pane below the tree

// The library's main menu takes the place of the menus a desktop shows
// before it logs in, so it keeps their Library and Help menus beside its
// own: without them a person logged in could reach neither About nor the
// login commands from the menu bar. The library's "library" menu holds the
// login commands; its "help" menu is made here with the entries of the
// default one (vyxcache::kDefaultMenus).
constexpr const char* kHelpMenu = "help";

bool storeHelpMenu(ClientLib* lib)
{
    const auto* defaults = std::find_if(std::begin(vyxcache::kDefaultMenus), std::end(vyxcache::kDefaultMenus),
                                        [](const vyxcache::DefaultMenu& d) { return std::strcmp(d.name, kHelpMenu) == 0; });
    if (defaults == std::end(vyxcache::kDefaultMenus))
        return say("no default help menu to follow");
    Record menu(vyxDmObjTypeMenuCfg, kHelpMenu);
    MenuCfg* m = describedMenu(menu, kHelpMenu, "The desktop's Help menu");
    if (!m)
        return say("out of memory");
    constexpr LONG kWhateverSelected = 3;
    for (int i = 0; i < defaults->count; ++i) {
        const vyxcache::DefaultMenuEntry& d = defaults->entries[i];
        MenuEntry& e = m->entries[i];
        e.lType = d.type;
        if (d.label)
            vyxdmmsg_messagesRscSNPrintf(e.achText, sizeof e.achText, d.label);
        if (d.type == kOfficeCommand) {
            e.lValue1 = kWhateverSelected;
            e.area.type1.lValue = d.command;
        }
    }
    m->lEntryCount = defaults->count;
    return store(lib, menu);
}

bool keepLibraryAndHelpMenus(ClientLib* lib)
{
    // The starter file read again may hold the help menu already.
    Record help(vyxDmObjTypeMenuCfg, kHelpMenu);
    if (!help.get())
        return say("out of memory");
    if (FAILED(configurationCommand(lib, help, vyxDmCfgCmdRead)) && !storeHelpMenu(lib))
        return false;
    Record menu(vyxDmObjTypeMenuCfg, kMainMenu);
    if (!menu.get() || !store(lib, menu, vyxDmCfgCmdRead))
        return say("the menu \"mainmenu\" cannot be read");
    auto* m = menu.as<MenuCfg>();
    LONG count = std::clamp<LONG>(m->lEntryCount, 0, static_cast<LONG>(kMenuEntryCount));
    if (count == 0 || m->entries[0].lType != 2)
        return say("the menu \"mainmenu\" has no submenu to follow");
    for (const auto& kept : {std::pair{"&Library", kLibraryMenu}, std::pair{"&Help", kHelpMenu}}) {
        const auto label = kept.first;
        const auto submenu = kept.second;
        const bool held = std::any_of(m->entries, m->entries + count, [&](const MenuEntry& e) {
            return e.lType == 2 && std::strcmp(e.area.achText100, submenu) == 0;
        });
        if (held)
            continue;
        if (count == static_cast<LONG>(kMenuEntryCount))
            return say("the menu \"mainmenu\" has no room for " + std::string(submenu));
        MenuEntry& added = m->entries[count++];
        added = m->entries[0];   // a submenu on the bar, as the library's first
        std::memset(added.achText, 0, sizeof added.achText);
        vyxutil_utlSafeStrcpy(added.achText, sizeof added.achText, label);
        std::memset(added.area.achText100, 0, sizeof added.area.achText100);
        vyxutil_utlSafeStrcpy(added.area.achText100, sizeof added.area.achText100, submenu);
    }
    m->lEntryCount = count;
    return store(lib, menu, vyxDmCfgCmdUpdate);
}

// A double click on a document of the list views it, as the list's View
// does: the desktop runs the first entry of the menu its client
// configuration names for the double click, and with no menu named there a
// document double-clicked did nothing. The menu's one entry is the list
// menu's View, with its command and the selection it takes.
constexpr const char* kDoubleClickMenu = "doubleclick";

bool storeDoubleClickMenu(ClientLib* lib)
{
    Record list(vyxDmObjTypeMenuCfg, kDocumentListMenu);
    if (!list.get() || !store(lib, list, vyxDmCfgCmdRead))
        return say("the menu \"documents\" cannot be read");
    const auto* l = list.as<MenuCfg>();
    const LONG count = std::clamp<LONG>(l->lEntryCount, 0, static_cast<LONG>(kMenuEntryCount));
    const MenuEntry* view = std::find_if(l->entries, l->entries + count, [](const MenuEntry& e) {
        std::string label(e.achText, strnlen(e.achText, sizeof e.achText));
        label.erase(std::remove(label.begin(), label.end(), '&'), label.end());
        return e.lType == kOfficeCommand && label == "View";
    });
    if (view == l->entries + count)
        return say("the menu \"documents\" has no View for the double click");
    Record menu(vyxDmObjTypeMenuCfg, kDoubleClickMenu);
    MenuCfg* m = describedMenu(menu, kDoubleClickMenu, "A document double-clicked in the list");
    if (!m)
        return say("out of memory");
    m->entries[0] = *view;
    m->lEntryCount = 1;
    return store(lib, menu);
}

bool storeClient(ClientLib* lib)
{
    Record client(vyxDmObjTypeClientCfg, kClientCfgName);
    auto* c = client.as<ClientCfg>();
    if (!c)
        return say("out of memory");
    c->dwFlags3 = kFoldersFromServer;
    c->dwFlags |= kLibraryToolbarLabels;
    c->dwFlags2 |= kMessagePane;
    vyxutil_utlSafeStrcpy(c->achText40, sizeof c->achText40, kMainMenu);
    vyxutil_utlSafeStrcpy(c->achText41, sizeof c->achText41, kLibraryMenu);
    vyxutil_utlSafeStrcpy(c->achText47, sizeof c->achText47, kDocumentListMenu);
    vyxutil_utlSafeStrcpy(c->achText44, sizeof c->achText44, kDoubleClickMenu);
    vyxutil_utlSafeStrcpy(c->achText48, sizeof c->achText48, kFolderMenu);
    vyxutil_utlSafeStrcpy(c->texts81[0].achText, sizeof c->texts81[0].achText, kViewName);
    c->lText81Count = 1;
    vyxutil_utlSafeStrcpy(c->achText80, sizeof c->achText80, kViewName);
    vyxutil_utlSafeStrcpy(c->texts91[0].achText, sizeof c->texts91[0].achText, kSearchFormName);
    vyxutil_utlSafeStrcpy(c->achText90, sizeof c->achText90, kSearchFormName);
    c->mainTool.dwFlags = kRegisteredProgram;   // the default viewer
    std::size_t n = 0;
    for (const OfficeHost& host : kOfficeHosts) {
        c->names[n].lValue = host.appType;
        vyxutil_utlSafeStrcpy(c->names[n].achName, sizeof c->names[n].achName, host.cfgName);
        ++n;
    }
    c->names[n].lValue = kMailHost.appType;
    vyxutil_utlSafeStrcpy(c->names[n].achName, sizeof c->names[n].achName, kMailHost.cfgName);
    ++n;
    // After the office hosts and the mail host, the groupware client's and the CAD editor's.
    c->names[n].lValue = kGroupwareAppType;
    vyxutil_utlSafeStrcpy(c->names[n].achName, sizeof c->names[n].achName, kGroupwareCfgName);
    ++n;
    c->names[n].lValue = kCadEditorAppType;
    vyxutil_utlSafeStrcpy(c->names[n].achName, sizeof c->names[n].achName, kCadEditorCfgName);
    return store(lib, client);
}

// Every kind the starter holds, for the export's parameter file.
// What they name or hold below them comes with them: a class's states and
// roles, the client configuration's integration configurations with their
// property exchanges.
constexpr const char* kExportedKinds[] = {"Menu", "Search", "View", "Action", "Document Class", "Client Configuration"};

bool writeParameters(const fs::path& file)
{
    std::ofstream out(file);
    out << "[Parameter Info]\nNext Object Number=" << std::size(kExportedKinds) + 1 << "\n";
    int n = 0;
    for (const char* kind : kExportedKinds)
        out << "Object " << ++n << "=" << kind << "\n";
    return static_cast<bool>(out);
}

std::string fileText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

int run(const fs::path& starter, const fs::path& home)
{
    const std::string password = "scratch-" + std::to_string(::getpid());
    if (!registerServers() || !makeRepository(password))
        return 1;
    ClientLib lib{};
    for (LibSession* s : {&lib.login, &lib.session}) {
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(s), vyxLibTypeHoldfastMgr, vyxDmObjTypeSession, nullptr);
        vyxutil_utlSafeStrcpy(s->hdr.achName, sizeof s->hdr.achName, kScratchLibrary);
        vyxutil_utlSafeStrcpy(s->achVyxLibraryMachine, sizeof s->achVyxLibraryMachine, plat::computerName().c_str());
        vyxutil_utlSafeStrcpy(s->holdfast.achLibrarySystem, sizeof s->holdfast.achLibrarySystem, kScratchLibrary);
        vyxdmobj_SessionSetUserGroupPassword(s, kAdmin, nullptr, password.c_str(), 0);
    }
    if (FAILED(vyxlibmg_libraryLogin(&lib, 0, {}))) {
        say("the scratch library does not log in");
        return 1;
    }
    int result = 1;
    const fs::path log = home / "starter.log";
    const fs::path parameters = home / "export.ini";
    const fs::path out = home / "starter.ini";
    if (fs::exists(starter) &&
        FAILED(vyxlibutlcfg_cmdLibraryImportFromCommand(&lib, {}, starter.c_str(), log.c_str(), 1)))
        say("the existing " + starter.string() + " cannot be imported:\n" + fileText(log));
    else if (!storeActions(&lib) || !storeLifecycle(&lib) || !showStateInView(&lib) ||
             !offerRenderInDocumentMenu(&lib) || !storeOfficeIntegration(&lib) || !storeWriterExchange(&lib) ||
             !storeMailIntegration(&lib) ||
             !storeGroupware(&lib) || !storeCadEditor(&lib) || !keepLibraryAndHelpMenus(&lib) || !storeDoubleClickMenu(&lib) || !storeClient(&lib) || !writeParameters(parameters))
        ;
    else if (FAILED(vyxlibutlcfg_cmdLibraryExportFromCommand(&lib, {}, out.c_str(), parameters.c_str(), log.c_str())))
        say("the export failed:\n" + fileText(log));
    else {
        std::error_code ec;
        fs::copy_file(out, starter, fs::copy_options::overwrite_existing, ec);
        if (ec)
            say(starter.string() + " cannot be written: " + ec.message());
        else
            result = 0;
    }
    vyxlibmg_libraryLogout(&lib);
    vyxdmobj_ClientLibFree(&lib);
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: qanmakestarter <starter configuration file>\n");
        return 2;
    }
    const fs::path starter = fs::absolute(argv[1]);
    char pattern[] = "/tmp/qanmakestarter-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) {
        say(std::string("no scratch folder: ") + std::strerror(errno));
        return 1;
    }
    const fs::path home = made;
    setenv("QAN_HOME", made, 1);   // the scratch library, its registry and cache, before anything reads them
    plat::CoInitializeEx(nullptr, 0);
    const int result = run(starter, home);
    plat::CoUninitialize();
    std::error_code ec;
    fs::remove_all(home, ec);
    if (result == 0)
        std::printf("qanmakestarter: %s written\n", starter.c_str());
    return result;
}
