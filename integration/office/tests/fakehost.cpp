// integration/office/tests/fakehost.cpp — the scripted host and client.

#include "integration/office/tests/fakehost.h"

#include "core/util/vyxlist.h"
#include "platform/slot.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace fake {

namespace {

// The functions in kFakeApi get no context argument, so they reach the scripted state through this
// pointer: a test fills a FakeClient, the code under test calls through the table, and the test
// reads back what was recorded. The FakeClient constructor sets it and the destructor clears it,
// so keep one client alive at a time, and make no call through the table without one.
FakeClient* current = nullptr;
// A marker rather than a real array handle: exchangeNames() puts it in the list, and listItem()
// recognises it and answers from the client's exchanges instead of resolving a handle.
constexpr VyxHandle kExchangeNames = 0xFFFFFFF0u;

void put(char* field, std::size_t size, const std::string& text) { std::snprintf(field, size, "%s", text.c_str()); }

// Bounded by the field's size, so a field filled to its last byte with no terminator is still read
// correctly.
std::string text(const char* field, std::size_t size) { return std::string(field, strnlen(field, size)); }

// Copies the request into a SeenOperation before any answer is written to op, then fills in the
// scripted answer, runs the hook and files the record. That order keeps the record a picture of
// what the caller sent.
int32_t process(VyxAppIntOperation* op)
{
    FakeClient& c = *current;
    SeenOperation seen;
    seen.opCmd = op->opCmd;
    seen.callFlags = op->callFlags;
    seen.opFlags = op->u.doc.opFlags;
    seen.closeReason = op->u.doc.closeReason;
    seen.appType = op->appType;
    seen.appName = text(op->achAppName, sizeof op->achAppName);
    seen.prompt = text(op->u.doc.achPrompt, sizeof op->u.doc.achPrompt);
    seen.fileSpec = text(op->u.doc.achFileSpec, sizeof op->u.doc.achFileSpec);
    if (op->opCmd == vyxAppIntOpCmdRunCommand)
        seen.cmdId = op->u.menuItem.cmdId;
    // Taken before the switch below, since a checkout or copy answer adds to this same list; read
    // later, the record would mix the caller's documents with the fake's.
    for (uint32_t i = 0; i < op->docList.dwNumInList; ++i) {
        auto* d = static_cast<VyxAppIntDoc*>(
            vyxutil_utlVyxListItem(reinterpret_cast<const utlVyxList*>(&op->docList), i, sizeof(VyxAppIntDoc)));
        // The profile is kept as a yes or no, so the record stays usable after the caller has
        // freed the profile.
        seen.docs.push_back({text(d->achFileSpec, sizeof d->achFileSpec), text(d->achLibrary, sizeof d->achLibrary),
                             d->hostDocCode, d->pProfile != 0});
    }
    switch (op->opCmd) {
    case vyxAppIntOpCmdGetTrackingValue: {
        const std::string file = text(op->u.tracking.achFileSpec, sizeof op->u.tracking.achFileSpec);
        // Replaces the file taken from u.doc above, as this command carries its file in
        // u.tracking.
        seen.fileSpec = file;
        seen.valueName = text(op->u.tracking.achValueName, sizeof op->u.tracking.achValueName);
        const auto it = c.tracked.find(file);
        put(op->u.tracking.achValue, sizeof op->u.tracking.achValue, it == c.tracked.end() ? "" : it->second);
        break;
    }
    case vyxAppIntOpCmdLibrarySelect:
        op->opStatus = c.selectStatus;
        put(op->u.library.achLibrary, sizeof op->u.library.achLibrary, c.selectedLibrary);
        break;
    case vyxAppIntOpCmdAskAddOption:
        op->u.doc.closeChoice = c.closeChoice;
        break;
    case vyxAppIntOpCmdCheckout:
    case vyxAppIntOpCmdCopy: {
        // Answers are used up in order, one for each checkout or copy. With two scripted and three
        // requests made, the third is answered as a cancelled dialog.
        if (c.openAnswers.empty()) {
            op->opStatus = vyxAppIntOpStatusCancel;
            break;
        }
        // Copied out, not bound by reference, because the next line erases the element.
        const auto [status, file] = c.openAnswers.front();
        c.openAnswers.erase(c.openAnswers.begin());
        op->opStatus = status;
        // An empty file name scripts a status with no document, and the list goes back as it came.
        if (!file.empty()) {
            VyxAppIntDoc doc{};
            put(doc.achFileSpec, sizeof doc.achFileSpec, file);
            vyxapint_appIntDocListAddDoc(&op->docList, &doc);
        }
        break;
    }
    default:
        break;
    }
    // Lookups of a value or a profile do not run the hook; flows() leaves out the same two
    // commands.
    switch (op->opCmd) {
    case vyxAppIntOpCmdGetTrackingValue:
    case vyxAppIntOpCmdGetProfile:
        break;
    default:
        // The hook runs while the operation is still open: the answer is already in op, but this
        // record is not yet in c.seen. An operation the hook itself starts is therefore filed
        // before this one.
        if (c.onFlow)
            c.onFlow(seen);
    }
    c.seen.push_back(std::move(seen));
    // Tests op->opCmd because seen has been moved from. Only the two hand-over commands return a
    // scripted result; the others return 0 and report through op.
    return op->opCmd == vyxAppIntOpCmdAddDocument || op->opCmd == vyxAppIntOpCmdCheckin ? c.handOverAnswer : 0;
}

int32_t isRunning() { return current->running; }
// No time passes here. Zero seconds asks for the present login state, any other number gives the
// state scripted for after the wait, and both kinds of call are recorded.
int32_t waitForLogin(VyxHandle, int32_t seconds, int32_t show)
{
    current->waits.emplace_back(seconds, show);
    return seconds == 0 ? current->login : current->loginAfterWait;
}
// Returns 0 whether or not the desktop comes up; with startBringsDesktop off, the caller finds out
// from isRunning().
int32_t startDesktop(VyxHandle)
{
    ++current->starts;
    if (current->startBringsDesktop)
        current->running = vyxAppIntOpStatusSuccess;
    return 0;
}
// Copies a whole AppIntegrationCfg, so the object behind the DmObj pointer must be one. The copy
// is a snapshot: later changes to the client's cfg show only in the next call. A client whose cfg
// was reset to null scripts a failure.
int32_t appIntegrationGetCfg(DmObj* cfg, const char*, const char*, int32_t)
{
    if (!current->cfg)
        return plat::E_FAIL;
    std::memcpy(static_cast<void*>(cfg), current->cfg.get(), sizeof(AppIntegrationCfg));
    return 0;
}
int32_t exchangeNames(VyxList* names, const char*, int32_t)
{
    if (current->exchangeListResult != 0)
        return current->exchangeListResult;
    names->dwNumInList = static_cast<uint32_t>(current->exchanges.size());
    names->pArray = kExchangeNames;
    return 0;
}
int32_t exchangeCfg(DmObj* cfg, const char*, const char* name)
{
    // Names are compared with case, and the first exchange of a name answers for any later
    // duplicate.
    for (auto& x : current->exchanges)
        if (std::strcmp(x->hdr.achName, name) == 0) {
            std::memcpy(static_cast<void*>(cfg), x.get(), sizeof(ProfUpdateCfg));
            return 0;
        }
    return plat::E_FAIL;
}
void freeNames(VyxList* names) { *names = VyxList{}; }
void profileFree(DmObj* profile) { vyxapint_ProfileFree(profile); }
// Expands the text in place: with Title scripted as Plan, "%Title%.doc" becomes "Plan.doc", and
// names not scripted stay as they are. The search starts again from the front after each
// replacement, so a scripted value must not contain its own %name%.
void buildValue(char* text, const DmObj*)
{
    std::string out = text;
    for (const auto& [name, value] : current->profileValues) {
        const std::string spec = "%" + name + "%";
        for (std::size_t at; (at = out.find(spec)) != std::string::npos;)
            out.replace(at, spec.size(), value);
    }
    // The caller's buffer must hold VYXAPINT_SPEC_TEXT_SIZE bytes; a longer result is cut to fit,
    // with its terminator.
    std::snprintf(text, VYXAPINT_SPEC_TEXT_SIZE, "%s", out.c_str());
}
// Records the attribute and value without touching the profile, and reports a change even when the
// value is the same as before. A null value is recorded as empty text.
int32_t assignValue(int32_t* changed, DmObj*, const void* entry, int32_t, const char* value)
{
    const auto* source = static_cast<const ProfileUpdateEntry*>(entry);
    current->assigned.emplace_back(text(source->achText1, sizeof source->achText1), value ? value : "");
    if (changed)
        *changed = 1;
    return 0;
}
int32_t libAndAppIntg(LibraryNames* names, AppIntegrationCfg* cfg, int32_t)
{
    // Checked before anything is written, so names and cfg are untouched on failure. The client
    // needs a cfg even when the caller passes none and wants just the library.
    if (current->libraryFails || !current->cfg)
        return plat::E_FAIL;
    put(names->library, sizeof names->library, "Default");
    if (cfg)
        std::memcpy(static_cast<void*>(cfg), current->cfg.get(), sizeof *cfg);
    return 0;
}
int32_t readMenu(MenuCfg* cfg, const LibraryNames*, const char* name)
{
    // Looks up with find(), not menu(), which would create the missing menu and hide the failure.
    const auto it = current->menus.find(name);
    if (it == current->menus.end())
        return plat::E_FAIL;
    std::memcpy(static_cast<void*>(cfg), it->second.get(), sizeof *cfg);
    return 0;
}
void* listItem(const VyxList* list, uint32_t index, uint32_t size)
{
    // The pointer handed out for an exchange is the client's own object, not a copy; an index past
    // the end gives null, which ends a caller's walk.
    if (list->pArray == kExchangeNames)
        return index < current->exchanges.size() ? current->exchanges[index].get() : nullptr;
    return vyxutil_utlVyxListItem(reinterpret_cast<const utlVyxList*>(list), index, size);
}

int32_t takesAdds(const char* library, VyxHandle)
{
    current->addsAsked.emplace_back(library ? library : "");
    return current->takesAdds;
}

// Filled by position, so the order must match the members of ClientApi. The vyxapint_ entries are
// the library's own functions, so operations, document lists and objects are handled by it while
// the others answer from the script.
const ClientApi kFakeApi = {process,
                            vyxapint_appIntOperationFree,
                            vyxapint_appIntDocListAddDoc,
                            isRunning,
                            waitForLogin,
                            startDesktop,
                            appIntegrationGetCfg,
                            exchangeNames,
                            exchangeCfg,
                            freeNames,
                            profileFree,
                            buildValue,
                            assignValue,
                            vyxapint_objectAllocInitialize,
                            vyxapint_objectAllocFree,
                            libAndAppIntg,
                            readMenu,
                            listItem,
                            takesAdds};

} // namespace

// ---- properties, fields ----------------------------------------------------------

void FakeProperty::setValue(const PropValue& v)
{
    // Thrown before the assignment, so a refused write leaves the old value in place.
    if (failSet)
        throw HostError{plat::E_FAIL, "refused"};
    value_ = v;
}

// The list holds pointers, so the returned reference stays valid as more properties are added. A
// name put twice is stored twice, and find() returns the first.
FakeProperty& FakeProperties::put(const std::string& name, const std::string& value, PropType type)
{
    auto p = std::make_unique<FakeProperty>();
    p->name_ = name;
    p->type_ = type;
    p->value_ = PropValue::ofText(value);
    list.push_back(std::move(p));
    return *list.back();
}

Property& FakeProperties::item(int index)
{
    // Indexes count from 1, as in the office object models: item(1) is list[0], and 0 is refused.
    if (index < 1 || index > count())
        throw HostError{plat::DISP_E_BADINDEX, "no such property"};
    return *list[index - 1];
}

Property* FakeProperties::find(const std::string& name)
{
    for (auto& p : list)
        if (strcasecmp(p->name_.c_str(), name.c_str()) == 0)
            return p.get();
    return nullptr;
}

Property& FakeProperties::add(const std::string& name, PropType type)
{
    auto& p = put(name, "", type);
    // A property made through the host interface starts with a default PropValue, not with the
    // empty text put() has just stored.
    p.value_ = PropValue{};
    return p;
}

std::string FakeProperties::text(const std::string& name)
{
    Property* p = find(name);
    // The marker lets a test tell a missing property from one whose text is empty.
    return p ? p->value().text : std::string("<none>");
}

FakeField& FakeFields::put(const std::string& code, bool locked, int kind)
{
    auto f = std::make_unique<FakeField>();
    f->code_ = code;
    f->locked_ = locked;
    f->kind_ = kind;
    list.push_back(std::move(f));
    return *list.back();
}

Field& FakeFields::item(int index)
{
    if (index < 1 || index > count())
        throw HostError{plat::DISP_E_BADINDEX, "no such field"};
    return *list[index - 1];
}

// ---- documents ---------------------------------------------------------------------

void FakeDocument::save()
{
    // Logged before anything can fail: calls shows the attempts, saves counts the successes.
    calls.push_back("save");
    if (saveFails)
        throw HostError{plat::E_FAIL, "cannot save"};
    // A full name equal to the name means the document has no folder yet, so saving needs a file
    // name. saveAsFile plays the dialog's answer, and empty means cancelled. "/docs/a.doc" gives
    // the name "a.doc"; a file without a slash would leave both names equal, and the next save
    // would ask again.
    if (fullName_ == name_) {
        if (saveAsFile.empty())
            throw HostError{plat::E_ABORT, "save as cancelled"};
        fullName_ = saveAsFile;
        name_ = saveAsFile.substr(saveAsFile.find_last_of('/') + 1);
    }
    ++saves;
    saved_ = true;
}

void FakeDocument::saveAs()
{
    calls.push_back("saveAs");
    ++saves;
    saved_ = true;
}

void FakeDocument::close(std::optional<bool> saveChanges)
{
    if (closed)
        throw HostError{plat::E_FAIL, "the document is gone"};
    // Only an explicit false is logged as "close(no)"; true and no value both give "close". The
    // document stays in the application's list, marked closed, so references to it hold.
    calls.push_back(saveChanges && !*saveChanges ? "close(no)" : "close");
    closed = true;
}

FakeApplication::FakeApplication()
{
    documentsOf.app = this;
    bars.put("Menu Bar").menuBar = true;
    FakeBar& standard = bars.put("Standard");
    FakeControl& open = static_cast<FakeControl&>(standard.items.add(kControlButton, std::nullopt, false));
    // Replaces the id that add() drew from the counter, so findControls() can find this button by
    // a fixed id.
    open.id_ = 23;
    open.caption_ = "Open";
}

FakeDocument& FakeApplication::addDocument(const std::string& name, const std::string& fullName)
{
    auto d = std::make_unique<FakeDocument>();
    d->app = this;
    d->name_ = name;
    d->fullName_ = fullName;
    docs.push_back(std::move(d));
    return *docs.back();
}

int FakeApplication::Docs::count()
{
    return static_cast<int>(std::count_if(app->docs.begin(), app->docs.end(), [](auto& d) { return !d->closed; }));
}

Document& FakeApplication::Docs::item(int index)
{
    int n = 0;
    // Closed documents do not take up an index: with the first of three closed, item(1) is the
    // second. This keeps the numbering in step with count().
    for (auto& d : app->docs)
        if (!d->closed && ++n == index)
            return *d;
    throw HostError{plat::DISP_E_BADINDEX, "no such document"};
}

Document& FakeApplication::Docs::open(const std::string& file)
{
    app->opened.push_back(file);
    FakeDocument& d = app->addDocument(file.substr(file.find_last_of('/') + 1), file);
    // The sink hears of the document before the caller gets it back, and by then it is already the
    // active document.
    if (app->sink)
        app->sink->documentOpen(d);
    return d;
}

Sheet& FakeApplication::activeSheet()
{
    if (!sheet.worksheet)
        throw HostError{plat::E_NOINTERFACE, "the active sheet is a chart"};
    return sheet;
}

void FakeOleObject::invoke(std::int32_t dispid)
{
    char call[64];
    // The id is printed as unsigned, so a negative one shows in full: -1 gives 0xFFFFFFFF.
    std::snprintf(call, sizeof call, "#%d.Invoke(0x%08X)", number, static_cast<unsigned>(dispid));
    log->push_back(call);
}

OleObjects& FakeSheet::oleObjects()
{
    calls.push_back("OLEObjects");
    return *this;
}

OleObject& FakeSheet::add(const std::string& file, bool link)
{
    calls.push_back("Add(" + file + "," + (link ? "link" : "embed") + ")");
    if (addFails)
        throw HostError{plat::E_FAIL, "cannot add"};
    auto object = std::make_unique<FakeOleObject>();
    // Objects write to their sheet's log, so their calls appear in order among the sheet's own.
    // The sheet must stay where it is while they live.
    object->log = &calls;
    object->number = static_cast<int>(objects.size()) + 1;
    objects.push_back(std::move(object));
    return *objects.back();
}

void FakeShapes::addOLEObject(int left, int top, int width, int height, const std::string& file, bool link)
{
    calls.push_back("AddOLEObject(" + std::to_string(left) + "," + std::to_string(top) + "," + std::to_string(width) +
                    "," + std::to_string(height) + "," + file + "," + (link ? "link" : "embed") + ")");
    if (fails)
        throw HostError{plat::E_FAIL, "cannot add"};
}

Slide& FakeSlides::item(int index)
{
    if (index < 1 || index > count())
        throw HostError{plat::DISP_E_BADINDEX, "no such slide"};
    return *list[index - 1];
}

Slides& FakeDocument::slides()
{
    // A document counts as a presentation once it has a slide, so a test calls withSlides() with
    // at least 1 first.
    if (slideList.list.empty())
        throw HostError{plat::E_NOINTERFACE, "not a presentation"};
    return slideList;
}

FakeSlides& FakeDocument::withSlides(int count)
{
    // Only grows the list: asking for 2 when there are 3 leaves 3.
    while (slideList.count() < count)
        slideList.list.push_back(std::make_unique<FakeSlide>());
    return slideList;
}

Document* FakeApplication::activeDocument()
{
    // The newest document still open is the active one; closing it makes the one added before it
    // active.
    for (auto it = docs.rbegin(); it != docs.rend(); ++it)
        if (!(*it)->closed)
            return it->get();
    return nullptr;
}

bool FakeApplication::closeByUser(FakeDocument& document)
{
    bool cancel = false;
    if (sink)
        sink->documentBeforeClose(document, cancel);
    // The sink may have closed the document itself while handling the event, and a second close()
    // would throw.
    if (!cancel && !document.closed)
        document.close(std::nullopt);
    return cancel;
}

// ---- bars ----------------------------------------------------------------------------

Controls& FakeControl::controls()
{
    if (!children)
        throw HostError{plat::E_FAIL, "not a popup"};
    return *children;
}

bool FakeControl::click()
{
    bool cancelDefault = false;
    if (handler)
        handler(*this, cancelDefault);
    return cancelDefault;
}

Control* FakeControls::find(const std::string& caption)
{
    for (auto& c : list)
        if (c->caption_ == caption)
            return c.get();
    return nullptr;
}

Control& FakeControls::add(int type, std::optional<int> before, bool)
{
    auto c = std::make_unique<FakeControl>();
    c->type_ = type;
    // Used by lists that belong to no bar. Being static, it runs on through the whole process, so
    // a test should not expect a particular id from it.
    static int fallbackId = 5000;
    c->id_ = nextId ? (*nextId)++ : fallbackId++;
    if (type == kControlPopup) {
        c->children = std::make_unique<FakeControls>();
        // Submenus draw from the same counter as their bar, so ids do not repeat between levels.
        c->children->nextId = nextId;
    }
    // before counts from 1, and the position is clamped to the list. With 3 controls, 1 inserts at
    // the front and 10 at the end; 0 becomes a huge unsigned number and so also lands at the end.
    const std::size_t at = before ? std::clamp<std::size_t>(static_cast<std::size_t>(*before - 1), 0, list.size())
                                  : list.size();
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::move(c));
    return *list[at];
}

std::vector<std::string> FakeControls::captions() const
{
    std::vector<std::string> out;
    for (auto& c : list)
        out.push_back(c->caption_);
    return out;
}

FakeBar& FakeBars::put(const std::string& name)
{
    auto b = std::make_unique<FakeBar>();
    b->name_ = name;
    // The bars share one counter through its address, so the FakeBars object must outlive and not
    // move away from its bars.
    b->items.nextId = &nextId;
    bars.push_back(std::move(b));
    return *bars.back();
}

CommandBar& FakeBars::add(const std::string& name, int position, bool menuBar, bool)
{
    FakeBar& b = put(name);
    b.position = position;
    b.menuBar = menuBar;
    return b;
}

FakeBar* FakeBars::find(const std::string& name)
{
    // The newest of that name: a temporary bar of an earlier connection
    // stays until the host ends.
    for (auto it = bars.rbegin(); it != bars.rend(); ++it)
        if ((*it)->name_ == name)
            return it->get();
    return nullptr;
}

CommandBar& FakeBars::item(const std::string& name)
{
    if (FakeBar* b = find(name))
        return *b;
    throw HostError{plat::E_INVALIDARG, "no such bar"};
}

std::vector<Control*> FakeBars::findControls(int type, int id)
{
    std::vector<Control*> out;
    // Looks at the controls directly on each bar, not at those inside popups.
    for (auto& b : bars)
        for (auto& c : b->items.list)
            if (c->type_ == type && c->id_ == id)
                out.push_back(c.get());
    return out;
}

// ---- the client ------------------------------------------------------------------------

FakeClient::FakeClient() : cfg(std::make_unique<AppIntegrationCfg>())
{
    std::memset(static_cast<void*>(cfg.get()), 0, sizeof *cfg);
    cfg->dwType = vyxAppIntAppTypeWordProcessor;
    current = this;
}

FakeClient::~FakeClient() { current = nullptr; }

const ClientApi& FakeClient::api() const { return kFakeApi; }

std::vector<SeenOperation> FakeClient::flows() const
{
    std::vector<SeenOperation> out;
    for (const SeenOperation& s : seen)
        if (s.opCmd != vyxAppIntOpCmdGetTrackingValue && s.opCmd != vyxAppIntOpCmdGetProfile)
            out.push_back(s);
    return out;
}

// Gives the menu of that name, making it on first use. The zeroed memory matters: addMenuItem()
// counts its entries up from 0.
MenuCfg& FakeClient::menu(const std::string& name)
{
    auto& slot = menus[name];
    if (!slot) {
        slot = std::make_unique<MenuCfg>();
        std::memset(static_cast<void*>(slot.get()), 0, sizeof *slot);
        put(slot->achName, sizeof slot->achName, name);
    }
    return *slot;
}

// Appends one entry, making the menu if needed. A submenu entry stores the submenu's name and
// ignores cmdId; other types store cmdId and ignore submenu.
void FakeClient::addMenuItem(const std::string& menuName, int type, const std::string& label, LONG cmdId,
                             const std::string& submenu, int position)
{
    MenuCfg& m = menu(menuName);
    ::MenuEntry& e = m.entries[m.lEntryCount++];
    e.lType = type;
    e.lValue1 = position;
    put(e.achText, sizeof e.achText, label);
    if (type == kEntrySubmenu)
        put(e.area.achText100, sizeof e.area.achText100, submenu);
    else
        e.area.type1.lValue = cmdId;
}

void FakeClient::defineMenu(int slot, int roleValue, int additions, const std::string& menuName,
                            const std::string& label)
{
    AppLinkEntry& l = cfg->area.linked.links[slot];
    l.lValue1 = roleValue;
    l.lValue2 = additions;
    put(l.achText1, sizeof l.achText1, menuName);
    put(l.achText2, sizeof l.achText2, label);
}

ProfUpdateCfg& FakeClient::exchange(const std::string& name, DWORD mode)
{
    auto x = std::make_unique<ProfUpdateCfg>();
    std::memset(static_cast<void*>(x.get()), 0, sizeof *x);
    put(x->hdr.achName, sizeof x->hdr.achName, name);
    // The application type sits in the low bits and the mode starts at bit 5, so mode 2 adds 64.
    x->dwFlags = static_cast<DWORD>(vyxAppIntAppTypeWordProcessor) | (mode << 5);
    exchanges.push_back(std::move(x));
    return *exchanges.back();
}

void FakeClient::addExchangeEntry(ProfUpdateCfg& cfg, DWORD direction, DWORD assign, DWORD option,
                                  const std::string& libAttr, const std::string& appSpec,
                                  const std::string& defaultValue)
{
    for (ProfileUpdateEntry& e : cfg.entries) {
        // Zero flags mark a free entry, so direction and assign must not both be 0, or the next
        // call would reuse this one. When no entry is free, nothing is added.
        if (e.dwFlags != 0)
            continue;
        // The assign value starts at bit 3: direction 1 with assign 2 gives 1 | 16 = 17.
        e.dwFlags = direction | (assign << 3);
        e.dwFlags2 = option;
        put(e.achText1, sizeof e.achText1, libAttr);
        put(e.achText2, sizeof e.achText2, appSpec);
        put(e.achText3, sizeof e.achText3, defaultValue);
        return;
    }
}

} // namespace fake
