// integration/groupware/client/qankesto/kestowindow.cpp — the stand-in's
// database window and document windows, and the menu add-ins on their menus.

#include "integration/groupware/client/qankesto/kestowindow.h"

#include "integration/groupware/kestox/kestoctrl.h"

#include "integration/groupware/client/kesto.h"
#include "integration/groupware/client/nkesto.h"
#include "integration/groupware/ordinals.h"

#include "platform/menu.h"
#include "platform/profile.h"
#include "platform/slot.h"
#include "platform/winuser.h"

#include <cstring>
#include <ctime>
#include <filesystem>

namespace kestowin {
namespace {

using kesto::Ref;
using kesto::Variant;

// A document window of the stand-in is open for editing: bit 4 of the
// context with the editing state 3, as the add-in's attach entry asks.
constexpr std::uint32_t kListWindow = 1, kDocumentWindowKind = 4, kDocumentsAtHand = 0x08, kInEdit = 0x10;
constexpr std::uint16_t kEditingState = 3;
constexpr std::size_t kStateOffset = 880;
constexpr std::size_t kCommandRecordSize = 64, kPrepareRecordSize = 882, kAddRecordSize = 70;

template <class... V>
std::vector<Variant> vars(V&&... v)
{
    std::vector<Variant> out;
    (out.push_back(std::forward<V>(v)), ...);
    return out;
}

// The stand-in's own libraries, reached by name as the add-ins reach them.
template <class F>
F clientFunction(const char* module, const char* name)
{
    return plat::moduleFunction<F>(plat::loadModule(module), name);
}

void setWorkspaceDatabase(const std::string& server, const std::string& path)
{
    if (auto f = clientFunction<void (*)(const char*, const char*)>("kestoclient", "kesto_workspaceSetDatabase"))
        f(server.c_str(), path.c_str());
}

void setWorkspaceDocument(std::uint32_t id, const char* field)
{
    if (auto f = clientFunction<void (*)(uint32_t, int32_t, const char*)>("kestoclient", "kesto_workspaceSetDocument"))
        f(id, 0, field);
}

std::string dateText(double seconds)
{
    if (seconds <= 0)
        return {};
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &tm);
    return text;
}

// "Ann Lee" of "CN=Ann Lee/O=Acme".
std::string commonPart(const std::string& name)
{
    std::string first = name.substr(0, name.find('/'));
    return first.rfind("CN=", 0) == 0 ? first.substr(3) : first;
}

Ref database(const kesto::ConnectionPtr& c, const std::string& path)
{
    return kesto::callObject(c->session, "getDatabase", vars(Variant::ofText(""), Variant::ofText(path), Variant::ofBool(true)));
}

const plat::DialogTemplate& mailTemplate()
{
    static const plat::DialogTemplate t{
        0, "Kesto", {{kDocumentList, plat::ControlKind::kListView, "", plat::style::kOwnerData | plat::style::kMultiSelect}}};
    return t;
}

const plat::DialogTemplate& documentTemplate()
{
    static const plat::DialogTemplate t{0, "Document",
                                        {{kDocumentList, plat::ControlKind::kListView}, {101, plat::ControlKind::kEdit, "",
                                                                                          plat::style::kMultiline | plat::style::kReadOnly}}};
    return t;
}

// A new memo: who it goes to, its subject and its text.
constexpr int kMemoTo = 201, kMemoSubject = 202, kMemoBody = 203;
const plat::DialogTemplate& memoTemplate()
{
    static const plat::DialogTemplate t{0,
                                        "New Memo",
                                        {{210, plat::ControlKind::kStatic, "To:"},
                                         {kMemoTo, plat::ControlKind::kEdit},
                                         {211, plat::ControlKind::kStatic, "Subject:"},
                                         {kMemoSubject, plat::ControlKind::kEdit},
                                         {212, plat::ControlKind::kStatic, "Text:"},
                                         {kMemoBody, plat::ControlKind::kEdit, "", plat::style::kMultiline},
                                         {plat::IDOK, plat::ControlKind::kButton, "OK", plat::style::kDefaultButton},
                                         {plat::IDCANCEL, plat::ControlKind::kButton, "Cancel"}}};
    return t;
}

class MemoDialog : public plat::Dialog {
public:
    MemoDialog() : Dialog(memoTemplate()) {}
    std::string sendTo, subject, body;

protected:
    void onOK() override
    {
        sendTo = itemText(kMemoTo);
        subject = itemText(kMemoSubject);
        body = itemText(kMemoBody);
        endDialog(plat::IDOK);
    }
};

}  // namespace

std::vector<std::string> addInNames(const std::string& iniPath)
{
    std::error_code ec;
    if (!std::filesystem::exists(iniPath, ec))
        plat::profileWriteString("Kesto", "AddInMenus", (plat::moduleFolder() + "/QanKAddIn.dll").c_str(), iniPath.c_str());
    char value[2048] = {};
    plat::profileGetString("Kesto", "AddInMenus", "", value, sizeof value, iniPath.c_str());
    std::vector<std::string> names;
    std::string all = value;
    std::size_t at = 0;
    while (at <= all.size()) {
        const std::size_t end = std::min(all.find(',', at), all.size());
        std::string name = all.substr(at, end - at);
        const std::size_t first = name.find_first_not_of(' ');
        if (first != std::string::npos)
            names.push_back(name.substr(first, name.find_last_not_of(' ') - first + 1));
        at = end + 1;
    }
    return names;
}

std::vector<AddIn> loadAddIns(const std::vector<std::string>& names, std::uint16_t firstCommand)
{
    std::vector<AddIn> out;
    std::uint16_t next = firstCommand;
    for (const std::string& name : names) {
        AddIn a;
        // A Windows path names the module here by its file name beside the program.
        std::string file = name;
        const std::size_t slash = file.find_last_of('\\');
        if (slash != std::string::npos)
            file = file.substr(slash + 1);
        a.module = plat::loadModule(file.c_str());
        if (!a.module)
            continue;
        a.proc = plat::moduleFunction<std::uint16_t (*)(std::uint16_t, void*)>(a.module, "DTMenuProc");
        if (!a.proc)
            a.proc = reinterpret_cast<std::uint16_t (*)(std::uint16_t, void*)>(groupware::moduleOrdinal(a.module, 1));
        if (!a.proc)
            continue;
        a.firstCommand = next;
        for (std::uint16_t n = 0; n < 64; ++n) {
            std::uint8_t record[kAddRecordSize] = {};
            std::memcpy(record, &a.firstCommand, 2);
            std::memcpy(record + 2, &n, 2);
            const std::uint16_t answer = a.proc(0, record);
            std::uint16_t id = 0;
            std::memcpy(&id, record + 4, 2);
            const std::string text(reinterpret_cast<char*>(record + 6), ::strnlen(reinterpret_cast<char*>(record + 6), 64));
            if (answer == 2 && text.empty() && n == 0)
                break;   // nothing to add
            a.items.push_back({id, text});
            if (answer != 1)
                break;
        }
        next = static_cast<std::uint16_t>(next + 100);
        out.push_back(std::move(a));
    }
    return out;
}

plat::Menu windowMenu(const std::vector<AddIn>& addIns, bool documentWindow)
{
    plat::Menu bar;
    plat::Menu& file = bar.appendPopup("&File");
    if (!documentWindow) {
        file.append(kCommandNewMemo, "&New Memo...");
        file.append(kCommandOpen, "&Open");
        file.append(kCommandRefresh, "&Refresh");
    }
    else
        file.append(kCommandSave, "&Save");
    file.append(kCommandClose, "&Close");
    plat::Menu& actions = bar.appendPopup("&Actions");
    for (const AddIn& a : addIns)
        for (const AddIn::Item& item : a.items)
            if (!item.name.empty())
                actions.append(a.firstCommand + item.id, item.name);
    return bar;
}

void prepareAddInMenus(std::vector<AddIn>& addIns, plat::Menu& menu, std::uint32_t context, std::uint16_t state)
{
    auto slot = plat::Slot<plat::Menu>::adopt(&menu);
    for (AddIn& a : addIns) {
        std::uint8_t record[kPrepareRecordSize] = {};
        const std::uint32_t id = slot.id();
        std::memcpy(record, &id, 4);
        std::memcpy(record + 4, &context, 4);
        std::memcpy(record + kStateOffset, &state, 2);
        a.proc(1, record);
    }
    slot.release();
}

bool runAddInCommand(std::vector<AddIn>& addIns, UINT command, plat::WindowHandle parent, std::uint32_t context,
                     const std::vector<std::uint32_t>& ids)
{
    for (AddIn& a : addIns) {
        if (command < a.firstCommand || command >= a.firstCommand + 100u)
            continue;
        auto create = clientFunction<uint32_t (*)(const uint32_t*, uint32_t)>("nKESTO", "nkesto_idTableCreate");
        auto release = clientFunction<void (*)(uint32_t)>("nKESTO", "nkesto_idTableFree");
        const std::uint32_t table = create ? create(ids.data(), static_cast<uint32_t>(ids.size())) : 0;
        std::uint8_t record[kCommandRecordSize] = {};
        const std::uint16_t item = static_cast<std::uint16_t>(command - a.firstCommand);
        const std::uint32_t selected = ids.empty() ? 0 : 1;
        std::memcpy(record, &parent.id, 4);
        std::memcpy(record + 4, &item, 2);
        std::memcpy(record + 6, &context, 4);
        std::memcpy(record + 18, &selected, 4);
        std::memcpy(record + 60, &table, 4);
        a.proc(2, record);
        if (release && table)
            release(table);
        return true;
    }
    return false;
}

// ---- The database window --------------------------------------------------------------

MailWindow::MailWindow(kesto::ConnectionPtr connection, std::string databasePath, std::vector<AddIn>* addIns)
    : Window(mailTemplate()), connection_(std::move(connection)), path_(std::move(databasePath)), addIns_(addIns)
{
    setClassName("KestoMailWindow");
    setTitle("Kesto - " + path_);
}

MailWindow::~MailWindow()
{
    documents_.clear();
    destroy();
}

void MailWindow::onCreate()
{
    setMenu(windowMenu(*addIns_, false));
    plat::Control* list = control(kDocumentList);
    list->addColumn("Subject", 260);
    list->addColumn("From", 180);
    list->addColumn("Date", 130);
    list->setVirtualRowSource([this](int row, int column, plat::VirtualCell& cell) {
        if (row < 0 || row >= rowCount())
            return;
        const Row& r = rows_[static_cast<std::size_t>(row)];
        cell.text = column == 0 ? r.subject : column == 1 ? r.from : r.date;
    });
    plat::Rect r = rect();
    r.width = 640;
    r.height = 420;
    move(r);
    setWorkspaceDatabase(connection_->server, path_);
    refresh();
}

void MailWindow::refresh()
{
    rows_.clear();
    Ref db = database(connection_, path_);
    Ref all = kesto::callObject(db, "getAllDocuments");
    const long count = static_cast<long>(kesto::callNumber(all, "getCount"));
    for (long i = 1; i <= count; ++i) {
        Ref doc = kesto::callObject(all, "getNthDocument", vars(Variant::ofI4(i)));
        if (!doc)
            continue;
        Row row;
        row.noteId = static_cast<std::uint32_t>(std::stoul(kesto::callText(doc, "getNoteID"), nullptr, 16));
        row.subject = kesto::callText(doc, "getItemValueString", vars(Variant::ofText("Subject")));
        row.from = commonPart(kesto::callText(doc, "getItemValueString", vars(Variant::ofText("From"))));
        Ref dates = kesto::callObject(doc, "getItemValue", vars(Variant::ofText("PostedDate")));
        const auto values = kesto::elementsOf(dates);
        if (!values.empty()) {
            Variant v = kesto::call(connection_->bridge, "objectToVariant", vars(kesto::objectVariant(values[0])));
            if (v.vt == VT_DATE)
                row.date = dateText(v.date);
        }
        rows_.push_back(std::move(row));
    }
    if (plat::Control* list = control(kDocumentList)) {
        list->setVirtualItemCount(rowCount());
        list->redrawVirtualRows();
    }
}

std::vector<std::uint32_t> MailWindow::selectedIds() const
{
    std::vector<std::uint32_t> ids;
    if (const plat::Control* list = control(kDocumentList))
        for (int row : list->selectedItems())
            if (row >= 0 && row < rowCount())
                ids.push_back(rows_[static_cast<std::size_t>(row)].noteId);
    return ids;
}

DocumentWindow* MailWindow::openDocument(int row)
{
    if (row < 0 || row >= rowCount())
        return nullptr;
    auto w = std::make_unique<DocumentWindow>(connection_, path_, rows_[static_cast<std::size_t>(row)].noteId, addIns_);
    w->create(handle());
    w->show();
    documents_.push_back(std::move(w));
    return documents_.back().get();
}

std::uint32_t MailWindow::writeMemo(const std::string& sendTo, const std::string& subject, const std::string& body)
{
    Ref doc = kesto::callObject(database(connection_, path_), "createDocument");
    if (!doc)
        return 0;
    const auto text = [&](const char* item, const std::string& value) {
        kesto::call(doc, "replaceItemValue", vars(Variant::ofText(item), Variant::ofText(value)));
    };
    text("Form", "Memo");
    text("Subject", subject);
    text("SendTo", sendTo);
    text("From", kesto::callText(connection_->session, "getUserName"));
    Variant now;
    now.vt = VT_DATE;
    now.date = static_cast<double>(std::time(nullptr));
    kesto::call(doc, "replaceItemValue", vars(Variant::ofText("PostedDate"), std::move(now)));
    Ref rich = kesto::callObject(doc, "createRichTextItem", vars(Variant::ofText("Body")));
    if (rich && !body.empty())
        kesto::call(rich, "appendText", vars(Variant::ofText(body)));
    kesto::call(doc, "save");
    const std::string id = kesto::callText(doc, "getNoteID");
    return id.empty() ? 0 : static_cast<std::uint32_t>(std::stoul(id, nullptr, 16));
}

void MailWindow::onEvent(const plat::ControlEvent& e)
{
    if (e.controlId == kDocumentList && e.kind == plat::ControlEvent::kDoubleClicked)
        openDocument(e.item);
    Window::onEvent(e);
}

void MailWindow::onInitMenuPopup(plat::Menu& menu)
{
    prepareAddInMenus(*addIns_, menu, kListWindow | (selectedIds().empty() ? 0 : kDocumentsAtHand));
}

void MailWindow::onCommand(UINT id)
{
    if (id == kCommandOpen) {
        for (std::uint32_t noteId : selectedIds())
            for (int row = 0; row < rowCount(); ++row)
                if (rows_[static_cast<std::size_t>(row)].noteId == noteId)
                    openDocument(row);
        return;
    }
    if (id == kCommandRefresh)
        return refresh();
    if (id == kCommandNewMemo) {
        MemoDialog memo;
        if (memo.doModal(handle()) == plat::IDOK && writeMemo(memo.sendTo, memo.subject, memo.body) != 0)
            refresh();
        return;
    }
    if (id == kCommandClose)
        return onClose();
    setWorkspaceDocument(0, nullptr);
    if (runAddInCommand(*addIns_, id, handle(), kListWindow | kDocumentsAtHand, selectedIds()))
        refresh();
}

void MailWindow::onClose()
{
    documents_.clear();
    Window::onClose();
}

// ---- Document windows --------------------------------------------------------------------

DocumentWindow::DocumentWindow(kesto::ConnectionPtr connection, std::string databasePath, std::uint32_t noteId,
                               std::vector<AddIn>* addIns)
    : Window(documentTemplate()), connection_(std::move(connection)), path_(std::move(databasePath)), noteId_(noteId),
      addIns_(addIns)
{
    setClassName("KestoDocumentWindow");
}

DocumentWindow::~DocumentWindow()
{
    if (auto drop = clientFunction<void (*)(uint32_t)>("kestoclient", "kesto_workspaceDropDocument"))
        drop(noteId_);
}

void DocumentWindow::onCreate()
{
    setMenu(windowMenu(*addIns_, true));
    if (auto edit = clientFunction<void (*)(uint32_t)>("kestoclient", "kesto_workspaceEditDocument"))
        edit(noteId_);
    plat::Control* list = control(kDocumentList);
    list->addColumn("Item", 160);
    list->addColumn("Value", 380);
    showDocument();
    plat::Rect r = rect();
    r.width = 580;
    r.height = 440;
    move(r);
}

// The note's items, its body with the attachments named, and the suite's
// control when its form places one.
void DocumentWindow::showDocument()
{
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", noteId_);
    Ref doc = kesto::callObject(database(connection_, path_), "getDocumentByID", vars(Variant::ofText(hex)));
    plat::Control* list = control(kDocumentList);
    list->clearItems();
    std::string body;
    if (doc) {
        setTitle(kesto::callText(doc, "getItemValueString", vars(Variant::ofText("Subject"))));
        for (const Ref& item : kesto::elementsOf(kesto::callObject(doc, "getItems"))) {
            const std::string name = kesto::callText(item, "getName");
            const std::string value = kesto::callText(item, "getValueString");
            if (static_cast<int>(kesto::callNumber(item, "getType")) == 1) {
                body += value;
                for (const Ref& f : kesto::elementsOf(kesto::callObject(item, "getEmbeddedObjects")))
                    body += "\n[" + kesto::callText(f, "getSource") + "]";
                continue;
            }
            const int row = list->addItem(name);
            list->setItemText(row, 1, value);
        }
    }
    setItemText(101, body);
    // A form places the suite's control by naming its ProgID; the control's
    // properties travel with the document.
    if (!control_ && doc &&
        kesto::sameText(kesto::callText(doc, "getItemValueString", vars(Variant::ofText("$Control"))),
                        kestox::kControlProgId)) {
        control_ = std::make_unique<kestox::KestoControl>();
        control_->load(kesto::callText(doc, "getItemValueString", vars(Variant::ofText("$ControlProperties"))));
        control_->create(*this, {12, 400, 180, 428});
    }
}

void DocumentWindow::onInitMenuPopup(plat::Menu& menu)
{
    prepareAddInMenus(*addIns_, menu, kDocumentWindowKind | kDocumentsAtHand | kInEdit, kEditingState);
}

void DocumentWindow::onCommand(UINT id)
{
    if (id == kCommandClose)
        return onClose();
    if (id == kCommandSave) {
        if (auto save = clientFunction<int32_t (*)(uint32_t)>("kestoclient", "kesto_workspaceSaveDocument"); save && save(noteId_))
            showDocument();
        return;
    }
    // The open document is the workspace's current one while its command runs.
    if (control_ && id == static_cast<UINT>(kestox::kButtonId)) {
        setWorkspaceDocument(noteId_, control_->properties().itemApplied.c_str());
        control_->click();
        setWorkspaceDocument(0, nullptr);
        return;
    }
    setWorkspaceDocument(noteId_, "Body");
    runAddInCommand(*addIns_, id, handle(), kDocumentWindowKind | kDocumentsAtHand | kInEdit, {noteId_});
    setWorkspaceDocument(0, nullptr);
}

}  // namespace kestowin
