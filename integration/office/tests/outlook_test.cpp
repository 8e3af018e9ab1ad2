// integration/office/tests/outlook_test.cpp — the mail client's response object
// and window handlers on a scripted mail host and client.

#include "integration/office/tests/officeprocess.h"
#include "integration/office/framework/comface.h"
#include "integration/office/mailhost/mailstore.h"
#include "integration/office/mailhost/mailwindows.h"
#include "tests/support/screen_check.h"
#include "tests/support/starter_object.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolBar>
#include <QTreeWidget>
#include "integration/office/outlook/attachname.h"
#include "integration/office/outlook/maildialogs.h"
#include "integration/office/outlook/outlook.h"
#include "integration/office/tests/fakehost.h"

#include "core/objects/keyed/dataobj.h"
#include "core/objects/session/docid.h"
#include "core/util/memory.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/vyxlist.h"
#include "platform/com.h"
#include "platform/headless.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "platform/winuser.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace outlook;
using fake::FakeBars;
using fake::FakeClient;
using fake::FakeControl;
using office::HostError;

// Reads in binary, so that the bytes compared are those on disk. A file that cannot be opened
// gives an empty string and no failure, so a test that must tell a missing file from an empty one
// asks fs::exists as well.
std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// ---- the scripted mail host ----------------------------------------------------------------

struct FakeAttachment final : mail::Attachment {
    std::string display, file, content;
    std::string displayName() override { return display; }
    std::string fileName() override { return file; }
    void saveAsFile(const std::string& path) override { std::ofstream(path, std::ios::binary) << content; }
};

// The list owns its attachments through pointers, so a reference handed out by item() or add()
// stays good while later adds make the vector grow.
struct FakeAttachments final : mail::Attachments {
    std::vector<std::unique_ptr<FakeAttachment>> list;
    std::vector<std::string> addedContent;   // of each file attached, read at the add
    int count() override { return static_cast<int>(list.size()); }
    // Counts from 1, as Office collections do: with two attachments 1 and 2 are valid, while 0 and
    // 3 throw the host's bad-index error.
    mail::Attachment& item(int i) override
    {
        if (i < 1 || i > count())
            throw HostError{plat::DISP_E_BADINDEX, "no such attachment"};
        return *list[i - 1];
    }
    // Takes the name and the bytes of the source at once, as a mail program does, so the caller
    // may delete its file as soon as this returns. The tests of attached library documents depend
    // on that: they look for the files gone and compare the content afterwards.
    mail::Attachment& add(const std::string& source) override
    {
        auto a = std::make_unique<FakeAttachment>();
        a->file = a->display = fs::path(source).filename().string();
        a->content = readAll(source);
        addedContent.push_back(a->content);
        list.push_back(std::move(a));
        return *list.back();
    }
    // Sets up an attachment the mail came with. It leaves addedContent alone, so that list holds
    // just what the code under test attached through add().
    void put(const std::string& name, const std::string& content)
    {
        auto a = std::make_unique<FakeAttachment>();
        a->display = a->file = name;
        a->content = content;
        list.push_back(std::move(a));
    }
};

struct FakeSelection;

// A mail item that is part script and part record. A test sets the class, the properties and
// failSaveAs, and reads savedAs, closes and deleted afterwards. The sink and the selection are
// plain pointers that the item does not own; the selection is kept so that remove() can take the
// item out of it.
struct FakeItem final : mail::Item {
    int cls = mail::kClassMail;
    std::map<std::string, std::string> props;
    FakeAttachments files;
    bool failSaveAs = false;
    std::vector<std::pair<std::string, int>> savedAs;
    std::vector<int> closes;
    bool deleted = false;
    mail::ItemEvents* sink = nullptr;
    FakeSelection* in = nullptr;

    int itemClass() override { return cls; }
    // A property the item lacks is an error and not an empty text, so a handler that asks a
    // contact for a mail's property meets the host's unknown-name failure.
    std::string property(const std::string& name) override
    {
        const auto it = props.find(name);
        if (it == props.end())
            throw HostError{plat::DISP_E_UNKNOWNNAME, name};
        return it->second;
    }
    mail::Attachments& attachments() override { return files; }
    // The scripted failure comes before the file is opened, so a failed save leaves neither a file
    // nor an entry in savedAs. The text written is "item " and the subject, which the tests look
    // for in the added document. Looking the subject up with [] gives an item without one an empty
    // subject.
    void saveAs(const std::string& path, int type) override
    {
        if (failSaveAs)
            throw HostError{plat::E_FAIL, "cannot write"};
        std::ofstream(path) << "item " << props["Subject"];
        savedAs.emplace_back(path, type);
    }
    // Closing from code raises the item's close event too, so a handler that closes the item while
    // it answers a close is entered a second time and must not ask or save again. The mode is
    // noted before the event, and the handler's cancel has no effect here.
    void close(int mode) override
    {
        closes.push_back(mode);
        bool cancel = false;
        if (sink)
            sink->itemClose(cancel);
    }
    void remove() override;
    void advise(mail::ItemEvents* s) override { sink = s; }
    // The user closes the window's item; whether the close went through.
    bool userCloses()
    {
        // A close by the user raises the event without adding to closes, so that list shows just
        // the closes the handler asked for. An item with no sink closes freely.
        bool cancel = false;
        if (sink)
            sink->itemClose(cancel);
        return !cancel;
    }
    bool userSends()
    {
        // Raises the send event alone: the item is neither closed nor sent anywhere, and a test
        // that needs the close after a send calls userCloses() itself.
        bool cancel = false;
        if (sink)
            sink->itemSend(cancel);
        return !cancel;
    }
};

// Holds pointers to items the test owns, in the order chosen. The list can shrink while a handler
// walks it, because an item that is removed leaves it at once.
struct FakeSelection final : mail::Selection {
    std::vector<FakeItem*> items;
    int count() override { return static_cast<int>(items.size()); }
    mail::Item& item(int i) override
    {
        if (i < 1 || i > count())
            throw HostError{plat::DISP_E_BADINDEX, "no such item"};
        return *items[i - 1];
    }
};

// Defined here because it needs the full FakeSelection. The items behind the removed one move down
// by one place at once, as in a real folder: with First, Second and Third selected, removing First
// makes Second number 1.
void FakeItem::remove()
{
    deleted = true;
    if (in)
        std::erase(in->items, this);
}

// The destructor raises the close, so a window that leaves a test's scope gives its handler back.
// This needs a sink that is still alive: the fixture drops the response object in TearDown, after
// the test's own windows have gone.
struct FakeExplorer final : mail::Explorer {
    FakeSelection chosen;
    FakeBars bars;
    mail::WindowEvents* sink = nullptr;
    ~FakeExplorer() override { close(); }   // a window that goes raises its Close
    mail::Selection& selection() override { return chosen; }
    office::CommandBars* commandBars() override { return &bars; }
    void advise(mail::WindowEvents* s) override { sink = s; }
    // Replaces the whole selection and gives each item its way back to it. Code that fills
    // chosen.items directly must set the item's pointer too, or a removed item would stay in the
    // list.
    void select(std::initializer_list<FakeItem*> items)
    {
        chosen.items = items;
        for (FakeItem* i : items)
            i->in = &chosen;
    }
    void close()
    {
        if (sink)
            sink->windowClose();
    }
};

// An inspector window with the cases in which it gets no handler: no current item, a message
// edited in Word, or no command bars, which is told by a null pointer.
struct FakeInspector final : mail::Inspector {
    mail::Item* current = nullptr;
    std::string title = "Weekly report - Message";
    bool wordMail = false, noBars = false;
    FakeBars bars;
    mail::WindowEvents* sink = nullptr;
    ~FakeInspector() override { close(); }
    mail::Item* currentItem() override { return current; }
    std::string caption() override { return title; }
    bool isWordMail() override { return wordMail; }
    office::CommandBars* commandBars() override { return noBars ? nullptr : &bars; }
    void advise(mail::WindowEvents* s) override { sink = s; }
    void close()
    {
        if (sink)
            sink->windowClose();
    }
};

struct FakeMailApp final : mail::Application {
    std::string name_ = "Microsoft Outlook", version_ = "11.0";
    FakeExplorer* active = nullptr;
    FakeInspector* activeInspector_ = nullptr;
    mail::ApplicationEvents* sink = nullptr;
    std::string name() override { return name_; }
    std::string version() override { return version_; }
    mail::Explorer* activeExplorer() override { return active; }
    mail::Inspector* activeInspector() override { return activeInspector_; }
    void advise(mail::ApplicationEvents* s) override { sink = s; }
};

// ---- the client, as the mail handler sees it --------------------------------------------------

struct Added {
    // The content is read when the document is added, because the save deletes its folder once it
    // is done. A test that read the file later would find nothing there.
    std::string file, name, library, content;
    uint32_t opFlags = 0;
    bool profile = false;
};
struct Linked {
    std::string parent, child;
    int32_t relation = 0;
};

// The client's interface is a table of plain functions that carry no object, so the replaced ones
// find their client through this pointer. One MailClient may therefore live at a time, and its
// destructor clears the pointer.
struct MailClient;
MailClient* mailClient = nullptr;

// Lays the mail handler's needs over the general scripted client. The table is copied from the
// base, and two of its entries are replaced: the start of the desktop, and the operations, of
// which adds, links and copies of several documents are answered here and the rest is passed on to
// the base.
struct MailClient {
    FakeClient base;
    office::ClientApi api;
    std::vector<Added> added;
    std::vector<Linked> links;
    std::vector<uint32_t> cpdocOps;
    int failAddAt = -1;   // the add of this number fails
    bool startFails = false;
    // Answers of the copy operations: status, files to write and return.
    std::vector<std::pair<int32_t, std::vector<std::string>>> copies;
    std::vector<uint32_t> copyFlags;
    fs::path folder;

    // The base's table is taken first and then changed, so every entry that is not named here
    // still leads to the base client.
    MailClient() : api(base.api())
    {
        mailClient = this;
        api.operationProcess = process;
        api.desktopStart = start;
        base.cfg->dwType = 7;
    }
    static int32_t start(VyxHandle owner)
    {
        return mailClient->startFails ? 0 : mailClient->base.api().desktopStart(owner);
    }
    ~MailClient() { mailClient = nullptr; }

    // Copies the id out before reading it, since it may lie at any address inside a raw buffer.
    // The length is bounded by the field's size, so a name that fills the field without a closing
    // zero is read no further than its end.
    static std::string display3(const uint8_t* id)
    {
        DocId d;
        std::memcpy(&d, id, sizeof d);
        return std::string(d.achDisplay3, strnlen(d.achDisplay3, sizeof d.achDisplay3));
    }

    static int32_t process(VyxAppIntOperation* op)
    {
        // The cases answered here return 0 and tell a failure or a cancel through the operation's
        // status. A caller that looked at the return value alone would take a failed add for a
        // good one.
        MailClient& c = *mailClient;
        const auto entry = [&](uint32_t i) {
            return static_cast<VyxAppIntDoc*>(
                vyxutil_utlVyxListItem(reinterpret_cast<const utlVyxList*>(&op->docList), i, sizeof(VyxAppIntDoc)));
        };
        switch (op->opCmd) {
        case vyxAppIntOpCmdAddDocument: {
            VyxAppIntDoc* d = entry(0);
            // The number counts the adds that went through, from 0. A failed add is not recorded,
            // so the count stands still and a repeated try fails again. With failAddAt 0 nothing
            // can be added at all, with 1 the first document goes in, and -1 matches no count.
            if (static_cast<int>(c.added.size()) == c.failAddAt) {
                op->opStatus = vyxAppIntOpStatusFailed;
                return 0;
            }
            Added a;
            a.file = std::string(d->achFileSpec);
            a.name = fs::path(a.file).filename().string();
            a.library = d->achLibrary;
            a.content = readAll(a.file);
            a.opFlags = op->u.doc.opFlags;
            a.profile = d->pProfile != 0;
            DocId id{};
            // Each document gets an id that tells its place: the number is taken before the record
            // is appended, so the first add becomes "doc1" and the second "doc2". The link tests
            // name parents and children by these texts.
            id.lLibType = 3;
            std::snprintf(id.achDisplay3, sizeof id.achDisplay3, "doc%zu", c.added.size() + 1);
            std::memcpy(d->docId, &id, sizeof id);
            c.added.push_back(a);
            return 0;
        }
        case vyxAppIntOpCmdCpDoc: {
            // Every compound-document operation is noted in order, and only operation 1 is read as
            // a link. The bytes at 3180 hold the parent's id, those at 3820 the child's and those
            // at 4460 the relation, so these offsets must follow the structure the handler fills.
            c.cpdocOps.push_back(op->u.cpdoc.cpdocOp);
            if (op->u.cpdoc.cpdocOp == 1) {
                Linked l;
                l.parent = display3(op->u.cpdoc.cpDoc + 3180);
                l.child = display3(op->u.cpdoc.cpDoc + 3820);
                std::memcpy(&l.relation, op->u.cpdoc.cpDoc + 4460, sizeof l.relation);
                c.links.push_back(l);
            }
            return 0;
        }
        case vyxAppIntOpCmdCopy:
        case vyxAppIntOpCmdCopy2:
            // Requests for more than one document come from attaching library documents and take
            // the next scripted answer. A request for a single document falls through to the base
            // client, which has its own list of answers for opening.
            if (op->u.doc.maxDocs > 1) {
                // The flags are noted before the answer is looked up, so cancelled and refused
                // requests count too. When the script has run out the answer is a cancel, which
                // ends a handler that asks again after a refusal.
                c.copyFlags.push_back(op->u.doc.opFlags);
                if (c.copies.empty()) {
                    op->opStatus = vyxAppIntOpStatusCancel;
                    return 0;
                }
                // The answer is copied before it is erased, since a reference to the front entry
                // would dangle. Each request uses up one answer: a refused file type followed by a
                // success serves two requests in that order.
                auto [status, files] = c.copies.front();
                c.copies.erase(c.copies.begin());
                op->opStatus = status;
                // The files are really written, because the handler attaches them from disk and
                // deletes them afterwards. "a.txt" becomes a file in the test's folder that holds
                // "library copy of a.txt", and its full path goes into the operation's document
                // list.
                for (const std::string& f : files) {
                    const fs::path p = c.folder / f;
                    std::ofstream(p) << "library copy of " << f;
                    VyxAppIntDoc doc{};
                    std::snprintf(doc.achFileSpec, sizeof doc.achFileSpec, "%s", p.c_str());
                    vyxapint_appIntDocListAddDoc(&op->docList, &doc);
                }
                return 0;
            }
            // The command is changed for the length of the base's call and put back afterwards, so
            // the caller finds its operation as it sent it.
            if (op->opCmd == vyxAppIntOpCmdCopy2) {
                // The scripted client answers both copies alike.
                op->opCmd = vyxAppIntOpCmdCopy;
                const int32_t r = c.base.api().operationProcess(op);
                op->opCmd = vyxAppIntOpCmdCopy2;
                return r;
            }
            break;
        default: break;
        }
        return c.base.api().operationProcess(op);
    }

    AppIntegrationCfg& cfg() { return *base.cfg; }
    // Writes one document type straight into the configuration's bytes: the rule word at the start
    // of the entry, and the name template at its own offset, cut to 260 characters and a closing
    // zero. Leaving the template out writes an empty one, which clears what an earlier call had
    // set.
    void docType(int index, uint32_t rule, const std::string& nameTemplate = {})
    {
        char* at = reinterpret_cast<char*>(base.cfg.get()) + kCfgDocTypes + kCfgDocTypeSize * index;
        std::memcpy(at, &rule, sizeof rule);
        std::snprintf(at + kCfgDocTypeTemplate, 261, "%s", nameTemplate.c_str());
    }
    void attachWord(uint32_t word) { std::memcpy(reinterpret_cast<char*>(base.cfg.get()) + kCfgAttachmentWord, &word, 4); }
    void optionWord(uint8_t word) { reinterpret_cast<uint8_t*>(base.cfg.get())[kCfgOptionWord] = word; }
    // Puts a menu into one of the configuration's link slots. The first text names the menu whose
    // commands are used, and the second is the caption of the bar that shows them. The tests use
    // appliesTo 0 for a bar in explorers and inspectors alike, 2 for explorers and 8 for mail
    // inspectors.
    void defineMenu(int slot, int roleValue, int appliesTo, const std::string& menuName, const std::string& label)
    {
        AppLinkEntry& l = base.cfg->area.many.links[slot];
        l.lValue1 = roleValue;
        l.lValue3 = appliesTo;
        std::snprintf(l.achText1, sizeof l.achText1, "%s", menuName.c_str());
        std::snprintf(l.achText2, sizeof l.achText2, "%s", label.c_str());
    }
};

// The fields of a rule word.
uint32_t rule(int type, int format, int naming, int del, int attach, int saveOnSend = 0, int sendCheck = 0,
              bool noAttachCommand = false)
{
    // Each number is shifted to its place without a mask, so a value too large for its field would
    // spill into the next one. The type and the format have four bits each, naming and attachments
    // three, the others two. For example, rule(1, 4, 1, 2, 2) is 1 + 64 + 256 + 4096 + 16384 =
    // 20801, or 0x5141.
    return static_cast<uint32_t>(type) | format << 4 | naming << 8 | del << 11 | attach << 13 |
           (noAttachCommand ? 1u << 16 : 0u) | saveOnSend << 19 | sendCheck << 21;
}

// The common ground of the handler tests: a screen without a display, the scripted client and mail
// host, and the response object under test. The response uses the client's table and the host, so
// it is declared after both and goes before them.
struct MailOnFakeHost : ::testing::Test {
    plat::HeadlessUi ui;
    MailClient client;
    FakeMailApp app;
    std::unique_ptr<MailResponse> response;
    fs::path folder;

    void SetUp() override
    {
        // The process number and the test's name make the folder its own, so tests that run side
        // by side do not meet in it.
        folder = fs::temp_directory_path() / ("qan-mail-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
        client.folder = folder;
        // Every test starts with one bar, "Library Tools", that applies to all windows and holds a
        // save and an open command. Tests that need other bars use the slots from 1 on.
        client.defineMenu(0, 4, 0, "MailTools", "Library Tools");
        client.base.addMenuItem("MailTools", office::kEntryCommand, "Save to Library", 4, {}, 1);
        client.base.addMenuItem("MailTools", office::kEntryCommand, "Open from Library", 13, {}, 2);
        client.docType(0, rule(1, 4, 0, 0, 2));   // mail items: message, time stamp, item only
        // Contacts are saved under format code 5, a vCard, and naming mode 2 fills the template
        // from the item's properties: FirstName "Ann" and LastName "Lee" give "Ann Lee".
        client.docType(1, rule(2, 5, 2, 0, 2), "%FirstName% %LastName%");
        response = std::make_unique<MailResponse>(client.api);
        // Yes is the answer until a test gives another, so the login question of the first window
        // is accepted and handlers come into being.
        answer(plat::IDYES);
    }
    // The response goes first, while the client and the host it uses still stand. An error in
    // removing the folder is ignored, so that clean-up does not turn a good test into a failed
    // one.
    void TearDown() override
    {
        response.reset();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    // Behaviour 0 connects the response to the host, and 4 disconnects it. A failed ASSERT leaves
    // just this helper, so the calling test would still run on. Calling connect() again starts a
    // new connection with a fresh login attempt.
    void connect() { ASSERT_EQ(response->doBehavior(&app, 0), S_OK); }
    // Questions get the button given when they have it; notes get OK.
    void answer(int button)
    {
        // The button is captured by value, since the answer is used long after this call has
        // returned. The low four bits of a box's type tell its set of buttons, the rest its icon
        // and defaults. A button the box does not have becomes its agreeing one: with IDOK a
        // yes-or-no question gets Yes, and with IDNO an OK-or-Cancel box gets OK.
        ui.answerMessageBox([button](const plat::SeenMessageBox& box) {
            const UINT buttons = box.type & 0xF;
            if (buttons == plat::MB_YESNO)
                return button == plat::IDYES || button == plat::IDNO ? button : plat::IDYES;
            if (buttons == plat::MB_OKCANCEL)
                return button == plat::IDCANCEL ? plat::IDCANCEL : plat::IDOK;
            return plat::IDOK;
        });
    }
    // Looks a command up by the captions people see. A missing bar gives null, so a test can check
    // that a window has no such command without a crash.
    static FakeControl* button(FakeBars& bars, const std::string& bar, const std::string& caption)
    {
        fake::FakeBar* b = bars.find(bar);
        return b ? static_cast<FakeControl*>(b->items.find(caption)) : nullptr;
    }
    std::vector<std::string> boxTexts() const
    {
        std::vector<std::string> out;
        for (const auto& b : ui.messageBoxes())
            out.push_back(b.text);
        return out;
    }
    static FakeItem mailItem(const std::string& subject)
    {
        FakeItem i;
        i.props = {{"Subject", subject}, {"SenderName", "Ann Lee"}};
        return i;
    }
};

// ---- tables ----------------------------------------------------------------------------------

TEST(MailTables, RuleWordFieldsAndSaveFormats)
{
    // The fields get values that show a mix-up between neighbours, such as naming 2 beside delete
    // 1 and attachments 4.
    const RuleWord r{rule(6, 4, 2, 1, 4, 2, 1, true)};
    EXPECT_EQ(r.itemTypeCode(), 6);
    EXPECT_EQ(r.saveFormatCode(), 4);
    EXPECT_EQ(r.namingMode(), 2);
    EXPECT_EQ(r.deleteRule(), 1);
    EXPECT_EQ(r.attachmentRule(), 4);
    EXPECT_TRUE(r.noAttachmentsCommand());
    EXPECT_EQ(r.saveOnSendRule(), 2);
    EXPECT_EQ(r.sendCheckRule(), 1);
    EXPECT_EQ(RuleWord{0xFFFFFFFFu}.sendCheckRule(), 3) << "bits above 22 are not read";
    // Codes 1 to 6 each name one format. Code 0 and the codes above 6 give -1, which means that
    // the rule fixes no format.
    const struct {
        int code, format;
        const char* extension;
    } formats[] = {{0, -1, ""},          {1, 0, ".txt"}, {2, 1, ".rtf"}, {3, 2, ".oft"}, {4, 3, ".msg"},
                   {5, 6, ".vcf"},       {6, 7, ".vcs"}, {7, -1, ""},    {15, -1, ""}};
    for (const auto& f : formats) {
        EXPECT_EQ(saveFormatOfCode(f.code), f.format) << f.code;
        if (f.format >= 0) {
            EXPECT_STREQ(extensionOfFormat(f.format), f.extension) << f.code;
        }
    }
    // The formats go from 3 to 6 without a 4 or 5 in the table, and a number in that gap has no
    // extension.
    EXPECT_STREQ(extensionOfFormat(5), "");
    // The stamp is month, day, year, hour, minute and second without leading zeros. The first
    // number of seconds is 9 December 2005, 14:13:09 in UTC; the second is 5 December, 14:03:09,
    // where minute and second appear as plain 3 and 9.
    EXPECT_EQ(timeStampName(1134137589), "12_9_2005_14_13_9");
    EXPECT_EQ(timeStampName(1133791389), "12_5_2005_14_3_9");
}

TEST(MailTables, AttachmentRuleGivesOptionPreselectionAndLock)
{
    // Here e is the attachment rule and n the number of attachments. Rule 0 without attachments
    // has nothing to save and stops. The other rules fall back to option 0, the item alone, when
    // there are none. With two attachments, rule 1 is the one that leaves the choice open; the
    // other rules lock it.
    const struct {
        int e, n;
        bool go;
        int option;
        bool all, fixed;
    } cases[] = {
        {0, 0, false, 0, false, false}, {0, 2, true, 3, true, true},   {1, 0, true, 0, false, true},
        {1, 2, true, 1, false, false},  {2, 0, true, 0, false, true},  {2, 2, true, 0, false, true},
        {3, 0, true, 0, false, true},   {3, 2, true, 2, true, true},   {4, 0, true, 0, false, true},
        {4, 2, true, 1, true, true},    {5, 2, true, 0, false, true},  {7, 2, true, 0, false, true},
    };
    for (const auto& c : cases) {
        // The option starts at -1, which no case expects, so a preset that was not filled in shows
        // up.
        OptionPreset p{-1, false, false};
        ASSERT_EQ(presetOfAttachmentRule(c.e, c.n, &p), c.go) << c.e << "/" << c.n;
        if (!c.go)
            continue;
        EXPECT_EQ(p.option, c.option) << c.e << "/" << c.n;
        EXPECT_EQ(p.allSelected, c.all) << c.e << "/" << c.n;
        EXPECT_EQ(p.fixed, c.fixed) << c.e << "/" << c.n;
    }
}

TEST(MailTables, AttachmentNamesStayInsideTheirFolderAndApart)
{
    // The part after the last separator of either kind counts, then control characters and colons
    // go, and so do dots at the start and dots and spaces at the end. "dir/" has nothing left
    // after its separator and becomes "attachment". The literal with \x1f is split because the b
    // after it would be read as part of the number.
    const struct {
        const char* in;
        const char* out;
    } names[] = {{"report.pdf", "report.pdf"},   {"../../x", "x"},           {"..\\..\\boot.ini", "boot.ini"},
                 {"/etc/passwd", "passwd"},      {"..", "attachment"},       {"", "attachment"},
                 {"a\x01\x1f" "b.txt", "ab.txt"}, {"...hidden", "hidden"},   {"dir/", "attachment"},
                 {"C:evil.txt", "Cevil.txt"},     {"trailing. . ", "trailing"}};
    for (const auto& n : names)
        EXPECT_EQ(cleanAttachmentName(n.in), n.out) << n.in;
    const std::string longName = std::string(300, 'a') + ".txt";
    EXPECT_LE(cleanAttachmentName(longName).size(), 200u);
    // The text is 150 two-byte characters, 300 bytes in all, so it must be cut. An odd length
    // would mean that the cut went through the middle of a character.
    std::string utf8;
    for (int i = 0; i < 150; ++i)
        utf8 += "\xC3\xA9";
    const std::string cut = cleanAttachmentName(utf8);
    EXPECT_EQ(cut.size() % 2, 0u) << "cut on a character boundary";
    // The set remembers each name handed out. Names are compared without regard to case, so
    // "X.TXT" meets "x.txt" and becomes number 2, and the third has to take 3. The number goes
    // before the extension, or at the end when there is none.
    std::set<std::string> taken;
    EXPECT_EQ(numberedName("x.txt", taken), "x.txt");
    EXPECT_EQ(numberedName("X.TXT", taken), "X (2).TXT");
    EXPECT_EQ(numberedName("x.txt", taken), "x (3).txt");
    EXPECT_EQ(numberedName("noext", taken), "noext");
    EXPECT_EQ(numberedName("noext", taken), "noext (2)");
}

// ---- the response object -------------------------------------------------------------------

TEST_F(MailOnFakeHost, ConnectGivesOpenWindowsHandlersExplorerFirst)
{
    // Both windows are open before the connect, so the response must find them itself rather than
    // be told of them by events. Slot 0 then belongs to the explorer and slot 1 to the inspector.
    FakeExplorer explorer;
    FakeItem item = mailItem("Weekly report");
    FakeInspector inspector;
    inspector.current = &item;
    app.active = &explorer;
    app.activeInspector_ = &inspector;
    connect();
    ASSERT_EQ(response->handlerCount(), 2);
    EXPECT_EQ(response->handler(0)->container(), kContainerExplorer);
    EXPECT_EQ(response->handler(1)->container(), kContainerInspector);
    EXPECT_EQ(boxTexts().size(), 1u) << "one login question for both";
    EXPECT_NE(button(explorer.bars, "Library Tools", "Save to Library"), nullptr);
    EXPECT_NE(button(inspector.bars, "Library Tools", "Save to Library"), nullptr);
    // Disconnecting gives back both handlers while their windows are still open, and takes the
    // response's sink off the host, so no later event reaches it.
    EXPECT_EQ(response->doBehavior(&app, 4), S_OK);
    EXPECT_EQ(response->handlerCount(), 0);
    EXPECT_EQ(app.sink, nullptr);
}

TEST_F(MailOnFakeHost, TheLoginIsTriedOncePerConnection)
{
    // The desktop does not run and does not start: no question, no handler,
    // and no second try until the next connect.
    client.base.running = vyxAppIntOpStatusNotRunning;
    client.startFails = true;
    FakeExplorer one, two;
    connect();
    client.base.running = vyxAppIntOpStatusNotRunning;
    response->newExplorer(one);
    EXPECT_EQ(response->handlerCount(), 0);
    EXPECT_TRUE(ui.messageBoxes().empty());
    client.base.running = vyxAppIntOpStatusSuccess;
    response->newExplorer(two);
    EXPECT_EQ(response->handlerCount(), 0) << "no second attempt";
    EXPECT_EQ(response->loginAttempts(), 1);
    // No to the question: the same.
    connect();
    answer(plat::IDNO);
    response->newExplorer(one);
    response->newExplorer(two);
    EXPECT_EQ(response->handlerCount(), 0);
    // The one box is the question for the first window. The failed start before it showed none,
    // and the second window is not asked again after the No.
    EXPECT_EQ(ui.messageBoxes().size(), 1u);
    // A running desktop that logs in after the wait.
    connect();
    answer(plat::IDYES);
    // The first look at the login waits for nothing and is told of a time-out. The second waits 45
    // with its other argument set to 1, and after that the window gets its handler.
    client.base.login = vyxAppIntOpStatusTimeOut;
    client.base.waits.clear();
    response->newExplorer(one);
    EXPECT_EQ(response->handlerCount(), 1);
    EXPECT_EQ(client.base.waits, (std::vector<std::pair<int, int>>{{0, 0}, {45, 1}}));
}

TEST_F(MailOnFakeHost, TheFiftyFirstWindowWorksWithoutMenusUntilOneCloses)
{
    connect();
    // The windows live on the heap, so their addresses stay the same while the vector grows; the
    // response has been given references to them.
    std::vector<std::unique_ptr<FakeExplorer>> windows;
    for (int i = 0; i < kHandlerSlots + 1; ++i) {
        windows.push_back(std::make_unique<FakeExplorer>());
        response->newExplorer(*windows.back());
    }
    EXPECT_EQ(response->handlerCount(), kHandlerSlots);
    EXPECT_EQ(boxTexts().back(), response->text(13310));
    EXPECT_EQ(windows.back()->bars.bars.size(), 0u);
    // Closing window 7 empties slot 7 and leaves the others where they are, so the count drops by
    // one and handler numbers do not shift. The next new window fills that hole.
    windows[7]->close();
    EXPECT_EQ(response->handlerCount(), kHandlerSlots - 1);
    FakeExplorer late;
    response->newExplorer(late);
    ASSERT_NE(response->handler(7), nullptr) << "the freed slot is used again";
    EXPECT_NE(button(late.bars, "Library Tools", "Save to Library"), nullptr);
}

TEST_F(MailOnFakeHost, InspectorsOfOtherKindsOrEditorsGetNoHandler)
{
    connect();
    // Four windows that must stay without a handler: an item of a kind that is not handled, no
    // item at all, a message edited in Word, and a window without command bars. The same mail
    // serves the last two, so its sink shows whether each failed start was undone.
    FakeItem report = mailItem("Undeliverable");
    report.cls = 46;   // a report
    FakeInspector a;
    a.current = &report;
    response->newInspector(a);
    FakeInspector empty;
    response->newInspector(empty);
    FakeItem mail = mailItem("Hello");
    FakeInspector word;
    word.current = &mail;
    word.wordMail = true;
    response->newInspector(word);
    FakeInspector bare;
    bare.current = &mail;
    bare.noBars = true;
    response->newInspector(bare);
    EXPECT_EQ(response->handlerCount(), 0);
    EXPECT_EQ(report.sink, nullptr);
    EXPECT_EQ(mail.sink, nullptr) << "the item's sink goes when Init fails";
    EXPECT_TRUE(a.bars.bars.empty());
    EXPECT_EQ(boxTexts().size(), 1u) << "only the login question; failures show nothing";
    // Bad arguments are refused before anything is touched.
    std::shared_ptr<Handler> h = std::make_shared<Handler>(*response, client.api);
    std::shared_ptr<Handler> slot;
    // The slots go from 0 to 49, so 50 is the first number out of range. The missing slot pointer
    // and the unknown container 4 are refused the same way. When the library fails, the arguments
    // are in order and the result is E_FAIL instead.
    EXPECT_EQ(h->init(&a, 50, &slot, kContainerInspector), E_INVALIDARG);
    EXPECT_EQ(h->init(&a, 0, nullptr, kContainerInspector), E_INVALIDARG);
    EXPECT_EQ(h->init(&a, 0, &slot, 4), E_INVALIDARG);
    client.base.libraryFails = true;
    EXPECT_EQ(h->init(&a, 0, &slot, kContainerInspector), E_FAIL);
}

// ---- bars ------------------------------------------------------------------------------------

TEST_F(MailOnFakeHost, BarsFollowAppliesToAndTheAddOnsRules)
{
    // Two more bars beside the common one: the first is to appear in mail inspectors alone, the
    // second in explorers alone. A contact's inspector must get neither, which shows that the kind
    // of item counts as well as the kind of window.
    client.defineMenu(1, 3, 8, "MailOnly", "Mail Bar");
    client.base.addMenuItem("MailOnly", office::kEntryCommand, "Mail Command", 32, {}, 1);
    client.defineMenu(2, 3, 2, "ExplorerOnly", "Explorer Bar");
    client.base.addMenuItem("ExplorerOnly", office::kEntryCommand, "Explorer Command", 33, {}, 1);
    connect();
    FakeExplorer explorer;
    response->newExplorer(explorer);
    FakeItem mail = mailItem("Hello"), contact;
    contact.cls = mail::kClassContact;
    FakeInspector onMail, onContact;
    onMail.current = &mail;
    onContact.current = &contact;
    response->newInspector(onMail);
    response->newInspector(onContact);
    const std::string addOns = response->text(13151);
    EXPECT_EQ(explorer.bars.find("Mail Bar"), nullptr);
    EXPECT_NE(explorer.bars.find("Explorer Bar"), nullptr);
    EXPECT_NE(onMail.bars.find("Mail Bar"), nullptr);
    EXPECT_EQ(onMail.bars.find("Explorer Bar"), nullptr);
    EXPECT_EQ(onContact.bars.find("Mail Bar"), nullptr);
    // The explorer's add-ons menu holds the save-attachments command only;
    // an inspector gets attach too.
    EXPECT_EQ(explorer.bars.find(addOns)->items.captions(), std::vector<std::string>{response->text(13340)});
    EXPECT_EQ(onMail.bars.find(addOns)->items.captions(),
              (std::vector<std::string>{response->text(13340), response->text(13341)}));
    // Two inspectors built from the same definitions carry different tags.
    const std::string tagA = button(onMail.bars, "Library Tools", "Save to Library")->tag();
    const std::string tagB = button(onContact.bars, "Library Tools", "Save to Library")->tag();
    EXPECT_NE(tagA, tagB);
    EXPECT_LE(tagA.size(), 19u);
}

// The configuration a new library starts with gives the mail client's
// windows their bars: the library toolbar in explorers and inspectors alike,
// the attachment commands beside it, and the kinds of item saved by their
// own rules.
TEST_F(MailOnFakeHost, TheStarterLibrarysConfigurationGivesEveryWindowItsBars)
{
    // The fixture's configuration is wiped and set up anew before the starter library's object is
    // read into it, so no bar or rule that the fixture defined can make the test pass.
    std::memset(static_cast<void*>(client.base.cfg.get()), 0, sizeof *client.base.cfg);
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(client.base.cfg.get()), vyxLibTypeHoldfastMgr,
                              vyxDmObjTypeAppIntegrationCfg, nullptr);
    ASSERT_TRUE(qantest::readStarterObject(reinterpret_cast<DmObj*>(client.base.cfg.get()), "33_Mail"));
    MenuCfg& tools = client.base.menu("mailtools");
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&tools), vyxLibTypeHoldfastMgr, vyxDmObjTypeMenuCfg, nullptr);
    ASSERT_TRUE(qantest::readStarterObject(reinterpret_cast<DmObj*>(&tools), "20_mailtools"));
    connect();
    FakeExplorer explorer;
    response->newExplorer(explorer);
    FakeItem mail = mailItem("Valve order"), contact, appointment;
    contact.cls = mail::kClassContact;
    appointment.cls = mail::kClassAppointment;
    FakeInspector onMail, onContact, onAppointment;
    onMail.current = &mail;
    onContact.current = &contact;
    onAppointment.current = &appointment;
    for (FakeInspector* inspector : {&onMail, &onContact, &onAppointment})
        response->newInspector(*inspector);
    ASSERT_EQ(response->handlerCount(), 4);
    const std::string addOns = response->text(13151);
    const std::vector<std::string> both = {response->text(13340), response->text(13341)};
    // Each window carries its own expected list for the add-ons bar: the explorer has the command
    // to save attachments, and the inspectors have the command to attach as well.
    struct Window {
        const char* what;
        FakeBars& bars;
        std::vector<std::string> addOnsItems;
    } windows[] = {{"explorer", explorer.bars, {response->text(13340)}},
                   {"mail", onMail.bars, both},
                   {"contact", onContact.bars, both},
                   {"appointment", onAppointment.bars, both}};
    for (const Window& w : windows) {
        ASSERT_NE(w.bars.find("Library Tools"), nullptr) << w.what;
        EXPECT_EQ(w.bars.find("Library Tools")->items.captions(),
                  (std::vector<std::string>{"Save to Library", "Copy from Library..."}))
            << w.what;
        ASSERT_NE(w.bars.find(addOns), nullptr) << w.what;
        EXPECT_EQ(w.bars.find(addOns)->items.captions(), w.addOnsItems) << w.what;
    }
    // Each kind finds its own rule: a mail is kept as a message, a contact
    // as a vCard, an appointment as a vCalendar, each named by the user.
    const struct {
        int itemClass;
        int format;
    } kinds[] = {{mail::kClassMail, mail::kSaveMsg}, {mail::kClassContact, mail::kSaveVCard},
                 {mail::kClassAppointment, mail::kSaveVCal}};
    // The handler is looked up by its item class, because the slot it sits in does not matter
    // here. Empty slots give null and are passed over. A document type of -1 would mean that the
    // configuration has no rule for that kind.
    for (const auto& k : kinds) {
        const Handler* handler = nullptr;
        for (int i = 0; i < kHandlerSlots && !handler; ++i)
            if (const Handler* h = response->handler(i); h && h->itemClass() == k.itemClass)
                handler = h;
        ASSERT_NE(handler, nullptr) << k.itemClass;
        ASSERT_NE(handler->docType(), -1) << k.itemClass;
        const RuleWord rule = handler->docTypeEntry(handler->docType()).rule;
        EXPECT_EQ(saveFormatOfCode(rule.saveFormatCode()), k.format) << k.itemClass;
        EXPECT_EQ(rule.namingMode(), 1) << k.itemClass;
        EXPECT_EQ(rule.deleteRule(), 0) << k.itemClass;
    }
}

TEST_F(MailOnFakeHost, AddOnsWithAttachModeOneAndWithoutDefinitions)
{
    // This word takes the attach command away, and the rule's last flag takes the save-attachments
    // command from mails. A mail then has neither and gets no add-ons bar at all, while a contact,
    // whose rule lacks the flag, keeps the one command.
    client.attachWord(1);
    client.docType(0, rule(1, 4, 0, 0, 2, 0, 0, true));   // mail items: no save-attachments command
    connect();
    FakeItem mail = mailItem("Hello"), contact;
    contact.cls = mail::kClassContact;
    FakeInspector onMail, onContact;
    onMail.current = &mail;
    onContact.current = &contact;
    response->newInspector(onMail);
    response->newInspector(onContact);
    const std::string addOns = response->text(13151);
    EXPECT_EQ(onMail.bars.find(addOns), nullptr);
    ASSERT_NE(onContact.bars.find(addOns), nullptr);
    EXPECT_EQ(onContact.bars.find(addOns)->items.captions(), std::vector<std::string>{response->text(13340)});
    // No menu definitions: no bars at all, not even the add-ons menu.
    client.cfg().area.many.links[0].achText1[0] = 0;
    FakeExplorer explorer;
    response->newExplorer(explorer);
    EXPECT_TRUE(explorer.bars.bars.empty());
}

// ---- saving -----------------------------------------------------------------------------------

TEST_F(MailOnFakeHost, ExplorerSavesEachSelectedItemEvenWhenSavesDeleteThem)
{
    client.docType(0, rule(1, 4, 1, 2, 2));   // subject as the name, delete after saving
    connect();
    FakeExplorer explorer;
    response->newExplorer(explorer);
    // Each saved item leaves the selection at once. A handler that counted through the live list
    // would save First, then find Third at number 2 and miss Second, so the three names in order
    // show that it holds on to the items chosen at the start.
    FakeItem a = mailItem("First"), b = mailItem("Second"), c = mailItem("Third");
    explorer.select({&a, &b, &c});
    // The rule takes the name from the subject but lets the user change it, so the options dialog
    // comes up for every item and is accepted as it stands.
    ui.answer(kSaveOptionsDialog, [](plat::DialogDriver& d) { d.press(plat::IDOK); });
    button(explorer.bars, "Library Tools", "Save to Library")->click();
    ASSERT_EQ(client.added.size(), 3u);
    EXPECT_EQ(client.added[0].name, "First.msg");
    EXPECT_EQ(client.added[1].name, "Second.msg");
    EXPECT_EQ(client.added[2].name, "Third.msg");
    EXPECT_EQ(client.added[0].opFlags, 0x21u) << "bit 5 and the mail kind";
    EXPECT_TRUE(a.deleted && b.deleted && c.deleted);
    EXPECT_TRUE(explorer.chosen.items.empty());
    // With nothing selected the command says so and runs nothing.
    answer(plat::IDOK);
    button(explorer.bars, "Library Tools", "Save to Library")->click();
    EXPECT_EQ(boxTexts().back(), response->text(13316));
}

// The names the mail host makes from subjects drop what the library cannot
// carry in a name before the person sees them; a name the person types
// with such a character is refused, as the office hosts refuse theirs.
TEST_F(MailOnFakeHost, NamesFromSubjectsDropWhatTheLibraryCannotCarryAndTypedOnesAreRefused)
{
    client.docType(0, rule(1, 4, 1, 0, 2));   // the subject as the name
    connect();
    FakeItem typed = mailItem("Typed");
    FakeInspector window;
    window.current = &typed;
    response->newInspector(window);
    answer(plat::IDOK);
    ui.answerOnce(kSaveOptionsDialog, [](plat::DialogDriver& d) {
        // The typed name holds a tab. The message shows it as a space, as \"typed name\", so the
        // text looked for below has a space where the name had the tab.
        d.type(kSaveFileEdit, "typed\tname");
        d.press(plat::IDOK);
    });
    EXPECT_FALSE(response->handler(0)->saveItem());
    ASSERT_FALSE(ui.messageBoxes().empty());
    EXPECT_NE(ui.messageBoxes().back().text.find("\"typed name\" holds a line break"), std::string::npos)
        << ui.messageBoxes().back().text;
    EXPECT_TRUE(client.added.empty());
    EXPECT_TRUE(typed.closes.empty()) << "the item stays open";
    window.close();

    // Control characters are dropped and not replaced, so "a\tb" becomes "ab". This includes DEL
    // and the Unicode next-line and line-separator characters, which take two and three bytes in
    // UTF-8. Plain spaces and accented letters stay as they are.
    const struct {
        const char* subject;
        const char* name;
    } subjects[] = {{"Pump\nreport", "Pumpreport"},
                    {"Pump\r\nrun", "Pumprun"},
                    {"a\tb", "ab"},
                    {"bell\x07", "bell"},
                    {"del\x7f", "del"},
                    {"next\xC2\x85line", "nextline"},
                    {"line\xE2\x80\xA8sep", "linesep"},
                    {"two words", "two words"},
                    {"Caf\xC3\xA9 \xC3\x9C" "bersicht", "Caf\xC3\xA9 \xC3\x9C" "bersicht"}};
    FakeExplorer explorer;
    response->newExplorer(explorer);
    std::vector<FakeItem> items;
    for (const auto& s : subjects)
        items.push_back(mailItem(s.subject));
    // The pointers are taken after the vector is complete, because a growing vector would move the
    // items away from under them.
    for (FakeItem& i : items) {
        explorer.chosen.items.push_back(&i);
        i.in = &explorer.chosen;
    }
    std::vector<std::string> shown;
    // The name is read from the dialog before it is accepted, so the test compares both what the
    // person sees and what the library gets.
    ui.answer(kSaveOptionsDialog, [&](plat::DialogDriver& d) {
        shown.push_back(d.text(kSaveFileEdit));
        d.press(plat::IDOK);
    });
    button(explorer.bars, "Library Tools", "Save to Library")->click();
    ASSERT_EQ(client.added.size(), std::size(subjects));
    ASSERT_EQ(shown.size(), std::size(subjects));
    for (std::size_t i = 0; i < std::size(subjects); ++i) {
        EXPECT_EQ(shown[i], subjects[i].name) << "the name the person is offered";
        EXPECT_EQ(client.added[i].name, std::string(subjects[i].name) + ".msg");
    }
}

TEST_F(MailOnFakeHost, AnItemOfAnotherKindInTheSelectionIsAskedAbout)
{
    connect();
    FakeExplorer explorer;
    response->newExplorer(explorer);
    FakeItem a = mailItem("First"), meeting, b = mailItem("Second");
    // Class 53 is not one of the kinds that can be saved, so the handler stops at the second item
    // and asks whether to go on.
    meeting.cls = 53;
    explorer.select({&a, &meeting, &b});
    answer(plat::IDOK);
    button(explorer.bars, "Library Tools", "Save to Library")->click();
    // OK skips the meeting and saves the two mails. The second run saves First once more, as the
    // rule deletes nothing, and ends at the Cancel, so the count goes from two to three.
    EXPECT_EQ(client.added.size(), 2u);
    EXPECT_EQ(boxTexts().back(), response->text(13333));
    answer(plat::IDCANCEL);
    button(explorer.bars, "Library Tools", "Save to Library")->click();
    EXPECT_EQ(client.added.size(), 3u) << "Cancel stops before the third";
}

TEST_F(MailOnFakeHost, FileNamesByNamingMode)
{
    connect();
    FakeItem contact;
    contact.cls = mail::kClassContact;
    contact.props = {{"FirstName", "Ann"}, {"LastName", "Lee"}, {"FullName", "Ann Lee"}};
    FakeInspector window;
    window.current = &contact;
    response->newInspector(window);
    Handler& h = *response->handler(0);
    h.menus();
    EXPECT_EQ(h.buildFileName(), "Ann Lee");
    FakeItem mail = mailItem("");
    // The rule is changed before the next window is opened, so each handler is made with the
    // naming mode it is tested for. All three windows stay open, which puts their handlers into
    // slots 0, 1 and 2.
    client.docType(0, rule(1, 4, 1, 0, 2));
    FakeInspector second;
    second.current = &mail;
    response->newInspector(second);
    const std::string untitled = response->handler(1)->buildFileName();
    // With the subject as the name and no subject there, a text for untitled items is used with
    // more behind it. Finding the text at position 0 shows that the name starts with it, and the
    // length shows that more than ten characters follow.
    EXPECT_EQ(untitled.rfind(response->text(18028), 0), 0u) << untitled;
    EXPECT_GT(untitled.size(), response->text(18028).size() + 10);
    client.docType(0, rule(1, 4, 0, 0, 2));
    FakeInspector third;
    third.current = &mail;
    response->newInspector(third);
    const std::string stamp = response->handler(2)->buildFileName();
    // Six numbers joined by underscores need five of them, so the count recognises a time stamp
    // without knowing the time.
    EXPECT_EQ(std::count(stamp.begin(), stamp.end(), '_'), 5) << stamp;
}

TEST_F(MailOnFakeHost, SavingInAnInspectorClosesItAndAddsTheMessage)
{
    connect();
    FakeItem mail = mailItem("Weekly report");
    FakeInspector window;
    window.current = &mail;
    response->newInspector(window);
    button(window.bars, "Library Tools", "Save to Library")->click();
    ASSERT_EQ(client.added.size(), 1u);
    EXPECT_EQ(client.added[0].content, "item Weekly report");
    EXPECT_EQ(fs::path(client.added[0].file).extension(), ".msg");
    // The handler closes the item itself and asks for it to be saved, so the person meets no
    // second question from the host. The single entry also shows that the close event raised by
    // this very close did not start another round.
    EXPECT_EQ(mail.closes, std::vector<int>{mail::kCloseSave});
    EXPECT_FALSE(fs::exists(client.added[0].file)) << "the save's own folder is gone";
    EXPECT_FALSE(fs::exists(fs::path(client.added[0].file).parent_path()));
    EXPECT_EQ(response->handlerCount(), 1) << "the window's close releases it";
    window.close();
    EXPECT_EQ(response->handlerCount(), 0);
}

TEST_F(MailOnFakeHost, FormatListsPerKindAndTheDialogsChoice)
{
    // Format code 0 leaves the format to the user, so the dialog must list the formats that fit
    // each kind of item: mails have no number 1, and only contacts and appointments end with the
    // format of their own, 6 or 7.
    client.docType(0, rule(1, 0, 1, 0, 1));   // the user chooses format, name and option
    client.docType(1, rule(2, 0, 0, 0, 2));
    client.docType(2, rule(4, 0, 0, 0, 2));
    connect();
    const struct {
        int cls;
        std::vector<int> formats;
    } kinds[] = {{mail::kClassMail, {0, 2, 3}},
                 {mail::kClassContact, {0, 1, 2, 3, 6}},
                 {mail::kClassAppointment, {0, 1, 2, 3, 7}}};
    // The number stays 0 through the loop: each window is closed before the next one opens, so the
    // next handler gets the freed slot 0 again.
    int slot = 0;
    for (const auto& k : kinds) {
        FakeItem item = mailItem("Plan");
        item.cls = k.cls;
        item.props["FullName"] = "Plan";
        FakeInspector window;
        window.current = &item;
        response->newInspector(window);
        std::vector<DWORD> data;
        int selected = -1;
        // Cancel makes saveItem() report false, and that nothing was added is checked once after
        // all three kinds.
        ui.answerOnce(kSaveOptionsDialog, [&](plat::DialogDriver& d) {
            const plat::Control* list = d.control(kSaveFormatList);
            for (int i = 0; i < list->itemCount(); ++i)
                data.push_back(list->itemData(i));
            selected = d.selection(kSaveFormatList);
            d.press(plat::IDCANCEL);
        });
        EXPECT_FALSE(response->handler(slot)->saveItem()) << k.cls;
        EXPECT_EQ(std::vector<int>(data.begin(), data.end()), k.formats) << k.cls;
        EXPECT_EQ(selected, 2) << k.cls;
        window.close();
    }
    EXPECT_TRUE(client.added.empty());
    // With two attachments and option 1 the dialog offers the compound option
    // with nothing preselected; the user's choices are what is saved.
    FakeItem mail = mailItem("Plan");
    mail.files.put("a.txt", "A");
    mail.files.put("b.txt", "B");
    FakeInspector window;
    window.current = &mail;
    response->newInspector(window);
    ui.answerOnce(kSaveOptionsDialog, [&](plat::DialogDriver& d) {
        EXPECT_EQ(d.checked(kSaveOptionCompound), 1);
        EXPECT_TRUE(d.enabled(kSaveFileEdit));
        EXPECT_TRUE(d.enabled(kSaveFormatList));
        // The user's choices differ from each preset: the first format in the list, which is text,
        // a typed name, separate documents, and the second attachment alone. Two documents are
        // therefore expected, "chosen name.txt" and "b.txt", and no link between them.
        d.select(kSaveFormatList, 0);
        d.type(kSaveFileEdit, "chosen name");
        d.press(kSaveOptionSeparate);
        d.selectItems(kSaveAttachmentList, {1});
        d.press(plat::IDOK);
    });
    EXPECT_TRUE(response->handler(0)->saveItem());
    ASSERT_EQ(client.added.size(), 2u);
    EXPECT_EQ(client.added[0].name, "chosen name.txt");
    EXPECT_EQ(client.added[1].name, "b.txt");
    EXPECT_TRUE(client.links.empty());
}

TEST_F(MailOnFakeHost, TheCompoundOptionLinksTheAttachmentsUnderTheItem)
{
    // Attachment rule 4 preselects the compound option with every attachment and locks it, so no
    // choice is scripted here.
    client.docType(0, rule(1, 4, 0, 0, 4));
    connect();
    FakeItem mail = mailItem("Order");
    mail.files.put("offer.pdf", "PDF");
    mail.files.put("terms.txt", "TERMS");
    FakeExplorer explorer;
    response->newExplorer(explorer);
    explorer.select({&mail});
    button(explorer.bars, "Library Tools", "Save to Library")->click();
    // The item must be added before its attachments, because its id is the parent in each link.
    ASSERT_EQ(client.added.size(), 3u);
    EXPECT_EQ(client.added[1].content, "PDF");
    EXPECT_EQ(client.added[2].content, "TERMS");
    // Each attachment takes two operations, 9 and then 1, and only the second makes the link. Two
    // attachments give the four entries in this order.
    EXPECT_EQ(client.cpdocOps, (std::vector<uint32_t>{9, 1, 9, 1}));
    ASSERT_EQ(client.links.size(), 2u);
    for (const Linked& l : client.links) {
        EXPECT_EQ(l.parent, "doc1");
        EXPECT_EQ(l.relation, 5);
    }
    EXPECT_EQ(client.links[0].child, "doc2");
    EXPECT_EQ(client.links[1].child, "doc3");
}

TEST_F(MailOnFakeHost, AFailedSaveIsAFailureShownOnceAndDeletesNothing)
{
    // The host cannot write the item: nothing is added, nothing deleted, the
    // inspector stays open, and a send that must save is held.
    client.docType(0, rule(1, 4, 0, 2, 2, 2));
    connect();
    FakeItem mail = mailItem("Broken");
    mail.failSaveAs = true;
    FakeExplorer explorer;
    response->newExplorer(explorer);
    explorer.select({&mail});
    answer(plat::IDOK);
    button(explorer.bars, "Library Tools", "Save to Library")->click();
    EXPECT_TRUE(client.added.empty());
    EXPECT_FALSE(mail.deleted);
    const std::vector<std::string> texts = boxTexts();
    // The message must appear exactly once: the failure passes through several steps of the save,
    // and each of them could have shown it again.
    EXPECT_EQ(std::ranges::count(texts, response->text(13317)), 1);
    FakeInspector window;
    window.current = &mail;
    response->newInspector(window);
    EXPECT_FALSE(mail.userSends()) << "the send is held";
    EXPECT_TRUE(mail.closes.empty());
    EXPECT_NE(window.sink, nullptr) << "the inspector keeps its handler";
    // A failing add is the same.
    mail.failSaveAs = false;
    // No document has been added so far, so 0 makes the very next add fail. The item itself can
    // now be written, which puts the failure one step later than before.
    client.failAddAt = 0;
    EXPECT_FALSE(mail.userSends());
    EXPECT_FALSE(mail.deleted);
    EXPECT_TRUE(mail.closes.empty());
}

TEST_F(MailOnFakeHost, AttachmentNamesFromOutsideCannotLeaveTheSaveFolder)
{
    client.docType(0, rule(1, 4, 0, 0, 3));   // item and attachments as separate documents
    connect();
    FakeItem mail = mailItem("Sneaky");
    // The three names all come down to "x" once their folders are taken off, so they also test
    // that files of one save do not overwrite each other. The content tells which attachment ended
    // up under which name.
    mail.files.put("../../x", "one");
    mail.files.put("x", "two");
    mail.files.put("..\\x", "three");
    FakeExplorer explorer;
    response->newExplorer(explorer);
    explorer.select({&mail});
    button(explorer.bars, "Library Tools", "Save to Library")->click();
    ASSERT_EQ(client.added.size(), 4u);
    const fs::path saveFolder = fs::path(client.added[0].file).parent_path();
    EXPECT_NE(saveFolder, fs::temp_directory_path()) << "a folder of the save's own";
    std::vector<std::string> names, contents;
    for (std::size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(fs::path(client.added[i].file).parent_path(), saveFolder);
        names.push_back(client.added[i].name);
        contents.push_back(client.added[i].content);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"x", "x (2)", "x (3)"}));
    EXPECT_EQ(contents, (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_FALSE(fs::exists(saveFolder));
    // From a save folder directly under the temporary folder, "../../x" would lead to a file
    // beside the temporary folder. That is the place looked at here.
    EXPECT_FALSE(fs::exists(fs::temp_directory_path().parent_path() / "x"));
}

TEST_F(MailOnFakeHost, TheExchangeFillsTheNewDocumentsProfileFromTheItem)
{
    ProfUpdateCfg& x = client.base.exchange("MailIn", office::kExchangeModeAsk);
    // The flags hold the kind of application in the low bits and the way of asking from bit 5 up.
    x.dwFlags = static_cast<DWORD>(kAppTypeMail) | (office::kExchangeModeAsk << 5);
    // The second argument is the direction: 1 fills the profile from the item, 2 goes the other
    // way, and 3 does both. A save should therefore assign Title, Author and Kind but not Reader.
    // Author mixes a property with fixed text, and Kind has a fixed value alone.
    client.base.addExchangeEntry(x, 1, 0, 0, "Title", "%Subject%");
    client.base.addExchangeEntry(x, 3, 0, 0, "Author", "%SenderName% (mail)");
    client.base.addExchangeEntry(x, 1, 0, 0, "Kind", "", "Mail");
    client.base.addExchangeEntry(x, 2, 0, 0, "Reader", "%Subject%");   // the other way only
    connect();
    FakeItem mail = mailItem("Weekly report");
    FakeExplorer explorer;
    response->newExplorer(explorer);
    explorer.select({&mail});
    // Each button answers one showing of the question dialog, in the order given, so the length of
    // a list is also the number of questions a case expects.
    const auto press = [&](std::vector<int> buttons) {
        for (int b : buttons)
            ui.answerOnce(1296, [b](plat::DialogDriver& d) { d.press(b); });
    };
    // Yes to all at the first question covers the entries after it. No leaves out its own entry,
    // here Author, and the asking goes on. None keeps what was already accepted, here Title, and
    // drops the rest. The document itself is saved in each case.
    const struct {
        const char* what;
        std::vector<int> buttons;
        std::vector<std::pair<std::string, std::string>> assigned;
    } cases[] = {
        {"yes to all at the first question", {VYXDMMSG_IDC_YES_TO_ALL},
         {{"Title", "Weekly report"}, {"Author", "Ann Lee (mail)"}, {"Kind", "Mail"}}},
        {"no skips that one", {VYXDMMSG_IDC_YES, VYXDMMSG_IDC_NO, VYXDMMSG_IDC_YES},
         {{"Title", "Weekly report"}, {"Kind", "Mail"}}},
        {"none leaves the rest", {VYXDMMSG_IDC_YES, VYXDMMSG_IDC_NONE}, {{"Title", "Weekly report"}}},
    };
    for (const auto& c : cases) {
        // The client collects assignments over the whole test, so the list is emptied before each
        // case.
        client.base.assigned.clear();
        const std::size_t before = client.added.size();
        press(c.buttons);
        button(explorer.bars, "Library Tools", "Save to Library")->click();
        EXPECT_EQ(client.base.assigned, c.assigned) << c.what;
        ASSERT_EQ(client.added.size(), before + 1) << c.what << ": the save goes on";
        EXPECT_TRUE(client.added.back().profile) << c.what;
        EXPECT_TRUE(ui.failures().empty()) << c.what;
    }
}

TEST_F(MailOnFakeHost, TheOpenCommandCountsAsHandledWhenTheUserCancels)
{
    connect();
    FakeExplorer explorer;
    response->newExplorer(explorer);
    Handler& h = *response->handler(0);
    const fs::path file = folder / "copy.txt";
    std::ofstream(file) << "copy";
    // A cancel in the library counts as handled, or the host's own open dialog would come up right
    // after it. A request for the host's dialog is passed on to it. A refused file type brings the
    // choice up again. A success whose file does not exist is not handled.
    const struct {
        std::vector<std::pair<int32_t, std::string>> answers;
        bool handled;
    } cases[] = {
        {{{vyxAppIntOpStatusCancel, ""}}, true},
        {{{vyxAppIntOpStatusUseHostOpen, ""}}, false},
        {{{vyxAppIntOpStatusBadFileType, ""}, {0, file.string()}}, true},
        {{{0, (folder / "gone.txt").string()}}, false},
    };
    for (const auto& c : cases) {
        client.base.openAnswers = c.answers;
        office::CommandData open;
        open.cmdId = -23;
        // The flag starts as the opposite of what is expected, so a command that leaves it
        // untouched fails the test.
        bool cancelDefault = !c.handled;
        h.executeCommand(open, cancelDefault);
        EXPECT_EQ(cancelDefault, c.handled) << c.answers.front().first;
    }
    client.base.running = vyxAppIntOpStatusNotRunning;
    EXPECT_FALSE(h.openFromLibrary(vyxAppIntOpCmdCopy2, true, false));
}

// ---- close and send ----------------------------------------------------------------------

TEST_F(MailOnFakeHost, ClosingAnItemAsksToSaveIt)
{
    connect();
    FakeItem mail = mailItem("Notes");
    FakeInspector window;
    window.current = &mail;
    response->newInspector(window);
    // No: the host closes the item itself (and asks about unsaved changes);
    // nothing is discarded by the handler.
    answer(plat::IDNO);
    EXPECT_TRUE(mail.userCloses());
    EXPECT_TRUE(mail.closes.empty());
    EXPECT_TRUE(client.added.empty());
    EXPECT_EQ(response->handlerCount(), 0);
    // The reset count shows that the handler put its button back when it let go of the window,
    // which is still open at this point.
    EXPECT_EQ(button(window.bars, "Library Tools", "Save to Library")->resets, 1) << "the bars are taken down";
    EXPECT_EQ(boxTexts().back().find("Weekly report - Message") != std::string::npos, true);
    // Yes and a cancelled library choice: the item stays open, handler attached.
    FakeInspector again;
    again.current = &mail;
    response->newInspector(again);
    answer(plat::IDYES);
    // The person agrees to save but then cancels the choice of a library. That must hold the
    // close, since letting it go on could lose what they wanted to keep.
    client.base.selectStatus = vyxAppIntOpStatusCancel;
    EXPECT_FALSE(mail.userCloses());
    EXPECT_EQ(response->handlerCount(), 1);
    // Yes and a save: stored, closed with save, released.
    client.base.selectStatus = vyxAppIntOpStatusSuccess;
    // The handler closes the item while it is still answering the user's close, and that raises
    // the event again. One document and one close show that the second event did not save once
    // more.
    EXPECT_TRUE(mail.userCloses());
    EXPECT_EQ(client.added.size(), 1u);
    EXPECT_EQ(mail.closes, std::vector<int>{mail::kCloseSave});
    EXPECT_EQ(response->handlerCount(), 0);
}

TEST_F(MailOnFakeHost, ClosingWithoutADesktopOrWithCloseHandlingOffAsksNothing)
{
    connect();
    FakeItem mail = mailItem("Notes");
    FakeInspector window;
    window.current = &mail;
    response->newInspector(window);
    const std::size_t boxes = ui.messageBoxes().size();
    // Without a running desktop there is nowhere to save to, so the close goes through without a
    // question. The handler stays until the window itself closes.
    client.base.running = vyxAppIntOpStatusNotRunning;
    EXPECT_TRUE(mail.userCloses());
    EXPECT_EQ(ui.messageBoxes().size(), boxes);
    EXPECT_EQ(response->handlerCount(), 1) << "the window's close releases it later";
    client.base.running = vyxAppIntOpStatusSuccess;
    client.optionWord(office::kOptionNoCloseHandling);
    FakeInspector second;
    second.current = &mail;
    // The first window is closed before the second gets its handler, so that the count of 0 at the
    // end speaks for the second alone.
    window.close();
    response->newInspector(second);
    EXPECT_TRUE(mail.userCloses());
    EXPECT_EQ(ui.messageBoxes().size(), boxes);
    EXPECT_EQ(response->handlerCount(), 0);
}

TEST_F(MailOnFakeHost, SendingWithAttachmentsShowsTheSendCheck)
{
    client.docType(0, rule(1, 4, 0, 0, 2, 0, 1));
    connect();
    FakeItem mail = mailItem("Offer");
    mail.files.put("offer.pdf", "PDF");
    FakeInspector window;
    window.current = &mail;
    response->newInspector(window);
    int choice = 0;
    // The check opens with none of its three choices made, so the person has to decide. Cancel
    // holds the send and also ends the sending state, or the next close would be taken for the one
    // that follows a send.
    ui.answerOnce(kSendCheckDialog, [](plat::DialogDriver& d) {
        EXPECT_EQ(d.checked(kSendCheckSave) + d.checked(kSendCheckLink) + d.checked(kSendCheckNone), 0);
        d.press(plat::IDCANCEL);
    });
    EXPECT_FALSE(mail.userSends());
    EXPECT_FALSE(response->handler(0)->sending());
    ui.answerOnce(kSendCheckDialog, [&](plat::DialogDriver& d) {
        d.press(kSendCheckLink);
        d.press(plat::IDOK);
        // Set inside the answer, so it proves that the second send showed the dialog again.
        choice = 1;
    });
    EXPECT_TRUE(mail.userSends());
    EXPECT_EQ(choice, 1);
    // The send check and saving on send are separate fields of the rule. Choosing to link at the
    // check stores nothing here, because the other field is 0.
    EXPECT_TRUE(client.added.empty()) << "save-on-send 0 does not save";
    EXPECT_EQ(response->handlerCount(), 1) << "kept until the item's close";
    EXPECT_TRUE(mail.userCloses());
    EXPECT_EQ(response->handlerCount(), 0);
    EXPECT_EQ(ui.lastWindow(kSendCheckDialog).templateId, kSendCheckDialog);
}

TEST_F(MailOnFakeHost, SaveOnSendAsksOrAlwaysSaves)
{
    client.docType(0, rule(1, 4, 0, 0, 2, 1));
    connect();
    FakeItem mail = mailItem("Offer");
    FakeInspector window;
    window.current = &mail;
    response->newInspector(window);
    // Rule 1 asks, and No sends the mail without storing it. Under rule 2 further down there is no
    // question: the mail is stored, and the handler is gone afterwards because saving closed the
    // item.
    answer(plat::IDNO);
    EXPECT_TRUE(mail.userSends());
    EXPECT_TRUE(client.added.empty());
    window.close();
    client.docType(0, rule(1, 4, 0, 0, 2, 2));
    FakeInspector second;
    second.current = &mail;
    response->newInspector(second);
    const std::size_t boxes = ui.messageBoxes().size();
    EXPECT_TRUE(mail.userSends());
    EXPECT_EQ(ui.messageBoxes().size(), boxes) << "rule 2 does not ask";
    EXPECT_EQ(client.added.size(), 1u);
    EXPECT_EQ(response->handlerCount(), 0);
}

// ---- attachments ------------------------------------------------------------------------------

TEST_F(MailOnFakeHost, SaveAttachmentsListsTheFirstFifty)
{
    connect();
    FakeItem mail = mailItem("Scans");
    // Ten more than the dialog lists. Choosing the first and the last row, 0 and 49, must bring
    // "scan 1" and "scan 50", which shows that rows and attachments still match at the end of the
    // list.
    for (int i = 1; i <= 60; ++i)
        mail.files.put("scan" + std::to_string(i) + ".tif", "scan " + std::to_string(i));
    FakeInspector window;
    window.current = &mail;
    response->newInspector(window);
    int listed = 0;
    ui.answerOnce(kAttachmentDialog, [&](plat::DialogDriver& d) {
        listed = static_cast<int>(d.items(kAttachmentList).size());
        d.selectItems(kAttachmentList, {0, 49});
        d.press(plat::IDOK);
    });
    button(window.bars, response->text(13151), response->text(13340))->click();
    EXPECT_EQ(listed, 50);
    ASSERT_EQ(client.added.size(), 2u);
    EXPECT_EQ(client.added[0].content, "scan 1");
    EXPECT_EQ(client.added[1].content, "scan 50");
    // An item without attachments says so.
    FakeItem bare = mailItem("Nothing");
    FakeInspector other;
    other.current = &bare;
    response->newInspector(other);
    answer(plat::IDOK);
    button(other.bars, response->text(13151), response->text(13340))->click();
    EXPECT_EQ(boxTexts().back(), response->text(13336));
}

TEST_F(MailOnFakeHost, AttachingLibraryDocumentsAsAPointerFileOrCopies)
{
    connect();
    FakeItem mail = mailItem("Draft");
    FakeInspector window;
    window.current = &mail;
    response->newInspector(window);
    FakeControl* attach = button(window.bars, response->text(13151), response->text(13341));
    ASSERT_NE(attach, nullptr);
    // Yes: one pointer file; a refused file type first opens the choice again.
    client.copies = {{vyxAppIntOpStatusBadFileType, {}}, {0, {"choice.vyx"}}};
    answer(plat::IDYES);
    attach->click();
    ASSERT_EQ(mail.files.count(), 1);
    EXPECT_EQ(mail.files.addedContent[0], "library copy of choice.vyx");
    // The refused file type and the repeated choice make two requests. The flag on the second
    // shows that the repeat still asks for a pointer file.
    EXPECT_EQ(client.copyFlags.size(), 2u);
    EXPECT_TRUE(client.copyFlags[1] & VYXAPPINT_OP_POINTER_FILE);
    // The copy the client wrote is deleted once it is attached, and the mail keeps its own bytes,
    // as checked above.
    EXPECT_FALSE(fs::exists(folder / "choice.vyx"));
    // No: a copy per document.
    client.copies = {{0, {"a.txt", "b.txt", "missing-later.txt"}}};
    answer(plat::IDNO);
    attach->click();
    // One pointer file from before and three copies make four. None of the copies may be left in
    // the folder.
    EXPECT_EQ(mail.files.count(), 4);
    EXPECT_FALSE(client.copyFlags.back() & VYXAPPINT_OP_POINTER_FILE);
    for (const char* f : {"a.txt", "b.txt", "missing-later.txt"})
        EXPECT_FALSE(fs::exists(folder / f)) << f;
    // Cancelled in the client: nothing.
    client.copies = {{vyxAppIntOpStatusCancel, {}}};
    attach->click();
    EXPECT_EQ(mail.files.count(), 4);
}

// ---- loading through the add-in ------------------------------------------------------------

TEST(MailInHost, TheAddinFindsTheMailResponseObjectByNameAndVersion)
{
    plat::HeadlessUi ui;
    // No to the login question: the test is about finding and connecting the response object,
    // which does not need a login.
    ui.answerMessageBoxes(plat::IDNO);
    ASSERT_EQ(plat::registerModuleClasses({"QanAddin", "QanOutl9"}), 2);
    plat::ModuleHandle module = plat::loadModule("QanOutl9");
    auto registerMail = reinterpret_cast<HRESULT (*)()>(plat::moduleSymbol(module, "DllRegisterServer"));
    ASSERT_NE(registerMail, nullptr);
    ASSERT_EQ(registerMail(), S_OK);
    // A load behaviour of 3 tells Office to load the add-in at its own start and to connect it.
    EXPECT_EQ(plat::regReadDword(plat::HKEY_CURRENT_USER,
                                 "Software\\Microsoft\\Office\\Outlook\\Addins\\ORV.TLXQAN.Office.Addin", "LoadBehavior"),
              3u);
    // The add-in looks the response object up under the application's name and main version, so
    // each supported one needs its own key.
    for (const char* v : {"9", "10", "11"})
        EXPECT_EQ(plat::regReadText(plat::HKEY_CURRENT_USER,
                                    (std::string("Software\\ORV\\Tq5 Corvane\\Office Addin\\Outlook.Application.") + v)
                                        .c_str(),
                                    "ProgID"),
                  "ORV.TLXQAN.Outlook.AppResponse");
    auto app = std::make_shared<FakeMailApp>();
    IDispatch* appObject =
        office::newOtherHostObject(app, plat::guidLiteral("{00063001-0000-0000-C000-000000000046}"));
    CLSID clsid{};
    ASSERT_EQ(plat::clsidFromProgId("ORV.TLXQAN.Office.Addin", &clsid), S_OK);
    office::IDTExtensibility2* addin = nullptr;
    ASSERT_EQ(plat::CoCreateInstance(clsid, nullptr, plat::CLSCTX_INPROC_SERVER, office::IID_IDTExtensibility2,
                                     reinterpret_cast<void**>(&addin)),
              S_OK);
    SAFEARRAY* custom = office::newCustomArray(1);
    // The calls follow the order in which Office drives an add-in: connection, end of start-up,
    // begin of shutdown, disconnection. The sink on the scripted host shows from outside that the
    // response object was connected in between and let go at the end.
    EXPECT_EQ(addin->OnConnection(appObject, 1, nullptr, &custom), S_OK);
    addin->OnStartupComplete(&custom);
    EXPECT_NE(app->sink, nullptr) << "the mail response object connected";
    addin->OnBeginShutdown(&custom);
    addin->OnDisconnection(0, &custom);
    EXPECT_EQ(app->sink, nullptr) << "shutdown disconnects it";
    // The references go before the unused libraries are freed, since an object must not outlive
    // the module that holds its code.
    plat::SafeArrayDestroy(custom);
    addin->Release();
    appObject->Release();
    plat::CoFreeUnusedLibraries();
}

} // namespace

// ---- the stand-in mail host's store ------------------------------------------------------------

namespace {

// What a program wrote on its standard output, and its exit status.
std::pair<std::string, int> runProgram(const std::vector<std::string>& args)
{
    // The child's standard output is led into the pipe, while its error output stays that of the
    // test. A program that cannot be started ends with 127, and one killed by a signal gives -1.
    int out[2];
    if (::pipe(out) != 0)
        return {{}, -1};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        // The array points into the strings of args, which live until the child has become the
        // other program, and it ends with the null that execv needs. execv takes pointers to
        // non-const text but does not change it, hence the cast.
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    // Reads until the pipe ends, and waits for the child only then: a child with more to write
    // than the pipe holds would otherwise stop, and both would wait for each other. The end comes
    // because the parent has closed its own writing side.
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return {text, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

std::string python(const std::string& script, const std::string& file)
{
    // A script that fails makes the test fail here, but what it printed is still returned.
    // Python's own error text goes to the test's error output and not into the result.
    auto [out, status] = runProgram({"/usr/bin/python3", "-c", script, file});
    EXPECT_EQ(status, 0) << out;
    return out;
}

// A private SMTP server on loopback, writing what it takes into a folder.
struct SmtpSink {
    fs::path folder;
    int port = 0;
    pid_t pid = -1;
    explicit SmtpSink(fs::path where) : folder(std::move(where))
    {
        fs::create_directories(folder);
        port = qantest::freeLoopbackPort();
        pid = ::fork();
        if (pid == 0) {
            const std::string p = std::to_string(port);
            ::execl("/usr/bin/python3", "/usr/bin/python3", QAN_SMTP_SINK, folder.c_str(), "--port", p.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Looks every 20 ms, up to 600 times, which is about twelve seconds for Python to start.
        for (int i = 0; i < 600 && !qantest::acceptsOnLoopback(port); ++i)
            ::usleep(20000);
    }
    ~SmtpSink()
    {
        // The check matters: after a failed fork the number is -1, and kill with -1 would signal
        // every process the user owns. Waiting afterwards leaves no dead child behind.
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
    std::string url() const { return "smtp://127.0.0.1:" + std::to_string(port); }
};

// Prints one key=value line for each field, so that tests can look for a whole line with its end.
// Python's own mail reader does the parsing, which keeps a mistake shared by the store's writer
// and reader from passing unseen. An attachment's content is printed only if Python takes it for
// bytes and not for text.
constexpr const char* kEmailScript = R"(
import email, email.policy, sys
m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=email.policy.default)
print('subject=' + str(m['subject']))
print('from=' + str(m['from']))
print('date=' + str(m['date'] is not None))
print('kind=' + str(m['X-Qan-Item-Kind']))
b = m.get_body(preferencelist=('plain',))
print('body=' + (b.get_content().strip() if b else ''))
for a in m.iter_attachments():
    print('file=' + a.get_filename() + ':' + a.get_content().decode() if isinstance(a.get_content(), bytes) else 'file=' + a.get_filename())
)";

// Reads the file with the vobject library and prints the fields of a card, or those of the event
// in a calendar. A file the library cannot parse ends the script with an error, which python()
// reports.
constexpr const char* kVobjectScript = R"(
import sys, vobject
c = vobject.readOne(open(sys.argv[1]).read())
if c.name == 'VCARD':
    print('fn=' + c.fn.value)
    print('given=' + c.n.value.given)
    print('family=' + c.n.value.family)
    print('org=' + c.org.value[0])
else:
    e = c.vevent
    print('summary=' + e.summary.value)
    print('start=' + e.dtstart.value.strftime('%Y%m%d %H%M%S'))
    print('location=' + e.location.value)
)";

struct MailStoreFiles : ::testing::Test {
    fs::path folder;
    void SetUp() override
    {
        folder = fs::temp_directory_path() / ("qan-mailstore-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left by an earlier run with the same process number would bring its items into
        // the store, so it is removed first. The store has a subfolder of its own, and files that
        // tests save go beside it.
        fs::remove_all(folder);
        fs::create_directories(folder / "store");
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    // Static, so that the tests on the scripted host can use the same mail for their stores.
    static mailhost::ItemData mail()
    {
        mailhost::ItemData d;
        d.props = {{"Subject", "Pump report"}, {"SenderName", "Ann Lee"}, {"SenderAddress", "ann@example.org"},
                   {"To", "bob@example.org"}, {"ReceivedByName", "Bob"}, {"SentOn", "2005-12-05 14:03:09"}};
        d.body = "The pumps ran.";
        d.files = {{"plan.txt", "the plan"}};
        return d;
    }
};

TEST_F(MailStoreFiles, SavedItemsAreReadByOtherReaders)
{
    mailhost::Store store((folder / "store").string());
    auto m = store.create("Inbox", mail());
    mailhost::ItemData contact;
    contact.itemClass = mail::kClassContact;
    // The comma in the company's name is deliberate: it must come back as part of one name, both
    // from the vCard and from the store.
    contact.props = {{"FullName", "Ann Lee"}, {"FirstName", "Ann"}, {"LastName", "Lee"}, {"CompanyName", "Acme, Inc."}};
    auto c = store.create("Contacts", contact);
    mailhost::ItemData meeting;
    meeting.itemClass = mail::kClassAppointment;
    meeting.props = {{"Subject", "Valve review"}, {"Start", "2005-12-05 14:03:09"}, {"End", "2005-12-05 15:00:00"},
                     {"Location", "Room 4"}};
    auto a = store.create("Calendar", meeting);
    mailhost::ItemData task;
    task.itemClass = mail::kClassTask;
    task.props = {{"Subject", "Order valves"}, {"Owner", "Ann"}};
    auto t = store.create("Tasks", task);

    const std::string msg = (folder / "m.msg").string();
    m->saveAs(msg, mail::kSaveMsg);
    const std::string got = python(kEmailScript, msg);
    EXPECT_NE(got.find("subject=Pump report\n"), std::string::npos) << got;
    EXPECT_NE(got.find("from=Ann Lee <ann@example.org>\n"), std::string::npos) << got;
    EXPECT_NE(got.find("date=True\n"), std::string::npos) << got;
    EXPECT_NE(got.find("body=The pumps ran.\n"), std::string::npos) << got;
    EXPECT_NE(got.find("file=plan.txt:the plan\n"), std::string::npos) << got;
    // A template has neither sender nor date.
    const std::string oft = (folder / "m.oft").string();
    m->saveAs(oft, mail::kSaveTemplate);
    const std::string tpl = python(kEmailScript, oft);
    EXPECT_NE(tpl.find("from=None\n"), std::string::npos) << tpl;
    EXPECT_NE(tpl.find("date=False\n"), std::string::npos) << tpl;
    // Other kinds carry their kind in a header.
    const std::string taskFile = (folder / "t.msg").string();
    t->saveAs(taskFile, mail::kSaveMsg);
    EXPECT_NE(python(kEmailScript, taskFile).find("kind=task\n"), std::string::npos);

    const std::string vcf = (folder / "c.vcf").string();
    c->saveAs(vcf, mail::kSaveVCard);
    const std::string card = python(kVobjectScript, vcf);
    EXPECT_NE(card.find("fn=Ann Lee\n"), std::string::npos) << card;
    EXPECT_NE(card.find("given=Ann\nfamily=Lee\n"), std::string::npos) << card;
    EXPECT_NE(card.find("org=Acme, Inc.\n"), std::string::npos) << card;
    const std::string vcs = (folder / "a.vcs").string();
    a->saveAs(vcs, mail::kSaveVCal);
    const std::string cal = python(kVobjectScript, vcs);
    EXPECT_NE(cal.find("summary=Valve review\n"), std::string::npos) << cal;
    // The start has to come back as the same date and time of day, with no shift to another time
    // zone.
    EXPECT_NE(cal.find("start=20051205 140309\n"), std::string::npos) << cal;
    EXPECT_NE(cal.find("location=Room 4\n"), std::string::npos) << cal;

    const std::string rtf = (folder / "m.rtf").string();
    m->saveAs(rtf, mail::kSaveRtf);
    EXPECT_EQ(readAll(rtf).rfind("{\\rtf1", 0), 0u);
    // A mail cannot become a vCard, and a contact cannot be written into a folder that does not
    // exist. Both must throw, so that a save in the handler can fail instead of adding a file that
    // is not there.
    EXPECT_THROW(m->saveAs((folder / "m.vcf").string(), mail::kSaveVCard), HostError);
    EXPECT_THROW(c->saveAs((folder / "nowhere" / "c.vcf").string(), mail::kSaveVCard), HostError);

    // The store reads back what it wrote.
    mailhost::Store again((folder / "store").string());
    ASSERT_NE(again.folder("Inbox"), nullptr);
    ASSERT_EQ(again.folder("Inbox")->items.size(), 1u);
    mailhost::StoreItem& back = *again.folder("Inbox")->items[0];
    EXPECT_EQ(back.property("Subject"), "Pump report");
    EXPECT_EQ(back.property("SentOn"), "2005-12-05 14:03:09");
    EXPECT_EQ(back.count(), 1);
    EXPECT_EQ(again.folder("Contacts")->items[0]->property("CompanyName"), "Acme, Inc.");
    EXPECT_EQ(again.folder("Calendar")->items[0]->property("Location"), "Room 4");
    EXPECT_EQ(again.folder("Tasks")->items[0]->itemClass(), mail::kClassTask);
    EXPECT_EQ(again.folder("Tasks")->items[0]->property("Owner"), "Ann");
}

// What the item's fields do not model (the message id, several To
// addresses, Cc, Reply-To) survives the store and a save, until the person
// changes the item's To.
TEST_F(MailStoreFiles, HeadersTheItemDoesNotModelSurviveTheStoreAndASave)
{
    const std::string raw =
        "From: Ann Lee <ann@example.org>\r\nTo: Bob <bob@example.org>, carl@example.org\r\n"
        "Cc: Dora <dora@example.org>\r\nReply-To: desk@example.org\r\nMessage-ID: <pump.7@example.org>\r\n"
        "Subject: Pump report\r\nDate: Mon, 05 Dec 2005 14:03:09 +0000\r\n\r\nThe pumps ran.\r\n";
    mailhost::ItemData d;
    ASSERT_TRUE(mailhost::readMessage(raw, d));
    // The item's own To holds the first address without its name. The full list comes from
    // messageRecipients(), which joins To and Cc in that order; the Reply-To address is not among
    // them.
    EXPECT_EQ(d.props["To"], "bob@example.org");
    EXPECT_EQ(mailhost::messageRecipients(d),
              (std::vector<std::string>{"bob@example.org", "carl@example.org", "dora@example.org"}));
    // Each line ends with the number of headers of that name. A writer that put out both the kept
    // header and one made from the item's field would show x2 here.
    constexpr const char* headersScript = R"(
import email, email.policy, sys
m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=email.policy.default)
for name in ('to', 'cc', 'reply-to', 'message-id', 'subject'):
    print(name + '=' + str(m[name]) + ' x' + str(len(m.get_all(name) or [])))
)";
    mailhost::Store store((folder / "store").string());
    store.create("Inbox", d);
    mailhost::Store again((folder / "store").string());
    ASSERT_EQ(again.folder("Inbox")->items.size(), 1u);
    mailhost::StoreItem& item = *again.folder("Inbox")->items[0];
    const std::string msg = (folder / "m.msg").string();
    item.saveAs(msg, mail::kSaveMsg);
    const std::string got = python(headersScript, msg);
    EXPECT_NE(got.find("to=Bob <bob@example.org>, carl@example.org x1\n"), std::string::npos) << got;
    EXPECT_NE(got.find("cc=Dora <dora@example.org> x1\n"), std::string::npos) << got;
    EXPECT_NE(got.find("reply-to=desk@example.org x1\n"), std::string::npos) << got;
    EXPECT_NE(got.find("message-id=<pump.7@example.org> x1\n"), std::string::npos) << got;
    EXPECT_NE(got.find("subject=Pump report x1\n"), std::string::npos) << got;

    // The changed To replaces the whole kept header, so the second address goes with the first. Cc
    // is not touched by this and stays, in the saved file and among the recipients.
    item.edit("To", "erin@example.org");
    item.saveAs(msg, mail::kSaveMsg);
    const std::string edited = python(headersScript, msg);
    EXPECT_NE(edited.find("erin@example.org> x1\n"), std::string::npos) << edited;
    EXPECT_EQ(edited.find("carl@"), std::string::npos) << edited;
    EXPECT_NE(edited.find("cc=Dora <dora@example.org> x1\n"), std::string::npos) << edited;
    EXPECT_EQ(mailhost::messageRecipients(item.data()),
              (std::vector<std::string>{"erin@example.org", "dora@example.org"}));
}

TEST_F(MailStoreFiles, ReadersRefuseWhatIsNotTheirs)
{
    mailhost::ItemData d;
    const struct {
        const char* text;
        bool card, calendar;
    } cases[] = {
        {"BEGIN:VCARD\r\nFN:A\r\nEND:VCARD\r\n", true, false},
        {"BEGIN:VCARD\r\nFN:A\r\n", false, false},   // never ends
        {"FN:A\r\nEND:VCARD\r\n", false, false},
        {"BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nSUMMARY:x\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n", false, true},
        {"BEGIN:VEVENT\r\nSUMMARY:x\r\nEND:VEVENT\r\n", false, false},   // outside a calendar
        {"", false, false},
        {"\r\n \r\n\t:\r\n", false, false},
    };
    // Both readers get every text, so each case also shows that a card is not taken for a calendar
    // or the other way round.
    for (const auto& c : cases) {
        EXPECT_EQ(mailhost::readVCard(c.text, d), c.card) << c.text;
        EXPECT_EQ(mailhost::readVCalendar(c.text, d), c.calendar) << c.text;
    }
    // Without an FN line the full name is made from N, where the family name comes first:
    // "Lee;Ann" gives "Ann Lee". In the note, \\n stands for a line break, and the folded line
    // loses its break and one space, so the second space stays and the text ends in "b c".
    ASSERT_TRUE(mailhost::readVCard("BEGIN:VCARD\r\nN:Lee;Ann\r\nNOTE:a\\nb\r\n  c\r\nEND:VCARD\r\n", d));
    EXPECT_EQ(d.props["FullName"], "Ann Lee");
    EXPECT_EQ(d.body, "a\nb c");
}

// Every reader on the seeds and on seeded mutations of them; the fuzzer's
// entry aborts on a name that could leave its folder.
TEST_F(MailStoreFiles, ReadersOnSeedsAndTheirMutations)
{
    std::vector<std::string> seeds;
    for (const auto& e : fs::directory_iterator(QAN_OFFICE_TEST_DATA "/mailseeds"))
        seeds.push_back(readAll(e.path().string()));
    // A folder lists its files in no fixed order. Sorting them makes the same round use the same
    // seed on each machine.
    std::sort(seeds.begin(), seeds.end());
    ASSERT_GE(seeds.size(), 5u);
    // The variable allows longer runs. A value that is not a positive number is passed over, and
    // 1500 rounds are made.
    const char* envIterations = std::getenv("QAN_FUZZ_ITERATIONS");
    const int iterations = envIterations && std::atoi(envIterations) > 0 ? std::atoi(envIterations) : 1500;
    // The fixed seed makes every run draw the same numbers, so the round number printed with a
    // failure is enough to meet it again.
    std::mt19937 random(115);
    // Pieces that mean something to the readers, such as line folds, block marks and encoded
    // words. The zero byte is built as a string of length one, because a plain literal would end
    // before it and give an empty piece.
    static const std::string pieces[] = {"\r\n", "\r\n ", ":", ";", "\\", "BEGIN:VCARD", "END:VCARD", "BEGIN:VEVENT",
                                         "--b", "filename=\"", "=?utf-8?b?", "/../", std::string(1, '\0')};
    for (int n = 0; n < iterations; ++n) {
        std::string data = seeds[static_cast<std::size_t>(n) % seeds.size()];
        for (int k = 0; k < 4; ++k) {
            // The position may be one past the last byte, where inserting and cutting are allowed.
            // Flipping and erasing need a byte that exists, so they take the remainder by the size
            // and do nothing to empty data.
            const std::size_t at = data.empty() ? 0 : random() % (data.size() + 1);
            switch (random() % 4) {
            case 0:
                if (!data.empty())
                    data[at % data.size()] ^= static_cast<char>(1u << (random() % 8));
                break;
            case 1: data.resize(at); break;
            case 2: data.insert(at, pieces[random() % std::size(pieces)]); break;
            default:
                if (!data.empty())
                    data.erase(at % data.size(), 1);
            }
        }
        // The store's reader of that name, not the helper at the top that reads a file. Its result
        // is not looked at: getting through the data without a crash is the test.
        mailhost::readAll(data);
        // The whole mutated text also serves as an attachment name, with line breaks, separators
        // and zero bytes in it. The name that comes out must not be empty, "..", or hold a
        // separator.
        const std::string name = cleanAttachmentName(data);
        ASSERT_TRUE(!name.empty() && name != ".." && name.find_first_of("/\\") == std::string::npos) << n;
    }
}

TEST_F(MailOnFakeHost, ASentMailCarriesItsPointerFileToTheServer)
{
    SmtpSink sink(folder / "smtp");
    ASSERT_TRUE(qantest::acceptsOnLoopback(sink.port));
    fs::create_directories(folder / "store");
    mailhost::Store store((folder / "store").string());
    store.setSmtp(sink.url());
    mailhost::ItemData d = MailStoreFiles::mail();
    // The mail starts without attachments, so the one that arrives can only be the pointer file.
    // The Cc address goes in as a kept header, which tests that such recipients are served as
    // well.
    d.files.clear();
    d.headers = {{"Cc", "Dora <dora@example.org>"}};
    auto item = store.create("Drafts", d);
    connect();
    FakeInspector window;
    window.current = item.get();
    response->newInspector(window);
    ASSERT_EQ(response->handlerCount(), 1);
    client.copies = {{0, {"documents.vyx"}}};
    answer(plat::IDYES);   // one pointer file
    button(window.bars, response->text(13151), response->text(13341))->click();
    ASSERT_EQ(item->count(), 1);
    std::string error;
    ASSERT_TRUE(item->userSend(&error)) << error;
    const fs::path received = sink.folder / "1.eml";
    // The server writes the mail in its own process, so the file is waited for, up to 250 times 20
    // ms or about five seconds.
    for (int i = 0; i < 250 && !fs::exists(received); ++i)
        ::usleep(20000);
    ASSERT_TRUE(fs::exists(received));
    const std::string got = python(kEmailScript, received.string());
    EXPECT_NE(got.find("subject=Pump report\n"), std::string::npos) << got;
    EXPECT_NE(got.find("file=documents.vyx:library copy of documents.vyx\n"), std::string::npos) << got;
    // Every recipient is on the envelope.
    EXPECT_EQ(readAll((sink.folder / "1.rcpt").string()), "ann@example.org\nbob@example.org\ndora@example.org\n");
    EXPECT_NE(store.folder("Sent"), nullptr);
    EXPECT_EQ(response->handlerCount(), 0) << "the sent item's close released the handler";
}

// No to the library's question leaves the close to the mail host, which asks
// about the user's own unsaved changes: they are kept or dropped as the user
// says, never dropped unasked.
TEST_F(MailOnFakeHost, NoToTheLibrarysQuestionKeepsTheUsersEditsAskedFor)
{
    fs::create_directories(folder / "store");
    mailhost::Store store((folder / "store").string());
    auto item = store.create("Drafts", MailStoreFiles::mail());
    connect();
    // Each case says whether there are unsaved edits, what the person answers the host, whether
    // the window closes, and the body the item holds then. Cancel keeps the edit in the open item
    // but writes nothing to disk.
    const struct {
        bool edit;
        int hostAnswer;   // to the host's own question about changes
        bool closes;
        const char* bodyAfter;
    } cases[] = {
        {false, 0, true, "The pumps ran."},
        {true, plat::IDYES, true, "edited"},
        {true, plat::IDNO, true, "The pumps ran."},
        {true, plat::IDCANCEL, false, "edited"},
    };
    for (const auto& c : cases) {
        // Puts the body back and saves it, so each case starts from an item without changes.
        // Otherwise the case without an edit would be asked about what an earlier one left behind.
        item->edit("Body", "The pumps ran.");
        item->save();
        FakeInspector window;
        window.current = item.get();
        response->newInspector(window);
        if (c.edit)
            item->edit("Body", "edited");
        answer(plat::IDNO);
        // Counts the host's own question: it must come once when there are edits and not at all
        // when there are none.
        int asked = 0;
        const bool closed = item->userClose([&] {
            ++asked;
            return c.hostAnswer;
        });
        EXPECT_EQ(closed, c.closes) << c.hostAnswer;
        EXPECT_EQ(asked, c.edit ? 1 : 0) << c.hostAnswer;
        EXPECT_EQ(item->data().body, c.bodyAfter) << c.hostAnswer;
        EXPECT_TRUE(client.added.empty());
        // A fresh store reads what is really on disk. After Cancel that is still the old body,
        // although the item in memory has the edited one.
        mailhost::Store reread((folder / "store").string());
        EXPECT_EQ(reread.folder("Drafts")->items[0]->data().body, c.closes ? c.bodyAfter : "The pumps ran.")
            << c.hostAnswer;
        // The item is still open after Cancel, so its edit is discarded and its window closed by
        // hand.
        if (!c.closes) {
            item->finishClose(mail::kCloseDiscard, {});
            window.close();
        }
    }
}

// The host's explorer and inspector with the library's bars in them, as
// people see them.
TEST_F(MailOnFakeHost, TheHostsWindowsCarryTheLibrarysBars)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Qt keeps a reference to argc and the pointers in argv for as long as the application lives,
    // which is longer than this test; hence the static storage.
    static int argc = 1;
    static char name[] = "integration_office_tests";
    static char* argv[] = {name, nullptr};
    // A process can have one application object, and another test may already have made it. It is
    // not deleted, so that later tests can use it too.
    if (!QApplication::instance())
        new QApplication(argc, argv);
    fs::create_directories(folder / "store");
    mailhost::Store store((folder / "store").string());
    store.create("Inbox", MailStoreFiles::mail());
    mailhost::ItemData second = MailStoreFiles::mail();
    second.props["Subject"] = "Valve order";
    store.create("Inbox", second);
    store.create("Contacts", mailhost::ItemData{40, {{"FullName", "Ann Lee"}, {"CompanyName", "Acme"}}, {}, {}, {}});
    auto host = std::make_shared<mailhost::HostApplication>(store);
    // The response is connected before any window is open, so both windows reach it through the
    // host's events, as they do while a person works.
    ASSERT_EQ(response->doBehavior(host.get(), 0), S_OK);
    mailhost::ExplorerWindow& explorer = host->openExplorer();
    explorer.showFolder("Inbox");
    mailhost::InspectorWindow& inspector = host->openInspector(store.folder("Inbox")->items[0]);
    ASSERT_EQ(response->handlerCount(), 2);
    for (QMainWindow* w : std::initializer_list<QMainWindow*>{&explorer, &inspector}) {
        // Lets Qt handle the pending show and layout events, without which a new toolbar might not
        // be visible yet.
        QCoreApplication::processEvents();
        auto* bar = w->findChild<QToolBar*>("Library Tools");
        ASSERT_NE(bar, nullptr);
        EXPECT_TRUE(bar->isVisible());
    }
    // The inbox holds two mails, and the contact in the other folder must not be counted.
    EXPECT_EQ(explorer.model().rowCount(), 2);
    std::vector<qantest::ShownControl> shown = {{"folders", explorer.findChild<QTreeWidget*>("folders")},
                                                {"items", explorer.findChild<QTableView*>("items")},
                                                {"tools", explorer.findChild<QToolBar*>("Library Tools")}};
    // The check returns how many of the named controls it found in order on the picture, so the
    // expected number is the length of the list: three here and five for the inspector.
    EXPECT_EQ(qantest::checkControlsOnScreen(&explorer, shown, QString(qantest::screenshotFolder()), "qanmailhost-explorer.png"),
              3);
    shown = {{"subject", inspector.findChild<QLineEdit*>("subject")},
             {"to", inspector.findChild<QLineEdit*>("to")},
             {"send", inspector.findChild<QPushButton*>("send")},
             {"close", inspector.findChild<QPushButton*>("close")},
             {"tools", inspector.findChild<QToolBar*>("Library Tools")}};
    EXPECT_EQ(qantest::checkControlsOnScreen(&inspector, shown, QString(qantest::screenshotFolder()),
                                             "qanmailhost-inspector.png"),
              5);
    // Saving from the explorer's bar: the selected item goes to the library.
    explorer.list()->selectRow(1);
    const QList<QAction*> actions = explorer.findChild<QToolBar*>("Library Tools")->actions();
    // Found by the text on the button, so the test takes the same way as a person would.
    const auto save = std::find_if(actions.begin(), actions.end(), [](QAction* a) { return a->text() == "Save to Library"; });
    ASSERT_NE(save, actions.end());
    (*save)->trigger();
    ASSERT_EQ(client.added.size(), 1u);
    EXPECT_NE(client.added[0].content.find("Subject: Valve order"), std::string::npos);
    // The list read anew, as the host does when its store changes, keeps
    // the row chosen.
    host->itemsChanged();
    const QModelIndexList still = explorer.list()->selectionModel()->selectedRows();
    ASSERT_EQ(still.size(), 1);
    EXPECT_EQ(still[0].row(), 1);
    inspector.close();
    explorer.close();
    QCoreApplication::processEvents();
    EXPECT_EQ(response->handlerCount(), 0);
    // The host and its store belong to this test and go before the fixture drops the response in
    // TearDown, so the response is disconnected here while both still exist.
    response->doBehavior(nullptr, 4);
}

} // namespace
