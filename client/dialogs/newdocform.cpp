// client/dialogs/newdocform.cpp — the new-document form.

#include "client/dialogs/newdocform.h"

#include "client/dialogs/libraryfields.h"
#include "client/dialogs/searchrules.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/records/records.h"
#include "core/objects/session/docprofile.h"
#include "core/objects/session/session.h"
#include "core/util/file.h"
#include "library/cache/vyxcache.h"
#include "library/plugin/vyxdmplg.h"
#include "platform/winuser.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace cldlg {

namespace {

using plat::ControlKind;
using plat::ControlRect;

constexpr UINT kTopGroupText = 13618;
constexpr UINT kTemplateText = 13619;
constexpr UINT kCountText = 13620;
constexpr UINT kClassPropertyText = 13640;
constexpr UINT kClassLabelText = 13641;
constexpr UINT kStatePropertyText = 13642;
constexpr UINT kStateLabelText = 13643;
constexpr UINT kTypeLacksCaption = 13600;
constexpr UINT kTypeLacksAttribute = 13603;
constexpr UINT kOptionsGroupText = 13610;

constexpr int kReviseCommand = 37;
constexpr int kVariantCommand = 59;
constexpr int kNewDocViewCommand = 42;
constexpr int kCountLow = 1;
constexpr int kCountHigh = 100;
constexpr int kNewDocMinWidth = 400;
constexpr int kNewDocMinHeight = 300;
// The lines a form grows by at most to show its fields (growToShowTheFields).
constexpr int kNewDocGrowLines = 20;
constexpr int kNewDocButtonWidth = 75;
constexpr int kNewDocLine = 23;
constexpr int kNewDocScrollWidth = 18;   // the body fields' scroll bar

// The option check boxes of this form: the profile form's options with the
// form's own ids, and the library types and commands that offer them.
struct NewDocOption {
    int checkBoxId;
    int optionIndex;        // into kDocumentOptions
    bool typesTwoThree;     // library types 2 and 3 only
    bool addOnly;           // command 4 only
};
constexpr NewDocOption kNewDocOptions[] = {
    {13671, 0, true, false}, {13672, 1, false, true}, {13673, 2, false, false}, {13674, 3, false, false},
    {13676, 4, false, false}, {13677, 5, false, false}, {13675, 6, false, false},
};

const plat::DialogTemplate kNewDocDialog{
    kNewDocTemplate,
    "New Document",
    {
        {kNewDocOk, ControlKind::kButton, "OK", plat::style::kDefaultButton},
        {kNewDocCancel, ControlKind::kButton, "Cancel"},
    }};

std::string fieldText(const char* field, std::size_t size)
{
    return std::string(field, strnlen(field, size));
}

// Selects the entry of that text when the list holds it. A text the list
// does not hold (a profile with no state yet, a default class the command
// does not offer) leaves the selection as it was, so the entry chosen for
// the person stays chosen.
void selectListed(plat::Control* list, const std::string& text)
{
    if (!list || text.empty())
        return;
    if (const int at = list->findItemText(text); at >= 0)
        list->setSelection(at);
}

// The fields a person types text into, whose text goes with the form when
// its class changes.
bool takesTypedText(LONG kind) noexcept
{
    return kind == kFieldText || kind == kFieldMultiLine || kind == kFieldCombo;
}

using FieldTexts = std::vector<std::pair<std::string, std::string>>;

FieldTexts::iterator findText(FieldTexts& texts, const char* attribute)
{
    return std::find_if(texts.begin(), texts.end(),
                        [&](const auto& t) { return equalsNoCase(t.first.c_str(), attribute); });
}

// The property a library keeps a document's file name in.
const char* fileNameProperty(LONG libType) noexcept
{
    return libType == vyxLibTypeBrixomDS ? "brxVerFileName" : "FileName";
}

} // namespace

std::vector<std::string> qualifyingStates(const ClassChoice& choice, LONG commandId, bool checkLifecycle,
                                          const std::function<bool(const std::string&)>& allowed)
{
    std::vector<std::string> states;
    const DWORD bit = commandId == kReviseCommand ? 0x2 : 0x1;
    for (const ClassChoice::State& s : choice.states) {
        if (!(s.flags & bit))
            continue;
        if (commandId != kReviseCommand && checkLifecycle && allowed && !allowed(s.displayName))
            continue;
        states.push_back(s.displayName);
    }
    return states;
}

bool classQualifies(const ClassChoice& choice, LONG commandId, bool checkLifecycle,
                    const std::function<bool(const std::string&)>& allowed)
{
    if (commandId != kReviseCommand && (choice.lifecycleMode == 1 || choice.lifecycleMode == 2))
        return true;
    const DWORD bit = commandId == kReviseCommand ? 0x2 : 0x1;
    for (const ClassChoice::State& s : choice.states) {
        if (!(s.flags & bit))
            continue;
        // The first qualifying state ends the search for the class.
        if (!checkLifecycle || !allowed || allowed(s.displayName))
            return true;
    }
    return false;
}

int wrapCount(int position, int delta, int low, int high) noexcept
{
    const int next = position + delta;
    if (next < low)
        return high;
    if (next > high)
        return low;
    return next;
}

NewDocForm::NewDocForm(plat::HWND parent) : Dialog(kNewDocDialog, resources())
{
    (void)parent;
    setPlacesControls(true);
    vyxdmobj_ObjectAllocInitialize(&action_, vyxLibTypeNone, vyxDmObjTypeActionCfg, nullptr);
}

NewDocForm::~NewDocForm()
{
    destroy();
    header_.clear();
    body_.clear();
    vyxdmobj_ObjectAllocFree(&action_);
}

DWORD NewDocForm::newDocWord() const
{
    return cmd ? fieldAt<DWORD>(cmd, kCmdNewDocWord) : 0;
}

std::string NewDocForm::selectedText(int id) const
{
    const plat::Control* c = control(id);
    return c && c->selection() >= 0 ? c->itemText(c->selection()) : std::string();
}

ControlRect NewDocForm::clientRect() const
{
    const plat::Rect r = rect();
    return {0, 0, r.width, r.height};
}

bool NewDocForm::readClass(ClassChoice& out, const std::string& name) const
{
    if (!lib)
        return false;
    const char* library = lib->session.hdr.achName;
    DmObj* cls = nullptr;
    if (FAILED(vyxdmobj_ObjectAllocInitialize(&cls, lib->session.hdr.libType, vyxDmObjTypeClassCfg, nullptr)))
        return false;
    const bool read = vyxcache_clientReadObject(cls, library, lib->session.achClientCacheServer,
                                                lib->session.achSOAPServerURL, vyxDmObjTypeClassCfg,
                                                name.c_str()) == S_OK;
    out = ClassChoice{};
    out.name = name;
    if (read)
        out.lifecycleMode = static_cast<LONG>(reinterpret_cast<const ClassCfg*>(cls)->dwMode & 0x7);
    vyxdmobj_ObjectAllocFree(&cls);
    if (!read)
        return false;
    auto query = std::make_unique<CfgLink>();
    std::memset(static_cast<void*>(query.get()), 0, sizeof *query);
    query->hdr.objType = vyxDmObjTypeCfgLink;
    query->aNodes[0].objType = vyxDmObjTypeClassCfg;
    copyText(query->aNodes[0].achName, sizeof query->aNodes[0].achName, name.c_str());
    query->lNodeCount = 1;
    utlVyxList links{};
    vyxcache_clientReadCfgLinksList(&links, library, lib->session.achClientCacheServer, lib->session.achSOAPServerURL,
                                    reinterpret_cast<DmObj*>(query.get()), vyxDmObjTypeStateCfg, nullptr);
    const auto* entries = static_cast<const PartialObject*>(links.pArray.get());
    for (DWORD i = 0; entries && i < links.dwNumInList; ++i) {
        DmObj* state = nullptr;
        if (FAILED(vyxdmobj_ObjectAllocInitialize(&state, lib->session.hdr.libType, vyxDmObjTypeStateCfg, nullptr)))
            continue;
        // A state that cannot be read is skipped.
        if (vyxcache_clientReadObject(state, library, lib->session.achClientCacheServer,
                                      lib->session.achSOAPServerURL, vyxDmObjTypeStateCfg,
                                      entries[i].hdr.achName) == S_OK) {
            const auto* s = reinterpret_cast<const StateCfg*>(state);
            const std::string display = fieldText(s->achStateName, sizeof s->achStateName);
            out.states.push_back({display.empty() ? std::string(entries[i].hdr.achName) : display, s->dwFlags968});
        }
        vyxdmobj_ObjectAllocFree(&state);
    }
    vyxdmobj_PartialObjectListFree(&links);
    return true;
}

bool NewDocForm::lifecycleAllows(const std::string& className, const std::string& state) const
{
    DocId id{};
    id.lLibType = lib ? lib->session.hdr.libType : 0;
    copyText(id.achDisplay2, sizeof id.achDisplay2, className.c_str());
    copyText(id.achDisplay3, sizeof id.achDisplay3, state.c_str());
    HRESULT result = S_OK;
    // A missing library or function counts as allowed.
    callClientCommands(QAN_EXPORT_NAME(vyxvalidatecmd_wipcmdValidate), [&](auto validate) {
        result = validate(&id, commandId == kReviseCommand ? kReviseCommand : 4, 0, handle(), lib);
    });
    return result == S_OK;
}

bool NewDocForm::onInitDialog()
{
    if (commandId != kReviseCommand && profile)
        vyxdmobj_DocProfileSetReadOnlyFlag(profile, 0);
    createTopGroup();
    addControl(plat::ControlTemplate(kNewDocScrollBar, ControlKind::kSpin, "", plat::style::kScrollBar | plat::style::kHidden));
    for (int i = 0; i < controlCount(); ++i)
        controlAt(i).setFont(formFont());
    fillClassList();
    if (commandId == kReviseCommand) {
        loadFromProfile_ = true;
        classReadOnly_ = true;
        stateReadOnly_ = false;
    } else {
        loadFromProfile_ = (newDocWord() & kNewDocFromProfile) != 0;
        classReadOnly_ = (newDocWord() & kNewDocClassReadOnly) != 0;
        stateReadOnly_ = commandId == kVariantCommand;
    }
    applyLoadingSwitches();
    plat::Rect r = rect();
    r.width = std::max<int>(kNewDocMinWidth, formDef_ ? formDef_->lWidth : 0);
    r.height = std::max<int>(kNewDocMinHeight, formDef_ ? formDef_->lHeight : 0);
    move(r);
    layoutAll();
    growToShowTheFields();
    centerOn();
    return true;
}

void NewDocForm::createTopGroup()
{
    auto add = [&](int id, ControlKind kind, const std::string& caption, DWORD style = 0) {
        return addControl(plat::ControlTemplate(id, kind, caption, style));
    };
    add(kNewDocTopGroup, ControlKind::kStatic, text(kTopGroupText, "Document"), plat::style::kGroupBox);
    const char* path = cmd ? textAt(cmd, kCmdFilePath) : "";
    if (!(newDocWord() & kNewDocCountMode) && *path && vyxutil_fileExistsAndHaveExclusive(path) == S_OK)
        add(kNewDocFilePath, ControlKind::kStatic, path, plat::style::kPathEllipsis);
    // The class and state properties the library configuration names.
    classProperty_ = text(kClassPropertyText, "Class");
    stateProperty_ = text(kStatePropertyText, "State");
    if (lib) {
        DmObj* cfg = nullptr;
        if (SUCCEEDED(vyxdmobj_ObjectAllocInitialize(&cfg, lib->session.hdr.libType, vyxDmObjTypeLibCfg, nullptr))) {
            if (vyxcache_clientReadObject(cfg, lib->session.hdr.achName, lib->session.achClientCacheServer,
                                          lib->session.achSOAPServerURL, vyxDmObjTypeLibCfg, "") == S_OK) {
                const auto* lc = reinterpret_cast<const LibCfg*>(cfg);
                if (lc->properties.achClass[0])
                    classProperty_ = fieldText(lc->properties.achClass, sizeof lc->properties.achClass);
                if (lc->properties.achState[0])
                    stateProperty_ = fieldText(lc->properties.achState, sizeof lc->properties.achState);
            }
            vyxdmobj_ObjectAllocFree(&cfg);
        }
    }
    auto labelOf = [&](const std::string& property, UINT fallbackId, const char* fallback) {
        ProfileAttr* attr = nullptr;
        if (profile && vyxdmobj_DocProfileGetAttrPtr(&attr, property.c_str(), profile) == S_OK && attr &&
            attr->achDisplayName[0])
            return std::string(attr->achDisplayName);
        return text(fallbackId, fallback);
    };
    add(kNewDocClassLabel, ControlKind::kStatic, labelOf(classProperty_, kClassLabelText, "Document class"));
    add(kNewDocClass, ControlKind::kCombo, "");
    add(kNewDocStateLabel, ControlKind::kStatic, labelOf(stateProperty_, kStateLabelText, "Initial state"),
        plat::style::kHidden);
    add(kNewDocState, ControlKind::kCombo, "", plat::style::kHidden);
    if (commandId == 4 || commandId == 6 || commandId == kVariantCommand) {
        add(kNewDocTemplateLabel, ControlKind::kStatic, text(kTemplateText, "Template"), plat::style::kHidden);
        add(kNewDocTemplateField, ControlKind::kCombo, "", plat::style::kHidden);
        enableControl(kNewDocTemplateField, !(newDocWord() & kNewDocFromProfile));
    }
    setFocus(kNewDocClass);
    if (newDocWord() & kNewDocCountMode) {
        add(kNewDocCountLabel, ControlKind::kStatic, text(kCountText, "Number of documents:"));
        add(kNewDocCount, ControlKind::kEdit, "", plat::style::kNumber);
        plat::Control* spin = add(kNewDocCountSpin, ControlKind::kSpin, "");
        LONG count = fieldAt<LONG>(cmd, kCmdDocumentCount);
        if (count < kCountLow) {
            count = kCountLow;
            setFieldAt(cmd, kCmdDocumentCount, count);
        }
        if (spin) {
            // One step beyond each limit, so that a step there reaches the
            // handler, which wraps it round.
            spin->setRange(kCountLow - 1, kCountHigh + 1);
            spin->setValue(count);
        }
        setItemText(kNewDocCount, std::to_string(count));
    }
    enableControl(kNewDocOk, commandId != kNewDocViewCommand);
}

void NewDocForm::fillClassList()
{
    plat::Control* list = control(kNewDocClass);
    if (!list || !lib)
        return;
    list->clearItems();
    utlVyxList names{};
    vyxcache_clientReadObjectNamesList(&names, lib->session.hdr.achName, lib->session.achClientCacheServer,
                                       lib->session.achSOAPServerURL, vyxDmObjTypeClassCfg);
    const auto* entries = static_cast<const PartialObject*>(names.pArray.get());
    const bool check = cmd && (fieldAt<DWORD>(cmd, kCmdFlags) & kCmdFlagCheckLifecycle);
    for (DWORD i = 0; entries && i < names.dwNumInList; ++i) {
        const std::string name = entries[i].hdr.achName;
        ClassChoice choice;
        if (!readClass(choice, name))
            continue;   // a class that cannot be read is skipped
        if (classQualifies(choice, commandId, check,
                           [&](const std::string& state) { return lifecycleAllows(name, state); }))
            list->addItem(name);
    }
    vyxdmobj_PartialObjectListFree(&names);
    std::string wanted;
    if (newDocWord() & kNewDocFromProfile) {
        char value[256] = {};
        if (profile && vyxdmobj_DocProfileGetAttrValue(value, sizeof value, classProperty_.c_str(), profile) == S_OK)
            wanted = value;
    } else if (commandId == 4 || commandId == 6) {
        DmObj* prefs = nullptr;
        if (SUCCEEDED(vyxdmobj_ObjectAllocInitialize(&prefs, lib->session.hdr.libType, vyxDmObjTypeClientPrefsCfg,
                                                     nullptr))) {
            char user[65] = {}, group[65] = {};
            vyxdmobj_SessionGetUserAndGroup(user, sizeof user, group, sizeof group, &lib->session);
            if (vyxcache_clientReadUserPrefs(prefs, lib->session.hdr.achName, lib->session.achClientCacheServer,
                                             lib->session.achSOAPServerURL, lib->session.hdr.libType, user, 0) == S_OK)
                wanted = reinterpret_cast<const ClientPrefsCfg*>(prefs)->achDefaultClass;
            vyxdmobj_ObjectAllocFree(&prefs);
        }
    }
    selectListed(list, wanted);
    list->selectSoleItem();
    classChanged();
}

void NewDocForm::fillStateList(const ClassChoice& choice)
{
    plat::Control* list = control(kNewDocState);
    if (!list)
        return;
    list->clearItems();
    const bool check = cmd && (fieldAt<DWORD>(cmd, kCmdFlags) & kCmdFlagCheckLifecycle);
    if (commandId == kReviseCommand || !(choice.lifecycleMode == 1 || choice.lifecycleMode == 2))
        for (const std::string& s : qualifyingStates(
                 choice, commandId, check, [&](const std::string& state) { return lifecycleAllows(choice.name, state); }))
            list->addItem(s);
    showControl(kNewDocState, list->itemCount() > 0);
    showControl(kNewDocStateLabel, list->itemCount() > 0);
    if (cmd && commandId != kReviseCommand && loadFromProfile_ && profile) {
        char value[256] = {};
        if (vyxdmobj_DocProfileGetAttrValue(value, sizeof value, stateProperty_.c_str(), profile) == S_OK)
            selectListed(list, value);
        if (commandId == kVariantCommand)
            enableControl(kNewDocState, !stateReadOnly_);
    }
    list->selectSoleItem();
}

void NewDocForm::classChanged()
{
    const std::string chosen = selectedText(kNewDocClass);
    enableControl(kNewDocOk, !chosen.empty() && commandId != kNewDocViewCommand);
    if (chosen.empty() || equalsNoCase(chosen.c_str(), builtClass_.c_str()))
        return;
    builtClass_ = chosen;
    keepTypedTexts();
    formDef_ = nullptr;
    header_.clear();
    body_.clear();
    firstVisibleRow_ = 1;
    if (plat::Control* s = control(kNewDocState))
        s->clearItems();
    if (plat::Control* t = control(kNewDocTemplateField))
        t->clearItems();
    createOptions();
    vyxdmobj_ObjectFree(action_);
    vyxdmobj_ObjectInitialize(action_, lib ? lib->session.hdr.libType : 0, vyxDmObjTypeActionCfg, nullptr);
    char user[65] = {}, group[65] = {};
    if (lib)
        vyxdmobj_SessionGetUserAndGroup(user, sizeof user, group, sizeof group, &lib->session);
    const HRESULT read =
        lib ? vyxcache_clientReadGetActionCfg(action_, chosen.c_str(), lib->session.hdr.achName,
                                              lib->session.achClientCacheServer, lib->session.achSOAPServerURL, user,
                                              group, commandId == kReviseCommand ? kReviseCommand : 4)
            : E_FAIL;
    if (read != S_OK) {
        layoutAll();
        return;   // no action configuration: the form keeps no fields
    }
    formDef_ = &action().form;
    filterDefinitionsByItemType(*formDef_, lib, chosen.c_str());
    createOptions();
    rebuildFields();
    ClassChoice choice;
    if (readClass(choice, chosen))
        fillStateList(choice);
    const std::vector<LinkObject> links = readValueListLinks(lib, chosen.c_str(), action().hdr.achName);
    attachValueListLinks(links, header_, body_);
    applyLoadingSwitches();
    showTypedTexts();
    if (formDef_->lWidth > 0 && formDef_->lHeight > 0) {
        plat::Rect r = rect();
        r.width = std::max<int>(kNewDocMinWidth, formDef_->lWidth);
        r.height = std::max<int>(kNewDocMinHeight, formDef_->lHeight);
        move(r);
    }
    layoutAll();
    growToShowTheFields();
    if (cmd && (fieldAt<DWORD>(cmd, kCmdFlags) & kCmdFlagClientPlugins)) {
        PluginExitReturn result{};
        vyxdmplg_clientsideProcessPluginSet(&result, nullptr, profile, action().aachPlugins[0][0], 3, handle(), lib);
    }
}

void NewDocForm::rebuildFields()
{
    header_.clear();
    body_.clear();
    if (!formDef_)
        return;
    auto build = [&](PropertyEntry* defs, int count, int first, std::vector<std::unique_ptr<FormField>>& out) {
        for (int i = 0; i < count; ++i) {
            if (defs[i].lType != kFieldLabel && defs[i].achName[0] == '\0')
                break;
            std::unique_ptr<FormField> f = FormField::create(*this, defs[i], first + kFieldIdStep * i, profile);
            if (!f)
                break;
            for (int k = 0; k <= 3; ++k)
                if (plat::Control* c = control(f->baseId() + k))
                    c->setFont(formFont());
            out.push_back(std::move(f));
        }
    };
    build(formDef_->aHeaderFields, kHeaderFieldCount, kFirstHeaderId, header_);
    build(formDef_->aBodyFields, kBodyFieldCount, kFirstBodyId, body_);
}

void NewDocForm::createOptions()
{
    for (const NewDocOption& o : kNewDocOptions)
        if (control(o.checkBoxId))
            showControl(o.checkBoxId, false);
    if (control(kNewDocOptionsGroup))
        showControl(kNewDocOptionsGroup, false);
    const bool wanted = formDef_ && (!cmd || commandId == kReviseCommand || (newDocWord() & kNewDocShowOptions));
    if (!wanted)
        return;
    const LONG type = lib ? lib->session.hdr.libType : 0;
    std::memcpy(options, action().adwOptions, sizeof options);
    if (!control(kNewDocOptionsGroup))
        addControl(plat::ControlTemplate(kNewDocOptionsGroup, ControlKind::kStatic, text(kOptionsGroupText, "Options"),
                                         plat::style::kGroupBox));
    bool any = false;
    for (const NewDocOption& o : kNewDocOptions) {
        const DocumentOption& d = kDocumentOptions[o.optionIndex];
        if (!(options[0] & d.showBit))
            continue;
        if (o.typesTwoThree && type != vyxLibTypeBrixomDS && type != vyxLibTypeHoldfastMgr)
            continue;
        if (o.addOnly && commandId != 4)
            continue;
        if (!control(o.checkBoxId))
            addControl(plat::ControlTemplate(o.checkBoxId, ControlKind::kCheckBox, text(d.labelId, d.label)));
        control(o.checkBoxId)->setFont(formFont());
        setChecked(o.checkBoxId, (options[0] & d.valueBit) ? 1 : 0);
        showControl(o.checkBoxId, true);
        any = true;
    }
    control(kNewDocOptionsGroup)->setFont(formFont());
    showControl(kNewDocOptionsGroup, any);
}

void NewDocForm::applyLoadingSwitches()
{
    if (loadFromProfile_ && firstTime_ && profile) {
        firstTime_ = false;
        char value[256] = {};
        if (vyxdmobj_DocProfileGetAttrValue(value, sizeof value, classProperty_.c_str(), profile) == S_OK && *value)
            if (plat::Control* c = control(kNewDocClass); c && c->findItemText(value) >= 0) {
                c->setSelection(c->findItemText(value));
                classChanged();
            }
        if (commandId != kReviseCommand &&
            vyxdmobj_DocProfileGetAttrValue(value, sizeof value, stateProperty_.c_str(), profile) == S_OK)
            selectListed(control(kNewDocState), value);
    }
    enableControl(kNewDocClass, !classReadOnly_);
    enableControl(kNewDocState, !stateReadOnly_);
    for (auto* list : {&header_, &body_})
        for (auto& f : *list) {
            if (profile) {
                f->setLibraryType(profile->hdr.libType);
                f->bind(profile);
            }
        }
    showChosenFileName();
    shownTexts_.clear();
    for (auto* list : {&header_, &body_})
        for (auto& f : *list)
            if (takesTypedText(f->kind()))
                shownTexts_.emplace_back(f->attributeName(), f->getValue());
}

void NewDocForm::showChosenFileName()
{
    chosenFileName_.clear();
    if (!cmd || !profile || commandId == kReviseCommand || (newDocWord() & kNewDocCountMode))
        return;
    const char* path = textAt(cmd, kCmdFilePath);
    const std::string name =
        std::filesystem::path(std::string(path, strnlen(path, kCmdFilePathSize))).filename().string();
    if (name.empty())
        return;
    const char* property = fileNameProperty(profile->hdr.libType);
    for (auto* list : {&header_, &body_})
        for (auto& f : *list)
            if (f->kind() == kFieldDisplay && equalsNoCase(f->attributeName(), property) && f->getValue().empty()) {
                f->setValue(name.c_str());
                chosenFileName_ = name;
            }
}

void NewDocForm::keepTypedTexts()
{
    for (auto* list : {&header_, &body_})
        for (auto& f : *list) {
            const auto shown = findText(shownTexts_, f->attributeName());
            if (!takesTypedText(f->kind()) || shown == shownTexts_.end())
                continue;
            const std::string now = f->getValue();
            const auto typed = findText(typedTexts_, f->attributeName());
            if (now == shown->second) {
                if (typed != typedTexts_.end())
                    typedTexts_.erase(typed);   // typed back to what the form showed
            } else if (typed != typedTexts_.end()) {
                typed->second = now;
            } else {
                typedTexts_.emplace_back(f->attributeName(), now);
            }
        }
}

void NewDocForm::showTypedTexts()
{
    for (auto* list : {&header_, &body_})
        for (auto& f : *list) {
            const auto typed = findText(typedTexts_, f->attributeName());
            if (takesTypedText(f->kind()) && typed != typedTexts_.end() && control(f->baseId()) &&
                control(f->baseId())->isEnabled())
                f->setValue(typed->second.c_str());
        }
}

void NewDocForm::fieldChanged(FormField& sender, int senderKind)
{
    for (auto* list : {&header_, &body_})
        for (auto& f : *list)
            if (f.get() != &sender)
                f->onFieldChanged(sender, senderKind);
}

HRESULT NewDocForm::applyAll(bool skipRequired)
{
    for (auto* list : {&header_, &body_})
        for (auto& f : *list) {
            if (isChosenFileNameShown(*f))
                continue;   // the library names the stored file itself
            if (HRESULT hr = f->apply(skipRequired); hr != S_OK)
                return hr;
        }
    return S_OK;
}

bool NewDocForm::isChosenFileNameShown(const FormField& f) const
{
    return !chosenFileName_.empty() && f.kind() == kFieldDisplay && profile &&
           equalsNoCase(f.attributeName(), fileNameProperty(profile->hdr.libType)) && f.getValue() == chosenFileName_;
}

void NewDocForm::focusFieldByName(const char* name)
{
    for (auto* list : {&header_, &body_})
        for (auto& f : *list)
            if (equalsNoCase(f->attributeName(), name)) {
                f->setFocus();
                return;
            }
}

// ---- layout ----------------------------------------------------------------------------------------

void NewDocForm::layoutAll()
{
    if (inLayout_)
        return;
    inLayout_ = true;
    const ControlRect c = clientRect();
    auto put = [&](int id, const ControlRect& r) {
        if (plat::Control* ctl = control(id))
            ctl->setPlacement(r);
    };
    const int buttonsTop = c.bottom - 4 - kNewDocLine;
    put(kNewDocCancel, {c.right - 4 - kNewDocButtonWidth, buttonsTop, c.right - 4, buttonsTop + kNewDocLine});
    put(kNewDocOk, {c.right - 8 - 2 * kNewDocButtonWidth, buttonsTop, c.right - 8 - kNewDocButtonWidth,
                    buttonsTop + kNewDocLine});
    // The top group: class and state in two columns, the template below
    // them, the count at the right.
    const bool counting = control(kNewDocCount) != nullptr;
    const int countWidth = counting ? 150 : 0;
    const ControlRect group{c.left + 4, c.top + 4, c.right - 4, 0};
    const int inner = group.right - group.left - 16 - (counting ? countWidth + 10 : 0);
    const int colWidth = (inner - 10) / 2;
    int top = group.top + 18;
    if (plat::Control* path = control(kNewDocFilePath)) {
        put(kNewDocFilePath, {group.left + 8, top, group.right - 8, top + 13});
        (void)path;
        top += 17;
    }
    const int left1 = group.left + 8;
    const int left2 = left1 + colWidth + 10;
    put(kNewDocClassLabel, {left1, top, left1 + colWidth, top + 13});
    put(kNewDocClass, {left1, top + 15, left1 + colWidth, top + 15 + kNewDocLine});
    put(kNewDocStateLabel, {left2, top, left2 + colWidth, top + 13});
    put(kNewDocState, {left2, top + 15, left2 + colWidth, top + 15 + kNewDocLine});
    if (counting) {
        const int cl = group.right - 8 - countWidth;
        put(kNewDocCountLabel, {cl, top, group.right - 8, top + 13});
        put(kNewDocCount, {cl, top + 15, group.right - 8 - 22, top + 15 + kNewDocLine});
        put(kNewDocCountSpin, {group.right - 8 - 18, top + 15, group.right - 8, top + 15 + kNewDocLine});
    }
    int bottom = top + 15 + kNewDocLine;
    if (control(kNewDocTemplateField) && control(kNewDocTemplateField)->isVisible()) {
        const int t = bottom + 4;
        put(kNewDocTemplateLabel, {left1, t, left1 + colWidth, t + 13});
        put(kNewDocTemplateField, {left1, t + 15, left1 + colWidth, t + 15 + kNewDocLine});
        bottom = t + 15 + kNewDocLine;
    }
    put(kNewDocTopGroup, {group.left, group.top, group.right, bottom + 8});
    int next = bottom + 14;
    // The options, one row of check boxes.
    if (control(kNewDocOptionsGroup) && control(kNewDocOptionsGroup)->isVisible()) {
        int x = c.left + 12;
        const int y = next + 18;
        int rowBottom = y + 17;
        for (const NewDocOption& o : kNewDocOptions) {
            plat::Control* box = control(o.checkBoxId);
            if (!box || !box->isVisible())
                continue;
            const int w = static_cast<int>(box->text().size()) * 7 + 24;
            if (x + w > c.right - 12) {
                x = c.left + 12;
                rowBottom += 21;
            }
            box->setPlacement({x, rowBottom - 17, x + w, rowBottom});
            x += w + 8;
        }
        put(kNewDocOptionsGroup, {c.left + 4, next, c.right - 4, rowBottom + 8});
        next = rowBottom + 14;
    }
    // The fields, header then body, each in its columns. The body rows that
    // do not fit below the header scroll, with the scroll bar at the right.
    plat::Control* bar = control(kNewDocScrollBar);
    bool barShown = false;
    for (auto* list : {&header_, &body_}) {
        if (list->empty() || !formDef_)
            continue;
        const bool body = list == &body_;
        const LONG configured = body ? formDef_->lBodyColumns : formDef_->lHeaderColumns;
        const int columns = std::max<int>(1, std::min<LONG>(configured, 4));
        std::vector<SearchGridField> grid;
        for (auto& f : *list)
            grid.push_back({std::max<int>(1, f->rows()), f->kind() == kFieldList || f->kind() == kFieldCombo, false});
        const ControlRect area{c.left + 8, next, c.right - 8, buttonsTop - 8};
        const ControlRect barRect{area.right - kNewDocScrollWidth, area.top, area.right, area.bottom};
        SearchGrid placed;
        for (int pass = 0; pass < 2; ++pass) {
            barShown = body && (firstVisibleRow_ > 1 || pass == 1);
            ControlRect fields = area;
            if (barShown)
                fields.right = barRect.left - 4;
            placed = layoutSearchGrid(fields, columns, grid, body ? firstVisibleRow_ : 1);
            const bool allShown = std::all_of(placed.places.begin(), placed.places.end(),
                                              [](const SearchGridPlace& p) { return p.visible; });
            if (!body || barShown || allShown)
                break;
        }
        int lowest = next;
        bool anyVisible = false;
        for (std::size_t i = 0; i < list->size(); ++i) {
            const SearchGridPlace& p = placed.places[i];
            ControlRect value = p.value;
            value.right = p.label.right;   // no operator box on this form
            if (grid[i].combo)
                value.bottom -= 200;
            (*list)[i]->place(p.label, value);
            (*list)[i]->show(p.visible, p.visible);
            anyVisible = anyVisible || p.visible;
            if (p.visible)
                lowest = std::max(lowest, value.bottom);
        }
        if (body && bar) {
            barShown = barShown && anyVisible;
            bar->setPlacement(barRect);
            // One step a row: the last position shows the last row at the top.
            bar->setRange(0, std::max(0, placed.lastRow - 1));
            bar->setValue(firstVisibleRow_ - 1);
        }
        next = lowest + 8;
    }
    if (bar)
        bar->setVisible(barShown);
    inLayout_ = false;
}

// A form its header fills shows its last header rows cut and none of its
// body, with no scroll bar: the body's fields would never be offered. It is
// made taller, a line at a time, until every header field and the first body
// row show (at most kNewDocGrowLines lines).
void NewDocForm::growToShowTheFields()
{
    const auto shown = [this](const auto& field) {
        const plat::Control* label = control(field->labelId());
        return label && label->isVisible();
    };
    const auto allShown = [&] {
        return std::all_of(header_.begin(), header_.end(), shown) &&
               (body_.empty() || std::any_of(body_.begin(), body_.end(), shown));
    };
    for (int line = 0; line < kNewDocGrowLines && !allShown(); ++line) {
        plat::Rect r = rect();
        r.height += kNewDocLine;
        move(r);
        layoutAll();
    }
}

void NewDocForm::onSize(int, int)
{
    layoutAll();
}

// ---- commands ----------------------------------------------------------------------------------------

void NewDocForm::onEvent(const plat::ControlEvent& e)
{
    if (e.kind == plat::ControlEvent::kSelectionChanged && e.controlId == kNewDocClass) {
        classChanged();
        return;
    }
    if (e.kind == plat::ControlEvent::kValueChanged && e.controlId == kNewDocScrollBar) {
        firstVisibleRow_ = std::max(1, e.item + 1);
        layoutAll();
        return;
    }
    if (e.kind == plat::ControlEvent::kValueChanged && e.controlId == kNewDocCountSpin) {
        // The control's own step is replaced by the wrap-around.
        plat::Control* spin = control(kNewDocCountSpin);
        const int before = std::atoi(itemText(kNewDocCount).c_str());
        const int next = wrapCount(before, e.item - before, kCountLow, kCountHigh);
        spin->setValue(next);
        setItemText(kNewDocCount, std::to_string(next));
        return;
    }
    for (auto* list : {&header_, &body_})
        for (auto& f : *list)
            if (f->ownsControl(e.controlId)) {
                f->onEvent(e);
                return;
            }
    Dialog::onEvent(e);
}

void NewDocForm::onCommand(UINT id)
{
    if (id == static_cast<UINT>(kNewDocOk)) {
        onOK();
        return;
    }
    if (id == static_cast<UINT>(kNewDocCancel)) {
        onCancel();
        return;
    }
    Dialog::onCommand(id);
}

void NewDocForm::onOK()
{
    if (profile) {
        if (applyAll(false) != S_OK)
            return;
        const std::string cls = selectedText(kNewDocClass);
        const std::string state = selectedText(kNewDocState);
        if (!cls.empty() && (refusesChosenValue(cls, classProperty_) ||
                             (!state.empty() && refusesChosenValue(cls, stateProperty_))))
            return;
        if (!cls.empty())
            vyxdmobj_DocProfileSetAttrValue(cls.c_str(), classProperty_.c_str(), profile);
        if (!state.empty())
            vyxdmobj_DocProfileSetAttrValue(state.c_str(), stateProperty_.c_str(), profile);
    }
    if (cmd && (newDocWord() & kNewDocCountMode)) {
        const LONG count = std::atoi(itemText(kNewDocCount).c_str());
        setFieldAt(cmd, kCmdDocumentCount, count);
    }
    for (const NewDocOption& o : kNewDocOptions) {
        const DocumentOption& d = kDocumentOptions[o.optionIndex];
        if (control(o.checkBoxId) && control(o.checkBoxId)->isVisible())
            options[0] = isChecked(o.checkBoxId) ? (options[0] | d.valueBit) : (options[0] & ~d.valueBit);
    }
    if (formDef_) {
        const plat::Rect r = rect();
        formDef_->lWidth = r.width;
        formDef_->lHeight = r.height;
    }
    if (cmd && (fieldAt<DWORD>(cmd, kCmdFlags) & kCmdFlagClientPlugins) && formDef_) {
        PluginExitReturn result{};
        vyxdmplg_clientsideProcessPluginSet(&result, nullptr, profile, action().aachPlugins[1][0], 3, handle(), lib);
        if (result.lRan && result.achMessage[0])
            showPluginMessage(result.achMessage, handle(), lib);
        if (result.lRan && result.lStatus == 1) {
            if (result.lRefreshMode == 1)
                applyLoadingSwitches();
            if (result.achFocusProperty[0])
                focusFieldByName(result.achFocusProperty);
            return;
        }
    }
    endDialog(plat::IDOK);
}

// A new document whose item type has no attribute for the class or the state
// chosen would be stored without it, and the repository says nothing: the
// person is told which type lacks which attribute, and the form stays open.
bool NewDocForm::refusesChosenValue(const std::string& className, const std::string& property)
{
    if (commandId == kReviseCommand)
        return false;   // the document is already of its type
    const std::string type = itemTypeLacking(lib, className.c_str(), property.c_str());
    if (type.empty())
        return false;
    // The attribute as the designer shows it: the profile's display name.
    std::string shown = property;
    ProfileAttr* attr = nullptr;
    if (profile && vyxdmobj_DocProfileGetAttrPtr(&attr, property.c_str(), profile) == S_OK && attr &&
        attr->achDisplayName[0])
        shown = fieldText(attr->achDisplayName, sizeof attr->achDisplayName);
    showMessage(handle(), plat::MB_ICONSTOP, kTypeLacksCaption, kTypeLacksAttribute, type.c_str(), shown.c_str());
    return true;
}

void NewDocForm::onCancel()
{
    if (formDef_) {
        const plat::Rect r = rect();
        formDef_->lWidth = r.width;
        formDef_->lHeight = r.height;
    }
    endDialog(plat::IDCANCEL);
}

} // namespace cldlg
