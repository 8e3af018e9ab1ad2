// client/dialogs/searchdlg.cpp — the search dialog and its two entries: the
// search the client commands run, and the designer's preview of a search
// configuration.

#include "client/dialogs/searchdlg.h"

#include "client/dialogs/clientdlg.h"
#include "client/dialogs/libraryfields.h"
#include "client/dialogs/profileform.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/queries/query.h"
#include "core/objects/records/cfgrecords2.h"
#include "core/objects/records/clientcfgrecords.h"
#include "core/objects/session/docprofile.h"
#include "core/objects/session/session.h"
#include "core/util/fileini.h"
#include "core/util/langdll.h"
#include "core/util/msg/dmmsg.h"
#include "library/cache/vyxcache.h"
#include "platform/winuser.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace cldlg {

namespace {

using plat::ControlKind;
using plat::ControlRect;

constexpr UINT kTabFormText = 13831;
constexpr UINT kTabLibraryText = 13832;
constexpr UINT kTabContentText = 13833;
constexpr UINT kRememberQuestion = 13830;
constexpr UINT kNoViewMessage = 13870;
constexpr UINT kCaptionError = 100;
constexpr UINT kCaptionQuestion = 102;
constexpr UINT kOrQuestionMessage = 1124;
constexpr UINT kOrQuestionCaption = 2049;

constexpr int kMaxValueText = 256;
constexpr int kMaxMultiValueText = 2055;
constexpr int kMinimumOpenWidth = 400;
constexpr int kMinimumOpenHeight = 300;
constexpr int kMinimumTrackWidth = 714;
constexpr int kMinimumTrackHeight = 300;
constexpr int kStatusBarHeight = 20;
constexpr int kFrameButtonWidth = 75;
constexpr int kFrameButtonHeight = 23;
constexpr int kFrameLabelHeight = 13;
constexpr int kFrameComboHeight = 23;
constexpr int kFrameComboWidth = 180;
constexpr int kGroupBoxTop = 18;
constexpr int kScrollWidth = 18;
constexpr int kTabStripHeight = 22;

constexpr DWORD kDisplayResizable = 1u << 0;
constexpr DWORD kDisplaySave = 1u << 1;
constexpr DWORD kDisplayOpen = 1u << 2;
constexpr DWORD kDisplayClear = 1u << 3;
constexpr DWORD kFormGroupBox = 1u << 0;
constexpr DWORD kFormContentPage = 1u << 1;
constexpr DWORD kLibraryListMayChange = 1u << 1;
constexpr DWORD kLibraryCaseMayChange = 1u << 4;
constexpr DWORD kConfigCaseInsensitive = 1u << 3;

// Search action words of the command record.
constexpr std::size_t kCmdSearchAction = 3828;
constexpr DWORD kSearchActionFlagsCleared = 0x78F;
constexpr DWORD kSearchActionFlagsSet = 0x1870;

const SearchFrameIds kSearchFrame{kSearchStatusBar, kSearchCancel, kSearchButton, kSearchClear, kSearchSave,
                                  kSearchSaveAs,    kSearchOpen,   kSearchConfigLabel, kSearchConfigCombo,
                                  kSearchViewCombo, kSearchViewLabel, kSearchTabs};

constexpr DWORD kLast = plat::style::kLastInTabOrder;

const plat::DialogTemplate kSearchDialog{
    kSearchTemplate,
    "Search",
    {
        {kSearchConfigLabel, ControlKind::kStatic, "Search form:", 0, 13814},
        {kSearchConfigCombo, ControlKind::kCombo, ""},
        {kSearchViewLabel, ControlKind::kStatic, "View:", 0, 13815},
        {kSearchViewCombo, ControlKind::kCombo, ""},
        {kSearchTabs, ControlKind::kTab, ""},
        // The buttons stand below the fields the pages add (createControls),
        // and Tab reaches them after those fields.
        {kSearchButton, ControlKind::kButton, "Search", plat::style::kDefaultButton | kLast, 13816},
        {kSearchCancel, ControlKind::kButton, "Cancel", kLast, 13817},
        {kSearchClear, ControlKind::kButton, "Clear", plat::style::kHidden | kLast, 13818},
        {kSearchSave, ControlKind::kButton, "Save", plat::style::kHidden | kLast, 13819},
        {kSearchSaveAs, ControlKind::kButton, "Save As...", plat::style::kHidden | kLast, 13822},
        {kSearchOpen, ControlKind::kButton, "Open...", plat::style::kHidden | kLast, 13823},
    }};

// The natural widths of the frame's labels (the rest take the button's).
int naturalWidth(const plat::Control& c)
{
    if (c.kind() == ControlKind::kStatic)
        return std::max(40, static_cast<int>(c.text().size()) * 7);
    if (c.kind() == ControlKind::kCombo)
        return kFrameComboWidth;
    return kFrameButtonWidth;
}

bool offered(const plat::Control* c)
{
    return c && c->isVisible();
}

std::string configText(const char* field, std::size_t size)
{
    return std::string(field, strnlen(field, size));
}

DWORD defaultOperator(const PropertyEntry& def)
{
    return (def.dwFlags >> 2) & 0xF;
}

bool isMultiValueWithButton(FormField& f)
{
    const LONG k = f.kind();
    return (k == kFieldText || k == kFieldMultiLine || k == kFieldPlugin) && (f.definition().dwFlags & kFieldMultiValue) &&
           f.hasButton();
}

void userAndGroup(ClientLib* lib, char (&user)[65], char (&group)[65])
{
    user[0] = group[0] = '\0';
    if (lib)
        vyxdmobj_SessionGetUserAndGroup(user, sizeof user, group, sizeof group, &lib->session);
}

// The session's first client configuration, read whole; false without one.
bool readClientConfig(ClientCfg& out, ClientLib* lib)
{
    if (!lib)
        return false;
    char user[65], group[65];
    userAndGroup(lib, user, group);
    utlVyxList names{};
    vyxcache_clientReadUserGroupClientCfgList(&names, lib->session.hdr.achName, lib->session.achClientCacheServer,
                                              lib->session.achSOAPServerURL, user, group);
    const auto* entries = static_cast<const PartialObject*>(names.pArray.get());
    bool found = false;
    if (entries && names.dwNumInList > 0) {
        std::memset(static_cast<void*>(&out), 0, sizeof out);
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&out), lib->session.hdr.libType, vyxDmObjTypeClientCfg,
                                  nullptr);
        found = vyxcache_clientReadObject(reinterpret_cast<DmObj*>(&out), lib->session.hdr.achName,
                                          lib->session.achClientCacheServer, lib->session.achSOAPServerURL,
                                          vyxDmObjTypeClientCfg, entries[0].hdr.achName) == S_OK;
    }
    vyxdmobj_PartialObjectListFree(&names);
    return found;
}

struct ViewName {
    std::string name, display;
};
std::vector<ViewName> cachedViews(ClientLib* lib)
{
    std::vector<ViewName> views;
    if (!lib)
        return views;
    utlVyxList names{};
    vyxcache_clientReadObjectNamesList(&names, lib->session.hdr.achName, lib->session.achClientCacheServer,
                                       lib->session.achSOAPServerURL, vyxDmObjTypeViewCfg);
    const auto* entries = static_cast<const PartialObject*>(names.pArray.get());
    for (DWORD i = 0; entries && i < names.dwNumInList; ++i)
        views.push_back({entries[i].hdr.achName, entries[i].hdr.achName2[0] ? entries[i].hdr.achName2
                                                                             : entries[i].hdr.achName});
    vyxdmobj_PartialObjectListFree(&names);
    return views;
}

} // namespace

DocId& savedSearchDocId(VyxSearch& search)
{
    return *reinterpret_cast<DocId*>(reinterpret_cast<BYTE*>(&search) + kSearchSavedDocId);
}

// ---- shared by both search dialogs -------------------------------------------------------------

ControlRect layoutSearchFrame(plat::Window& w, const SearchFrameIds& ids, const ControlRect& client)
{
    int frameBottom = client.bottom;
    if (plat::Control* bar = w.control(ids.statusBar); offered(bar)) {
        frameBottom = client.bottom - kStatusBarHeight;
        bar->setPlacement({client.left, frameBottom, client.right, client.bottom});
    }
    const int buttonsTop = frameBottom - 4 - kFrameButtonHeight;
    int right = client.right - 4;
    for (int id : {ids.cancel, ids.search})
        if (plat::Control* b = w.control(id); offered(b)) {
            b->setPlacement({right - kFrameButtonWidth, buttonsTop, right, buttonsTop + kFrameButtonHeight});
            right -= kFrameButtonWidth + 4;
        }
    int left = client.left + 4;
    for (int id : {ids.clear, ids.save, ids.saveAs, ids.open})
        if (plat::Control* b = w.control(id); offered(b)) {
            b->setPlacement({left, buttonsTop, left + kFrameButtonWidth, buttonsTop + kFrameButtonHeight});
            left += kFrameButtonWidth + 4;
        }
    const int top = client.top + 7;
    int labelTop = -1;
    int leftEnd = client.left;   // where the search form's label and combo end
    if (plat::Control* label = w.control(ids.configLabel); offered(label)) {
        const int lw = naturalWidth(*label);
        label->setPlacement({client.left + 4, top + 4, client.left + 4 + lw, top + 4 + kFrameLabelHeight});
        labelTop = top;
        if (plat::Control* combo = w.control(ids.configCombo)) {
            combo->setPlacement({client.left + 8 + lw, top, client.left + 8 + lw + kFrameComboWidth,
                                 top + kFrameComboHeight});
            leftEnd = client.left + 8 + lw + kFrameComboWidth;
        } else {
            leftEnd = client.left + 4 + lw;
        }
    }
    if (plat::Control* combo = w.control(ids.viewCombo); offered(combo)) {
        plat::Control* label = w.control(ids.viewLabel);
        const int lw = offered(label) ? naturalWidth(*label) : 0;
        // The view's label and combo keep to the right; where the dialog is
        // too narrow for both pairs on one row, they take the row below.
        int row = top;
        int comboRight = client.right - 4;
        if (leftEnd > client.left && comboRight - kFrameComboWidth - 4 - lw < leftEnd + 8) {
            row = top + 26;
            comboRight = std::min(comboRight, client.left + 8 + lw + kFrameComboWidth);
        }
        combo->setPlacement({comboRight - kFrameComboWidth, row, comboRight, row + kFrameComboHeight});
        if (offered(label)) {
            const int lr = comboRight - 4 - kFrameComboWidth;
            label->setPlacement({lr - lw, row + 4, lr, row + 4 + kFrameLabelHeight});
        }
        labelTop = std::max(labelTop, row);
    }
    const int tabTop = labelTop >= 0 ? labelTop + 26 : client.top + 4;
    const ControlRect tab{client.left + 4, tabTop, client.right - 4, buttonsTop - 14};
    // The tab control shows its strip of tabs; the pages lie below it.
    if (plat::Control* t = w.control(ids.tabs))
        t->setPlacement({tab.left, tab.top, tab.right, tab.top + kTabStripHeight});
    return {tab.left + 4, tab.top + 26, tab.right - 4, tab.bottom - 4};
}

void fillViewCombo(plat::Control& combo, ClientLib* lib, std::vector<std::string>* searchConfigs,
                   std::string* defaultSearchConfig)
{
    combo.clearItems();
    auto client = std::make_unique<ClientCfg>();
    if (!readClientConfig(*client, lib))
        return;
    const std::vector<ViewName> views = cachedViews(lib);
    int defaultIndex = -1;
    for (std::size_t v = 0; v < kClientTextCount; ++v) {
        const std::string name = configText(client->texts81[v].achText, sizeof client->texts81[v].achText);
        if (name.empty())
            break;
        for (const ViewName& cached : views)
            if (cached.name == name) {
                const int index = combo.addItem(cached.display);
                if (equalsNoCase(name.c_str(), client->achText80))
                    defaultIndex = index;
                break;
            }
    }
    combo.setSelection(defaultIndex >= 0 ? defaultIndex : (combo.itemCount() > 0 ? 0 : -1));
    if (searchConfigs) {
        for (std::size_t s = 0; s < kClientTextCount; ++s) {
            const std::string name = configText(client->texts91[s].achText, sizeof client->texts91[s].achText);
            if (name.empty())
                break;
            searchConfigs->push_back(name);
        }
    }
    if (defaultSearchConfig)
        *defaultSearchConfig = configText(client->achText90, sizeof client->achText90);
}

std::string resolveViewName(const std::string& displayName, ClientLib* lib)
{
    std::string found;
    for (const ViewName& v : cachedViews(lib))
        if (equalsNoCase(v.display.c_str(), displayName.c_str()))
            found = v.name;
    return found;
}

std::string viewDisplayName(const std::string& viewName, ClientLib* lib)
{
    for (const ViewName& v : cachedViews(lib))
        if (v.name == viewName)
            return v.display;
    return {};
}

bool runSearchAction(VyxSearch* search, LONG action, plat::HWND window, ClientLib* lib, DocId* returnedId)
{
    DmObj* command = nullptr;
    if (FAILED(vyxdmobj_ObjectAllocInitialize(&command, lib ? lib->session.hdr.libType : 0, vyxDmObjTypeDmCmd,
                                              nullptr)))
        return false;
    auto* c = reinterpret_cast<DmCmd*>(command);
    c->cmdId = kSearchCommand;
    setFieldAt(c, kCmdSearchAction, action);
    DWORD flags = fieldAt<DWORD>(c, kCmdFlags);
    flags = (flags & ~kSearchActionFlagsCleared) | kSearchActionFlagsSet;
    setFieldAt(c, kCmdFlags, flags);
    c->pVyxSearch = plat::Slot<DmObj>::adopt(reinterpret_cast<DmObj*>(search));
    const bool ran = callClientCommands(QAN_EXPORT_NAME(vyxmaincmd_cmdProcess),
                                        [&](auto process) { process(nullptr, c, nullptr, window, lib); });
    if (returnedId)
        *returnedId = *reinterpret_cast<const DocId*>(reinterpret_cast<const BYTE*>(c) + kDmCmdDocId);
    // The record is the caller's: it is detached before the command goes.
    c->pVyxSearch.release();
    vyxdmobj_ObjectAllocFree(&command);
    return ran;
}

bool openSavedSearch(VyxSearch* search, plat::HWND window)
{
    bool loaded = false;
    callClientCommands(QAN_EXPORT_NAME(vyxdsktpcmd_documentSelectDocuments), [&](auto select) {
        utlVyxList ids{};
        ClientLib chosenLib{};
        std::string filter = std::string(".Vxl") + "," + ".Vx4";
        select(&ids, &chosenLib, 0, nullptr, filter.c_str(), 112, nullptr, window, nullptr);
        if (ids.dwNumInList > 0 && ids.pArray.get()) {
            savedSearchDocId(*search) = static_cast<const DocId*>(ids.pArray.get())[0];
            loaded = runSearchAction(search, 3, window, &chosenLib, nullptr);
        }
        vyxdmobj_ClientLibFree(&chosenLib);
        vyxdmobj_DocIdListFree(&ids);
    });
    return loaded;
}

// ---- the dialog ----------------------------------------------------------------------------------

// The library criteria of the configuration copy, as the pages edit them.
class SearchDlg::ConfigStore final : public LibraryCriteriaStore {
public:
    explicit ConfigStore(SearchDlg& dlg) : dlg_(dlg) {}
    bool all() const override { return (cfg().dwLibraryFlags & kLibCriteriaAll) != 0; }
    void setAll(bool on) override { flag(kLibCriteriaAll, on); }
    bool caseInsensitive() const override { return (cfg().dwLibraryFlags & kConfigCaseInsensitive) != 0; }
    void setCaseInsensitive(bool on) override { flag(kConfigCaseInsensitive, on); }
    FolderId* cabinets() override { return cfg().library.aFolders; }
    std::string itemType(int i) const override
    {
        return configText(cfg().library.aachItemTypes[i], sizeof cfg().library.aachItemTypes[i]);
    }
    void setItemType(int i, const std::string& name) override
    {
        copyText(cfg().library.aachItemTypes[i], sizeof cfg().library.aachItemTypes[i], name.c_str());
    }

private:
    SearchCfg& cfg() const { return dlg_.config(); }
    void flag(DWORD bit, bool on) { cfg().dwLibraryFlags = on ? (cfg().dwLibraryFlags | bit) : (cfg().dwLibraryFlags & ~bit); }
    SearchDlg& dlg_;
};

SearchDlg::SearchDlg(plat::HWND parent)
    : Dialog(kSearchDialog, resources()), store_(std::make_unique<ConfigStore>(*this)),
      pages_(*this, kSearchDialogPageIds)
{
    (void)parent;
    setPlacesControls(true);
    vyxdmobj_ObjectAllocInitialize(&config_, vyxLibTypeNone, vyxDmObjTypeSearchCfg, nullptr);
    pages_.setStore(store_.get());
}

SearchDlg::~SearchDlg()
{
    destroy();
    fields_.clear();
    vyxdmobj_ObjectAllocFree(&config_);
}

LONG SearchDlg::libType() const noexcept
{
    return lib ? lib->session.hdr.libType : const_cast<SearchDlg*>(this)->config().hdr.libType;
}

plat::Control* SearchDlg::operatorBox(int index) noexcept
{
    if (index < 0 || index >= fieldCount())
        return nullptr;
    return control(fields_[static_cast<std::size_t>(index)]->baseId() + kSearchOperatorOffset);
}

ControlRect SearchDlg::clientRect() const
{
    const plat::Rect r = rect();
    return {0, 0, r.width, r.height};
}

bool SearchDlg::onInitDialog()
{
    for (int i = 0; i < controlCount(); ++i)
        controlAt(i).setFont(formFont());
    pages_.setLibrary(lib, libType());
    pages_.createControls();
    bindControls();
    pages_.prepareContentCombos();
    createFields();
    buildTabs();
    if (commandId == kSearchCommand && !preview) {
        std::vector<std::string> configs;
        std::string defaultConfig;
        if (plat::Control* views = control(kSearchViewCombo))
            fillViewCombo(*views, lib, &configs, &defaultConfig);
        if (plat::Control* combo = control(kSearchConfigCombo)) {
            combo->clearItems();
            for (const std::string& name : configs)
                combo->addItem(name);
            int chosen = combo->findItemText(defaultConfig);
            if (chosen < 0 && combo->itemCount() > 0)
                chosen = 0;
            combo->setSelection(chosen);
            if (chosen >= 0)
                loadConfiguration(combo->itemText(chosen));
        }
    } else {
        applyValueListLinks();
        pages_.refreshLibrary(true, &config().dwLibraryFlags);
    }
    enableControl(kSearchButton, !preview && configLoaded);
    sizeDialog();
    return true;
}

void SearchDlg::bindControls()
{
    const SearchCfg& c = config();
    // Without a configuration only Search and Cancel are offered.
    for (int id : {kSearchClear, kSearchSave, kSearchSaveAs, kSearchOpen})
        showControl(id, false);
    if (!configLoaded) {
        if (control(kSearchStatusBar))
            showControl(kSearchStatusBar, false);
        if (control(kSearchGroupBox))
            showControl(kSearchGroupBox, false);
        return;
    }
    if (c.achTitle[0])
        setTitle(configText(c.achTitle, sizeof c.achTitle));
    if (c.achSearchCaption[0])
        setItemText(kSearchButton, configText(c.achSearchCaption, sizeof c.achSearchCaption));
    if (c.achCancelCaption[0])
        setItemText(kSearchCancel, configText(c.achCancelCaption, sizeof c.achCancelCaption));
    if (c.achSaveCaption[0])
        setItemText(kSearchSave, configText(c.achSaveCaption, sizeof c.achSaveCaption));
    if (c.achOpenCaption[0])
        setItemText(kSearchOpen, configText(c.achOpenCaption, sizeof c.achOpenCaption));
    if (c.achClearCaption[0])
        setItemText(kSearchClear, configText(c.achClearCaption, sizeof c.achClearCaption));
    const bool saved = search && !vyxdmobj_DocIdIsEmpty(&savedSearchDocId(*search));
    showControl(kSearchSave, (c.dwDisplayFlags & kDisplaySave) != 0);
    showControl(kSearchSaveAs, saved && (c.dwDisplayFlags & kDisplaySave));
    showControl(kSearchOpen, (c.dwDisplayFlags & kDisplayOpen) != 0);
    showControl(kSearchClear, (c.dwDisplayFlags & kDisplayClear) != 0);
    if (c.dwDisplayFlags & kDisplayResizable) {
        if (!control(kSearchStatusBar))
            addControl(plat::ControlTemplate(kSearchStatusBar, ControlKind::kStatic, ""));
        showControl(kSearchStatusBar, true);
    } else if (control(kSearchStatusBar)) {
        showControl(kSearchStatusBar, false);
    }
    if (c.dwFormFlags & kFormGroupBox) {
        if (!control(kSearchGroupBox))
            addControl(plat::ControlTemplate(kSearchGroupBox, ControlKind::kStatic, "", plat::style::kGroupBox));
        setItemText(kSearchGroupBox, configText(c.achGroupBoxCaption, sizeof c.achGroupBoxCaption));
        control(kSearchGroupBox)->setFont(formFont());
        showControl(kSearchGroupBox, true);
    } else if (control(kSearchGroupBox)) {
        showControl(kSearchGroupBox, false);
    }
    if (!control(kSearchScrollBar))
        addControl(plat::ControlTemplate(kSearchScrollBar, ControlKind::kSpin, "", plat::style::kScrollBar | plat::style::kHidden));
}

// ---- fields ----------------------------------------------------------------------------------------

FormField* SearchDlg::addField(PropertyEntry& def, int index)
{
    const int base = kSearchFirstFieldId + kSearchFieldIdStep * index;
    std::unique_ptr<FormField> f = FormField::create(*this, def, base, profile);
    if (!f)
        return nullptr;
    f->setLibraryType(libType());
    if (profile)
        f->bind(profile);
    for (int k = 0; k <= 3; ++k)
        if (plat::Control* c = control(base + k))
            c->setFont(formFont());
    if (!control(base + kSearchOperatorOffset))
        addControl(plat::ControlTemplate(base + kSearchOperatorOffset, ControlKind::kCombo, "", plat::style::kSorted));
    control(base + kSearchOperatorOffset)->setFont(formFont());
    fields_.push_back(std::move(f));
    fillOperatorBox(fieldCount() - 1);
    return fields_.back().get();
}

void SearchDlg::createFields()
{
    fields_.clear();
    for (int id = kSearchFirstFieldId; id < kSearchFirstFieldId + kSearchFieldIdStep * kSearchFieldCount; ++id)
        if (plat::Control* c = control(id))
            c->setVisible(false);
    firstVisibleRow_ = 1;
    lastVisibleRow_ = 0;
    rows_ = -1;
    neededHeight_ = 0;
    if (!configLoaded)
        return;
    // A field a value-list link controls becomes a drop-down list before its
    // controls are made.
    const std::vector<LinkObject> links = readLinks();
    for (int n = 0; n < kSearchFieldCount && config().aFields[n].achName[0]; ++n) {
        PropertyEntry& def = config().aFields[n];
        for (const LinkObject& link : links)
            if (def.lType != kFieldList && (equalsNoCase(def.achName, link.controlledAttribute.c_str()) ||
                                            equalsNoCase(def.achText, link.controlledAttribute.c_str())))
                def.lType = kFieldList;
    }
    for (int n = 0; n < kSearchFieldCount; ++n) {
        PropertyEntry& def = config().aFields[n];
        if (def.achName[0] == '\0')
            break;
        addField(def, n);
    }
}

void SearchDlg::fillOperatorBox(int index)
{
    plat::Control* box = operatorBox(index);
    if (!box)
        return;
    FormField& f = *fields_[static_cast<std::size_t>(index)];
    box->clearItems();
    box->addItem(operatorDisplay(kOperatorNone), kOperatorNone);
    const LONG subtype = fieldAt<LONG>(&f.definition(), kPropertyValue);
    for (int code : fieldOperatorCodes(f.kind(), subtype, libType()))
        box->addItem(operatorDisplay(code), static_cast<DWORD>(code));
    box->setSelection(box->findItemData(defaultOperator(f.definition())));
}

std::vector<LinkObject> SearchDlg::readLinks()
{
    std::vector<LinkObject> links;
    if (!lib || !configLoaded)
        return links;
    auto query = std::make_unique<CfgLink>();
    std::memset(static_cast<void*>(query.get()), 0, sizeof *query);
    query->hdr.objType = vyxDmObjTypeCfgLink;
    query->aNodes[0].objType = vyxDmObjTypeSearchCfg;
    copyText(query->aNodes[0].achName, sizeof query->aNodes[0].achName, config().hdr.achName);
    query->lNodeCount = 1;
    utlVyxList names{};
    vyxcache_clientReadCfgLinksList(&names, lib->session.hdr.achName, lib->session.achClientCacheServer,
                                    lib->session.achSOAPServerURL, reinterpret_cast<DmObj*>(query.get()),
                                    vyxDmObjTypeCvlLinkCfg, nullptr);
    links = readLinkObjects(lib, names);
    vyxdmobj_PartialObjectListFree(&names);
    return links;
}

void SearchDlg::applyValueListLinks()
{
    for (auto& f : fields_)
        if (f->kind() == kFieldList || f->kind() == kFieldCombo)
            f->dropLink();
    for (const LinkObject& link : readLinks())
        for (auto& f : fields_) {
            if (!equalsNoCase(f->attributeName(), link.controlledAttribute.c_str()) &&
                !equalsNoCase(f->definition().achText, link.controlledAttribute.c_str()))
                continue;
            if ((f->kind() == kFieldList || f->kind() == kFieldCombo) && !f->hasLink()) {
                f->setLink(link.record.get());
                if (f->linkControllingAttribute().empty())
                    f->fillOnce();
            }
        }
    for (auto& f : fields_)
        if ((f->kind() == kFieldList || f->kind() == kFieldCombo) && f->hasLink() &&
            f->linkControllingAttribute().empty())
            f->fillOnce();
}

void SearchDlg::fieldChanged(FormField& sender, int senderKind)
{
    for (auto& f : fields_)
        if (f.get() != &sender)
            f->onFieldChanged(sender, senderKind);
}

// ---- configurations --------------------------------------------------------------------------------

bool SearchDlg::loadConfiguration(const std::string& name)
{
    if (equalsNoCase(name.c_str(), configName_.c_str()) && configLoaded)
        return true;
    configLoaded = false;
    configName_ = name;
    bindControls();
    createFields();
    vyxdmobj_ObjectFree(config_);
    vyxdmobj_ObjectInitialize(config_, libType(), vyxDmObjTypeSearchCfg, nullptr);
    copyText(config_->hdr.achName, sizeof config_->hdr.achName, name.c_str());
    const HRESULT hr = lib ? vyxcache_clientReadObject(config_, lib->session.hdr.achName,
                                                       lib->session.achClientCacheServer,
                                                       lib->session.achSOAPServerURL, vyxDmObjTypeSearchCfg,
                                                       name.c_str())
                           : E_FAIL;
    if (hr == S_OK) {
        configLoaded = true;
        bindControls();
        createFields();
        buildTabs();
        pages_.refreshLibrary(true, &config().dwLibraryFlags);
        applyValueListLinks();
        sizeDialog();
        restoreValues();
    } else {
        buildTabs();
    }
    enableControl(kSearchButton, !preview && configLoaded);
    return configLoaded;
}

void SearchDlg::sizeDialog()
{
    int width = kMinimumOpenWidth;
    int height = kMinimumOpenHeight;
    if (configLoaded) {
        width = std::max<int>(width, config().lWidth);
        height = std::max<int>(height, config().lHeight);
    }
    plat::Rect r = rect();
    r.width = width;
    r.height = height;
    move(r);
    layoutAll();
    centerOn();
}

void SearchDlg::storeClientSize()
{
    const plat::Rect r = rect();
    config().lWidth = r.width;
    config().lHeight = r.height;
}

void SearchDlg::onSize(int width, int height)
{
    if (exists() && (config().dwDisplayFlags & kDisplayResizable) &&
        (width < kMinimumTrackWidth || height < kMinimumTrackHeight) && isVisible()) {
        plat::Rect r = rect();
        r.width = std::max(width, kMinimumTrackWidth);
        r.height = std::max(height, kMinimumTrackHeight);
        move(r);
        return;
    }
    layoutAll();
}

// ---- tabs and pages ----------------------------------------------------------------------------------

void SearchDlg::buildTabs()
{
    plat::Control* tabs = control(kSearchTabs);
    if (!tabs)
        return;
    tabs->clearItems();
    if (!fields_.empty())
        tabs->addItem(text(kTabFormText, "Search form"), 0);
    if (configLoaded && (config().dwFormFlags & kFormContentPage))
        tabs->addItem(text(kTabContentText, "Content"), 1);
    if (libType() == vyxLibTypeVelcorDoc || libType() == vyxLibTypeHoldfastMgr)
        tabs->addItem(text(kTabLibraryText, "Library criteria"), 2);
    tabs->setSelection(tabs->itemCount() > 0 ? 0 : -1);
    lastTab_ = -1;
    showCurrentPage();
}

void SearchDlg::showCurrentPage()
{
    plat::Control* tabs = control(kSearchTabs);
    const int selected = tabs ? tabs->selection() : -1;
    if (selected >= 0) {
        const std::string label = tabs->itemText(selected);
        if (label == text(kTabFormText, "Search form"))
            page_ = 0;
        else if (label == text(kTabContentText, "Content"))
            page_ = 1;
        else if (label == text(kTabLibraryText, "Library criteria"))
            page_ = 2;
    }
    lastTab_ = selected;
    for (int id : {kSearchGroupBox, kSearchScrollBar})
        if (control(id))
            showControl(id, false);
    for (auto& f : fields_) {
        f->show(false, false);
        showControl(f->baseId() + kSearchOperatorOffset, false);
    }
    pages_.showPage(1, false);
    pages_.showPage(2, false);
    if (page_ == 0) {
        if (configLoaded && (config().dwFormFlags & kFormGroupBox) && control(kSearchGroupBox))
            showControl(kSearchGroupBox, true);
    } else if (page_ == 1) {
        pages_.showPage(1, true);
    } else if (page_ == 2) {
        pages_.showPage(2, true);
        pages_.refreshLibrary(false, &config().dwLibraryFlags);
    }
    layoutAll();
}

// ---- layout -------------------------------------------------------------------------------------------

void SearchDlg::layoutAll()
{
    if (inLayout_)
        return;
    inLayout_ = true;
    const ControlRect page = layoutSearchFrame(*this, kSearchFrame, clientRect());
    if (page_ == 0)
        layoutForm(page);
    else if (page_ == 1)
        pages_.layoutContent(page);
    else
        pages_.layoutLibrary(page);
    inLayout_ = false;
}

void SearchDlg::layoutForm(const ControlRect& page)
{
    if (!configLoaded || fields_.empty())
        return;
    ControlRect form = page;
    if (plat::Control* box = control(kSearchGroupBox); box && (config().dwFormFlags & kFormGroupBox)) {
        box->setPlacement(page);
        form = {page.left + 4, page.top + kGroupBoxTop, page.right - 4, page.bottom - 4};
    }
    std::vector<SearchGridField> grid;
    for (auto& f : fields_)
        grid.push_back({std::max<int>(1, f->rows()), f->kind() == kFieldList || f->kind() == kFieldCombo,
                        isMultiValueWithButton(*f)});
    for (int pass = 0; pass < 2; ++pass) {
        plat::Control* bar = control(kSearchScrollBar);
        const ControlRect barRect{form.right - 4 - kScrollWidth, form.top + 8, form.right - 4, form.bottom - 4};
        const bool barShown = firstVisibleRow_ > 1 || form.height() < neededHeight_;
        ControlRect area = form;
        if (bar) {
            bar->setPlacement(barRect);
            bar->setVisible(barShown);
            if (barShown)
                area.right = barRect.left;
        }
        const SearchGrid placed = layoutSearchGrid(area, searchColumns(config().lColumns), grid, firstVisibleRow_);
        bool anyVisible = false;
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            FormField& f = *fields_[i];
            const SearchGridPlace& p = placed.places[i];
            ControlRect value = p.value;
            if (grid[i].button)
                value.right += 27;
            if (grid[i].combo)
                value.bottom -= 200;
            f.place(p.label, value);
            if (plat::Control* op = control(f.baseId() + kSearchOperatorOffset))
                op->setPlacement({p.op.left, p.op.top, p.op.right, p.op.top + 23});
            f.show(p.visible, p.visible);
            showControl(f.baseId() + kSearchOperatorOffset, p.visible);
            anyVisible = anyVisible || p.visible;
        }
        lastVisibleRow_ = placed.lastVisibleRow;
        neededHeight_ = std::max(neededHeight_, placed.neededHeight);
        if (rows_ < 0) {
            rows_ = placed.lastRow;
            continue;
        }
        if (bar) {
            if (!anyVisible) {
                bar->setVisible(false);
            } else {
                bar->setRange(0, std::max(0, rows_ - (lastVisibleRow_ - firstVisibleRow_ + 1)));
                bar->setValue(firstVisibleRow_ - 1);
            }
        }
        break;
    }
}

// ---- commands ----------------------------------------------------------------------------------------

void SearchDlg::onEvent(const plat::ControlEvent& e)
{
    if (e.kind == plat::ControlEvent::kSelectionChanged && e.controlId == kSearchConfigCombo) {
        if (plat::Control* combo = control(kSearchConfigCombo); combo && combo->selection() >= 0)
            loadConfiguration(combo->itemText(combo->selection()));
        return;
    }
    if (e.kind == plat::ControlEvent::kSelectionChanged && e.controlId == kSearchTabs) {
        if (e.item != lastTab_)
            showCurrentPage();
        return;
    }
    if (e.kind == plat::ControlEvent::kValueChanged && e.controlId == kSearchScrollBar) {
        firstVisibleRow_ = std::max(1, e.item + 1);
        layoutAll();
        return;
    }
    for (auto& f : fields_)
        if (f->ownsControl(e.controlId)) {
            f->onEvent(e);
            return;
        }
    if (e.kind == plat::ControlEvent::kClicked && pages_.onClicked(e.controlId))
        return;
    Dialog::onEvent(e);
}

void SearchDlg::onCommand(UINT id)
{
    const bool closesPreview = preview && (id == static_cast<UINT>(kSearchButton) || id == kSearchClear ||
                                           id == kSearchSave || id == kSearchSaveAs || id == kSearchOpen);
    if (closesPreview) {
        onCancel();
        return;
    }
    switch (id) {
    case kSearchButton: onOK(); return;
    case kSearchCancel: onCancel(); return;
    case kSearchClear: clearAll(); return;
    case kSearchSave: save(false); return;
    case kSearchSaveAs: save(true); return;
    case kSearchOpen: open(); return;
    default: Dialog::onCommand(id);
    }
}

void SearchDlg::onOK()
{
    if (preview) {
        onCancel();
        return;
    }
    if (collect(true))
        endDialog(plat::IDOK);
}

void SearchDlg::onCancel()
{
    storeClientSize();
    endDialog(plat::IDCANCEL);
}

bool SearchDlg::collect(bool forSearch)
{
    if (!search)
        return false;
    vyxdmobj_VyxQueryCriteriaListFree(&search->criteria);
    plat::Control* views = control(kSearchViewCombo);
    if (!views)
        return false;
    if (views->selection() < 0) {
        showMessage(handle(), plat::MB_ICONERROR, kCaptionError, kNoViewMessage);
        return false;
    }
    if (!configLoaded)
        return false;
    char* viewName = textAt(search, kVyxSearchViewName);
    const std::string resolved = resolveViewName(views->itemText(views->selection()), lib);
    if (!resolved.empty())
        copyText(viewName, 65, resolved.c_str());
    if (viewName[0] == '\0') {
        showMessage(handle(), plat::MB_ICONERROR, kCaptionError, kNoViewMessage);
        return false;
    }
    for (int i = 0; i < fieldCount(); ++i) {
        FormField& f = *fields_[static_cast<std::size_t>(i)];
        if (f.attributeName()[0] == '\0')
            continue;
        VyxCriteria c{};
        CRIT_SET(c, achPropertyName, f.attributeName());
        const plat::Control* box = operatorBox(i);
        const int selected = box ? box->selection() : -1;
        const int code = selected >= 0 ? static_cast<int>(box->itemData(selected)) : -1;
        if (code == kOperatorNone)
            continue;
        CRIT_SET(c, achSearchOp, operatorText(code));
        if (isMultiValueWithButton(f)) {
            const std::string all = f.getValue().substr(0, kMaxMultiValueText);
            if (all.empty())
                continue;
            for (const std::string& item : splitMultiValue(all)) {
                VyxCriteria one = c;
                CRIT_SET(one, achValue, item.substr(0, kMaxValueText));
                CRIT_SET(one, achLogical1, "and");
                vyxdmobj_VyxQueryCriteriaListAdd(&search->criteria, &one);
            }
            continue;
        }
        CRIT_SET(c, achValue, f.getValue().substr(0, kMaxValueText));
        if (c.achValue[0] == '\0')
            continue;
        CRIT_SET(c, achLogical1, "and");
        vyxdmobj_VyxQueryCriteriaListAdd(&search->criteria, &c);
    }
    clearLastLinks(search->criteria);
    pages_.collectContent(*search);
    if (search->criteria.dwNumInList == 0 && search->contents.dwNumInList == 0)
        return false;
    // The library criteria go into the record.
    const LONG type = libType();
    if (type == vyxLibTypeVelcorDoc || type == vyxLibTypeHoldfastMgr) {
        const LibraryListIds* l = pages_.listIds();
        store_->setAll(isChecked(l->all) != 0);
        search->dwLibCriteriaFlags = (search->dwLibCriteriaFlags & kLibCriteriaUseQueryString) |
                                     (store_->all() ? kLibCriteriaAll : 0);
        int copied = 0;
        if (type == vyxLibTypeVelcorDoc) {
            FolderId* shelf = recordCabinets(*search);
            std::memset(static_cast<void*>(shelf), 0, sizeof(FolderId) * kLibCriteriaCabinets);
            for (; copied < kLibCriteriaCabinets; ++copied) {
                const FolderId& f = store_->cabinets()[copied];
                if (f.achRepositoryId[0] == '\0' && f.achLocalId[0] == '\0')
                    break;
                shelf[copied] = f;
            }
        } else {
            store_->setCaseInsensitive(isChecked(l->caseInsensitive) != 0);
            if (store_->caseInsensitive())
                search->dwLibCriteriaFlags |= kLibCriteriaCaseInsensitive;
            for (int i = 0; i < kLibCriteriaItemTypes; ++i)
                setRecordItemType(*search, i, "");
            for (; copied < kLibCriteriaItemTypes; ++copied) {
                const std::string name = store_->itemType(copied);
                if (name.empty())
                    break;
                setRecordItemType(*search, copied, name);
            }
        }
        if (copied == 0) {
            search->dwLibCriteriaFlags |= kLibCriteriaAll;
            store_->setAll(true);
            setChecked(l->all, 1);
            pages_.applyAllEntriesRule();
        }
    }
    if (forSearch) {
        const DWORD memory = (config().dwDisplayFlags >> 4) & 0xF;
        if (memory == 1)
            rememberValues();
        else if (memory == 2 &&
                 showMessage(handle(), plat::MB_ICONQUESTION | plat::MB_YESNO, kCaptionQuestion, kRememberQuestion) ==
                     plat::IDYES)
            rememberValues();
    }
    return true;
}

void SearchDlg::clearAll()
{
    for (int i = 0; i < fieldCount(); ++i) {
        fields_[static_cast<std::size_t>(i)]->setValue("");
        if (plat::Control* box = operatorBox(i))
            box->setSelection(box->findItemData(kOperatorNone));
    }
    pages_.clearContent();
    pages_.clearLibraryList();
}

// ---- remembered values ---------------------------------------------------------------------------------

std::string SearchDlg::iniPath() const
{
    char path[261] = {};
    vyxutil_fileGetIniFilePath(path, kSearchDataIni, 0);
    return path;
}

void SearchDlg::rememberValues()
{
    if (!configLoaded)
        return;
    const std::string ini = iniPath();
    const char* section = config().hdr.achName;
    auto put = [&](const std::string& key, const std::string& value) {
        vyxutil_filePutIniFileSetting(value.c_str(), section, key.c_str(), ini.c_str());
    };
    for (int i = 0; i < fieldCount(); ++i) {
        FormField& f = *fields_[static_cast<std::size_t>(i)];
        if (f.attributeName()[0] == '\0')
            continue;
        const plat::Control* box = operatorBox(i);
        const int selected = box ? box->selection() : -1;
        const int code = selected >= 0 ? static_cast<int>(box->itemData(selected)) : 0;
        put(std::string("Value_") + f.attributeName(), code != 0 ? f.getValue().substr(0, kMaxMultiValueText) : "");
        put(std::string("SearchOp_") + f.attributeName(), std::to_string(code));
    }
    if (const plat::Control* views = control(kSearchViewCombo); views && views->selection() >= 0)
        put("View", views->itemText(views->selection()));
    const DWORD flags = config().dwLibraryFlags;
    if (libType() == vyxLibTypeVelcorDoc && (flags & kLibraryListMayChange)) {
        put("Cabinet_All", isChecked(kSearchDialogPageIds.cabinets.all) ? "1" : "0");
        for (int n = 0; n < kLibCriteriaCabinets; ++n) {
            const FolderId& f = config().library.aFolders[n];
            if (f.achRepositoryId[0] == '\0')
                break;
            put("Cabinet_DisplayName_" + std::to_string(n), cabinetDisplayName(f));
            put("Cabinet_Id_" + std::to_string(n), f.achRepositoryId);
        }
    }
    if (libType() == vyxLibTypeHoldfastMgr) {
        if (flags & kLibraryListMayChange) {
            put("ItemType_All", isChecked(kSearchDialogPageIds.itemTypes.all) ? "1" : "0");
            for (int n = 0; n < kLibCriteriaItemTypes; ++n) {
                const std::string name = store_->itemType(n);
                if (name.empty())
                    break;
                put("ItemType_Name_" + std::to_string(n), name);
            }
        }
        if (flags & kLibraryCaseMayChange)
            put("CaseInsensitive", isChecked(kSearchDialogPageIds.itemTypes.caseInsensitive) ? "1" : "0");
    }
}

void SearchDlg::restoreValues()
{
    if (!configLoaded)
        return;
    char path[261] = {};
    if (vyxutil_fileGetIniFilePath(path, kSearchDataIni, 1) != S_OK)
        return;
    const char* section = config().hdr.achName;
    auto get = [&](const std::string& key, std::string& out, DWORD size) {
        std::vector<char> buffer(size + 1, '\0');
        if (vyxutil_fileGetIniFileSetting(buffer.data(), size + 1, section, key.c_str(), path) != S_OK)
            return false;
        out = buffer.data();
        return !out.empty();
    };
    bool restored = false;
    for (int i = 0; i < fieldCount(); ++i) {
        FormField& f = *fields_[static_cast<std::size_t>(i)];
        if (f.attributeName()[0] == '\0')
            continue;
        std::string value, op;
        if (!get(std::string("Value_") + f.attributeName(), value, kMaxMultiValueText))
            continue;
        f.setValue(value.c_str());
        if (!get(std::string("SearchOp_") + f.attributeName(), op, 16))
            continue;
        const DWORD code = static_cast<DWORD>(std::atoi(op.c_str())) & 0xF;
        PropertyEntry& def = f.definition();
        def.dwFlags = (def.dwFlags & ~(0xFu << 2)) | (code << 2);
        if (plat::Control* box = operatorBox(i))
            box->setSelection(box->findItemData(code));
        restored = true;
    }
    if (!restored)
        return;
    std::string text;
    if (get("View", text, 64))
        if (plat::Control* views = control(kSearchViewCombo)) {
            for (int k = 0; k < views->itemCount(); ++k)
                if (views->itemText(k) == text) {
                    views->setSelection(k);
                    break;
                }
        }
    const DWORD flags = config().dwLibraryFlags;
    if (libType() == vyxLibTypeVelcorDoc && (flags & kLibraryListMayChange)) {
        if (get("Cabinet_All", text, 16))
            store_->setAll((std::atoi(text.c_str()) & 1) != 0);
        std::memset(static_cast<void*>(config().library.aFolders), 0, sizeof config().library.aFolders);
        for (int n = 0; n < kLibCriteriaCabinets; ++n) {
            std::string name, id;
            if (!get("Cabinet_DisplayName_" + std::to_string(n), name, 64) ||
                !get("Cabinet_Id_" + std::to_string(n), id, 64))
                break;
            FolderId& f = config().library.aFolders[n];
            f.lLibType = vyxLibTypeVelcorDoc;
            f.dwFlags = kFolderIdRepository;
            f.dwKind = 1;   // a cabinet
            copyText(f.achRepositoryId, sizeof f.achRepositoryId, id.c_str());
            copyText(f.achName, sizeof f.achName, name.c_str());
        }
        pages_.refreshLibrary(true, &config().dwLibraryFlags);
    }
    if (libType() == vyxLibTypeHoldfastMgr) {
        if (flags & kLibraryListMayChange) {
            if (get("ItemType_All", text, 16))
                store_->setAll((std::atoi(text.c_str()) & 1) != 0);
            for (int n = 0; n < kLibCriteriaItemTypes; ++n)
                store_->setItemType(n, "");
            for (int n = 0; n < kLibCriteriaItemTypes; ++n) {
                std::string name;
                if (!get("ItemType_Name_" + std::to_string(n), name, 64))
                    break;
                store_->setItemType(n, name);
            }
        }
        if ((flags & kLibraryCaseMayChange) && get("CaseInsensitive", text, 16))
            store_->setCaseInsensitive((std::atoi(text.c_str()) & 1) != 0);
        pages_.refreshLibrary(true, &config().dwLibraryFlags);
    }
}

// ---- saved searches ------------------------------------------------------------------------------------

void SearchDlg::save(bool asNew)
{
    if (!collect(false))
        return;
    if (!asNew) {
        runSearchAction(search, 2, handle(), lib, nullptr);
        return;
    }
    const DocId setAside = savedSearchDocId(*search);
    std::memset(static_cast<void*>(&savedSearchDocId(*search)), 0, sizeof(DocId));
    DocId returned{};
    const bool ran = runSearchAction(search, 2, handle(), lib, &returned);
    if (!ran) {
        savedSearchDocId(*search) = setAside;
        return;
    }
    if (!vyxdmobj_DocIdIsEmpty(&returned))
        savedSearchDocId(*search) = returned;
    else if (vyxdmobj_DocIdIsEmpty(&savedSearchDocId(*search)))
        savedSearchDocId(*search) = setAside;
}

void SearchDlg::open()
{
    clearAll();
    if (!search || !openSavedSearch(search, handle()))
        return;
    fillFromSearch();
    if (!isEnded()) {
        bindControls();
        layoutAll();
    }
}

void SearchDlg::fillFromSearch()
{
    if (!search)
        return;
    const std::vector<VyxCriteria> rows = criteriaOf(search->criteria);
    for (const VyxCriteria& c : rows) {
        if (c.achLogical1[0] == '\0' || equalsNoCase(c.achLogical1, "and"))
            continue;
        // The form joins its criteria by "and" only: the loaded search may run as it is.
        const UINT answer = vyxdmmsg_dialogsDisplayMsg(handle(), vyxutil_utilGetLanguageDllHandle("QanMsgs"),
                                                       plat::MB_ICONQUESTION | plat::MB_YESNO, kOrQuestionCaption,
                                                       kOrQuestionMessage, "", "");
        if (static_cast<int>(answer) == plat::IDYES) {
            endDialog(plat::IDOK);
            return;
        }
        break;
    }
    int code = kOperatorNone;
    for (const VyxCriteria& c : rows) {
        code = operatorCode(c.achSearchOp, code);
        int index = -1;
        for (int i = 0; i < fieldCount() && index < 0; ++i)
            if (equalsNoCase(fields_[static_cast<std::size_t>(i)]->attributeName(), c.achPropertyName))
                index = i;
        if (index < 0) {
            if (fieldCount() >= kSearchFieldCount)
                continue;
            const int slot = fieldCount();
            PropertyEntry& def = config().aFields[slot];
            std::memset(static_cast<void*>(&def), 0, sizeof def);
            def.lType = kFieldText;
            copyText(def.achName, sizeof def.achName, c.achPropertyName);
            copyText(def.achText, sizeof def.achText, c.achPropertyName);
            def.dwFlags = static_cast<DWORD>(code) << 2;
            def.lNumber2 = 1;
            if (!addField(def, slot))
                continue;
            index = fieldCount() - 1;
        }
        FormField& f = *fields_[static_cast<std::size_t>(index)];
        const std::string current = trimmed(f.getValue());
        if (isMultiValueWithButton(f) && !current.empty())
            f.setValue((f.getValue() + ", " + c.achValue).c_str());
        else
            f.setValue(c.achValue);
        if (plat::Control* box = operatorBox(index))
            box->setSelection(box->findItemData(static_cast<DWORD>(code)));
    }
    pages_.fillContent(*search);
    const LONG type = libType();
    if (type == vyxLibTypeVelcorDoc) {
        store_->setAll((search->dwLibCriteriaFlags & kLibCriteriaAll) != 0);
        std::memset(static_cast<void*>(config().library.aFolders), 0, sizeof config().library.aFolders);
        for (int i = 0; i < kLibCriteriaCabinets; ++i) {
            const FolderId& f = recordCabinets(*search)[i];
            if (f.achRepositoryId[0] == '\0' && f.achLocalId[0] == '\0')
                break;
            config().library.aFolders[i] = f;
        }
    } else if (type == vyxLibTypeHoldfastMgr) {
        store_->setAll((search->dwLibCriteriaFlags & kLibCriteriaAll) != 0);
        store_->setCaseInsensitive((search->dwLibCriteriaFlags & kLibCriteriaCaseInsensitive) != 0);
        for (int i = 0; i < kLibCriteriaItemTypes; ++i)
            store_->setItemType(i, "");
        for (int i = 0; i < kLibCriteriaItemTypes; ++i) {
            const std::string name = recordItemType(*search, i);
            if (name.empty())
                break;
            store_->setItemType(i, name);
        }
    }
    const std::string display = viewDisplayName(textAt(search, kVyxSearchViewName), lib);
    if (plat::Control* views = control(kSearchViewCombo); views && !display.empty())
        views->setSelection(views->findItemText(display));
    pages_.refreshLibrary(true, &config().dwLibraryFlags);
    buildTabs();
}

} // namespace cldlg

using namespace cldlg;

LONG vyxclientdlg_cmdSearchProcess(VyxSearch* search, DmCmd* cmd, ClientLib* lib, plat::HWND parent)
{
    try {
        if (!parent)
            parent = plat::activeWindow();
        SearchDlg dlg(parent);
        readClientDisplaySettings(dlg.settings, lib);
        dlg.search = search;
        dlg.cmd = cmd;
        dlg.lib = lib;
        dlg.commandId = kSearchCommand;
        DmObj* profile = nullptr;
        vyxdmobj_ObjectAllocInitialize(&profile, lib ? lib->session.hdr.libType : 0, vyxDmObjTypeDocProfile, nullptr);
        if (profile && lib) {
            vyxcache_clientCreateBlankDocProfile(profile, 0, lib);
            vyxdmobj_DocProfileSetReadOnlyFlag(profile, 0);
        }
        dlg.profile = profile;
        const int result = dlg.doModal(parent);
        vyxdmobj_ObjectAllocFree(&profile);
        return result == plat::IDOK ? S_OK : E_FAIL;
    } catch (...) {
        return E_FAIL;
    }
}

LONG vyxclientdlg_cmdSearchPreview(DmObj* searchCfg, ClientLib* lib, plat::HWND parent)
{
    if (!searchCfg)
        return E_FAIL;
    try {
        if (!parent)
            parent = plat::activeWindow();
        SearchDlg dlg(parent);
        std::memcpy(static_cast<void*>(dlg.configObject()), searchCfg, sizeof(SearchCfg));
        dlg.lib = lib;
        dlg.commandId = kSearchPreviewCommand;
        dlg.configLoaded = true;
        dlg.preview = true;
        dlg.doModal(parent);
        std::memcpy(static_cast<void*>(searchCfg), dlg.configObject(), sizeof(SearchCfg));
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}
