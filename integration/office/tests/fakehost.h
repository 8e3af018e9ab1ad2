// integration/office/tests/fakehost.h — a scripted office host (the object
// model the response objects call) and a scripted client behind the
// integration API, for the framework's and the host libraries' tests.
#pragma once

#include "core/objects/records/clientcfgrecords.h"
#include "integration/office/framework/appresponse.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fake {

using namespace office;

struct FakeProperty final : Property {
    // The getters hand back these fields untouched, so a test sets a property up by writing them
    // directly and needs no setValue for it.
    std::string name_;
    PropType type_ = PropType::String;
    PropValue value_;
    bool failSet = false;
    std::string name() override { return name_; }
    PropType type() override { return type_; }
    PropValue value() override { return value_; }
    void setValue(const PropValue& v) override;
};

struct FakeProperties final : Properties {
    // Each property is allocated on its own, so a FakeProperty reference a test keeps stays good
    // when the list grows and the vector moves its pointers.
    std::vector<std::unique_ptr<FakeProperty>> list;
    FakeProperty& put(const std::string& name, const std::string& text, PropType type = PropType::String);
    int count() override { return static_cast<int>(list.size()); }
    Property& item(int index) override;
    Property* find(const std::string& name) override;
    Property& add(const std::string& name, PropType type) override;
    std::string text(const std::string& name);
};

struct FakeField final : Field {
    int kind_ = 2;
    bool locked_ = false;
    std::string code_;
    // Counts every call to update(), also on a field whose locked_ is true. A test can therefore
    // tell a locked field that was left alone (0) from one that was updated all the same.
    int updates = 0;
    int kind() override { return kind_; }
    bool locked() override { return locked_; }
    std::string code() override { return code_; }
    void update() override { ++updates; }
};

struct FakeFields final : Fields {
    // Returned by locked() as it stands and not worked out from the fields: with two locked fields
    // in the list it is still 0 until a test sets it.
    int allLocked = 0;
    std::vector<std::unique_ptr<FakeField>> list;
    FakeField& put(const std::string& code, bool locked = false, int kind = 2);
    int locked() override { return allLocked; }
    int count() override { return static_cast<int>(list.size()); }
    Field& item(int index) override;
};

struct FakeSection final : Section {
    std::vector<std::unique_ptr<FakeFields>> headers, footers;
    int headerCount() override { return static_cast<int>(headers.size()); }
    // Indexes count from 1, as in the office's own collections: headerFields(1) is headers[0]. An
    // index of 0 turns into a huge unsigned number, so at() throws std::out_of_range for it just
    // as for one past the end.
    Fields& headerFields(int index) override { return *headers.at(index - 1); }
    int footerCount() override { return static_cast<int>(footers.size()); }
    Fields& footerFields(int index) override { return *footers.at(index - 1); }
};

// The spreadsheet's and the presentation program's objects, each call
// written to one log as "<call>(<arguments>)".
struct FakeOleObject final : OleObject {
    // Not owned, and null until it is set; the vector it points to has to outlive this object.
    std::vector<std::string>* log = nullptr;
    int number = 0;   // 1 for the sheet's first object
    void invoke(std::int32_t dispid) override;
};

// One object stands for both the sheet and its collection of OLE objects, so the methods of either
// interface reach the same calls list and the same addFails switch.
struct FakeSheet final : Sheet, OleObjects {
    bool worksheet = true;
    bool addFails = false;
    std::vector<std::string> calls;
    std::vector<std::unique_ptr<FakeOleObject>> objects;
    OleObjects& oleObjects() override;
    OleObject& add(const std::string& file, bool link) override;
};

struct FakeShapes final : Shapes {
    std::vector<std::string> calls;
    bool fails = false;
    void addOLEObject(int left, int top, int width, int height, const std::string& file, bool link) override;
};

struct FakeSlide final : Slide {
    FakeShapes shapesOf;
    // Gives the slide's own member each time, so the calls made on one slide gather in one list,
    // apart from those of other slides.
    Shapes& shapes() override { return shapesOf; }
};

struct FakeSlides final : Slides {
    std::vector<std::unique_ptr<FakeSlide>> list;
    int count() override { return static_cast<int>(list.size()); }
    Slide& item(int index) override;
};

// Declared ahead because a document points back at its application, while the application, defined
// further down, owns its documents.
struct FakeApplication;

struct FakeDocument final : Document {
    // A back pointer that does not own: the application holds its documents in docs, so owning
    // here would make a circle.
    FakeApplication* app = nullptr;
    std::string name_, fullName_;
    // Starts true, and addOLEObject does not clear it. A test that needs a document with unsaved
    // changes sets it to false itself.
    bool saved_ = true;
    bool closed = false;
    bool master = false, sub = false;
    int saves = 0;
    bool saveFails = false;
    std::string saveAsFile;          // the file a never-saved document is saved to (Save As)
    std::vector<std::string> calls;  // "save", "saveAs", "close", "close(no)"
    // The file and the link flag of each addOLEObject call, in call order with repeats kept. These
    // calls do not show up in the calls list above.
    std::vector<std::pair<std::string, bool>> oleObjects;
    bool addin = false;
    FakeSlides slideList;   // a presentation's; none for other documents
    FakeProperties builtin, custom;
    FakeFields body;
    std::vector<std::unique_ptr<FakeSection>> sections;

    std::string name() override { return name_; }
    std::string fullName() override { return fullName_; }
    bool saved() override { return saved_; }
    void setSaved(bool s) override { saved_ = s; }
    void save() override;
    void saveAs() override;
    // Three cases arrive here: no value, true and false. Testing the optional itself only asks
    // whether a value was given, so an explicit false has to be read from the value.
    void close(std::optional<bool> saveChanges) override;
    bool isMasterDocument() override { return master; }
    bool isSubdocument() override { return sub; }
    Properties& builtinProperties() override { return builtin; }
    Properties& customProperties() override { return custom; }
    Fields& fields() override { return body; }
    int sectionCount() override { return static_cast<int>(sections.size()); }
    // Counted from 1 like the headers and footers of a section; 0 or a number above sectionCount()
    // throws std::out_of_range.
    Section& section(int index) override { return *sections.at(index - 1); }
    void addOLEObject(const std::string& file, bool link) override { oleObjects.emplace_back(file, link); }
    bool isAddin() override { return addin; }
    Slides& slides() override;
    FakeSlides& withSlides(int count);
};

struct FakeControls;

struct FakeControl final : Control {
    int type_ = kControlButton;
    int id_ = 0;
    std::string caption_, parameter_, tag_, picture;
    // All three start false, so a true found later shows that something set it, and a control the
    // code forgot to enable or show stands out.
    bool enabled = false, visible = false, beginGroup = false;
    int style = 0, resets = 0;
    ClickHandler handler;
    // A pointer because FakeControls is only declared at this point, and a member by value would
    // need its definition. It is null until a collection is assigned.
    std::unique_ptr<FakeControls> children;

    int type() override { return type_; }
    int id() override { return id_; }
    std::string caption() override { return caption_; }
    void setCaption(const std::string& c) override { caption_ = c; }
    void setEnabled(bool e) override { enabled = e; }
    void setVisible(bool v) override { visible = v; }
    void setBeginGroup(bool b) override { beginGroup = b; }
    void setStyle(int s) override { style = s; }
    void setPicture(const std::string& file) override { picture = file; }
    std::string parameter() override { return parameter_; }
    void setParameter(const std::string& p) override { parameter_ = p; }
    std::string tag() override { return tag_; }
    void setTag(const std::string& t) override { tag_ = t; }
    // Only counts. Caption, picture, tag and the other fields keep their values, so a test sees
    // what was set before the reset as well as after it.
    void reset() override { ++resets; }
    Controls& controls() override;
    // A control keeps one handler: setting a second replaces the first.
    void setClickHandler(ClickHandler h) override { handler = std::move(h); }
    // A click as the host delivers it; the CancelDefault the handler left.
    bool click();
};

struct FakeControls final : Controls {
    std::vector<std::unique_ptr<FakeControl>> list;
    // A pointer, so that several collections can draw on one counter such as FakeBars::nextId and
    // not give the same id twice. It is null until set and not owned.
    int* nextId = nullptr;
    int count() override { return static_cast<int>(list.size()); }
    Control* find(const std::string& caption) override;
    Control& add(int type, std::optional<int> before, bool temporary) override;
    std::vector<std::string> captions() const;
};

struct FakeBar final : CommandBar {
    std::string name_;
    int position = 0;
    bool menuBar = false, visible = false;
    int left_ = 0, top_ = 0, popups = 0;
    FakeControls items;
    std::string name() override { return name_; }
    void setVisible(bool v) override { visible = v; }
    int left() override { return left_; }
    int top() override { return top_; }
    // Stored without any clamping to a screen: after setLeft(-50), left() answers -50.
    void setLeft(int l) override { left_ = l; }
    void setTop(int t) override { top_ = t; }
    Controls& controls() override { return items; }
    void showPopup() override { ++popups; }
};

struct FakeBars final : CommandBars {
    std::vector<std::unique_ptr<FakeBar>> bars;
    // Collections may point at this member through FakeControls::nextId, so the FakeBars must stay
    // where it is as long as they are used.
    int nextId = 1000;
    FakeBar& put(const std::string& name);
    CommandBar& add(const std::string& name, int position, bool menuBar, bool temporary) override;
    CommandBar& item(const std::string& name) override;
    // The menu bar is looked up by this name and not by the menuBar flag, so a test's bar has to
    // carry exactly this name to be the active one.
    CommandBar& activeMenuBar() override { return item("Menu Bar"); }
    std::vector<Control*> findControls(int type, int id) override;
    FakeBar* find(const std::string& name);
};

struct FakeApplication final : Application {
    // Plain fields, so a test plays another host or version by overwriting them before the code
    // under test asks.
    std::string name_ = "Microsoft Word", version_ = "11.0";
    FakeBars bars;
    int activations = 0;
    // Room for one listener, not owned: a second advise() replaces the first and advise(nullptr)
    // clears it. A listener has to be taken off before it is destroyed if events may still follow.
    AppEvents* sink = nullptr;
    std::vector<std::unique_ptr<FakeDocument>> docs;
    std::vector<std::string> opened;
    FakeSheet sheet;

    struct Docs final : Documents {
        // A nested struct has no link to its outer object by itself, so this pointer carries it.
        // The braces after documentsOf start it as null, and it has to be set before the methods
        // can reach the application.
        FakeApplication* app;
        int count() override;
        Document& item(int index) override;
        Document& open(const std::string& file) override;
    } documentsOf{};

    FakeApplication();
    FakeDocument& addDocument(const std::string& name, const std::string& fullName);
    std::string name() override { return name_; }
    std::string version() override { return version_; }
    Documents& documents() override { return documentsOf; }
    Document* activeDocument() override;
    CommandBars& commandBars() override { return bars; }
    void activate() override { ++activations; }
    void advise(AppEvents* s) override { sink = s; }
    Sheet& activeSheet() override;
    // The host's close of a document: the event, then the close unless cancelled.
    bool closeByUser(FakeDocument& document);
};

// One processed operation as the client saw it.
struct SeenOperation {
    // The texts are held as strings of their own, so a record can still be read after the
    // operation it tells of has ended.
    int32_t opCmd = 0;
    uint32_t callFlags = 0;
    uint32_t opFlags = 0;
    int32_t closeReason = 0;
    int32_t appType = 0;
    std::string appName, prompt, fileSpec, valueName;
    LONG cmdId = 0;
    struct Doc {
        std::string file, library;
        int32_t hostDocCode = 0;
        bool hasProfile = false;
    };
    std::vector<Doc> docs;
};

// The client behind the integration API, scripted.
struct FakeClient {
    // The three statuses start as success, so a fresh client takes the straight path and a test
    // changes only the step it wants to fail. The answer after a wait is separate from the first,
    // so the two can differ.
    int32_t running = vyxAppIntOpStatusSuccess;
    int32_t login = vyxAppIntOpStatusSuccess;
    int32_t loginAfterWait = vyxAppIntOpStatusSuccess;
    int starts = 0;
    std::vector<std::pair<int, int>> waits;   // seconds, show
    // One library for each file, the path compared letter by letter: "/a/Plan.doc" and
    // "/a/plan.doc" are two entries.
    std::map<std::string, std::string> tracked;   // file -> library
    int32_t selectStatus = vyxAppIntOpStatusSuccess;
    std::string selectedLibrary = "Default";
    int32_t closeChoice = VYXAPPINT_CLOSE_NOTHING;
    // What the client answers an add or a check-in: S_OK once it took the
    // document, the form's cancel (2) or a failure.
    int32_t handOverAnswer = 0;
    bool startBringsDesktop = true;   // the offer to start the desktop is taken
    // Called as the client takes each operation other than the look-ups.
    std::function<void(const SeenOperation&)> onFlow;
    std::vector<std::pair<int32_t, std::string>> openAnswers;   // status, file, used in order
    std::unique_ptr<AppIntegrationCfg> cfg;
    bool libraryFails = false;
    std::map<std::string, std::unique_ptr<MenuCfg>> menus;
    // A list and not a map like menus, so the exchanges keep their order and two may bear the same
    // name.
    std::vector<std::unique_ptr<ProfUpdateCfg>> exchanges;
    int32_t exchangeListResult = 0;   // what reading the exchanges' names answers; a failure gives none
    std::map<std::string, std::string> profileValues;   // attribute -> value, for %attr% in library specs
    // Pairs in a list, so a value assigned twice to one attribute can show as two entries, where a
    // map would keep one.
    std::vector<std::pair<std::string, std::string>> assigned;   // library attribute, value
    // flows() returns its list by value, so one taken before an action does not grow with it and
    // has to be taken again afterwards.
    std::vector<SeenOperation> seen;
    // What asking whether a library takes an add answers, and the libraries asked about.
    int32_t takesAdds = 0;
    std::vector<std::string> addsAsked;

    FakeClient();
    // With a declared destructor and a unique_ptr member the client can be neither copied nor
    // moved, so pointers to it hold for its whole life.
    ~FakeClient();
    const ClientApi& api() const;
    // The operations other than the tracking and profile look-ups.
    std::vector<SeenOperation> flows() const;

    MenuCfg& menu(const std::string& name);
    void addMenuItem(const std::string& menuName, int type, const std::string& label, LONG cmdId,
                     const std::string& submenu = {}, int position = 1);
    void defineMenu(int slot, int roleValue, int additions, const std::string& menuName, const std::string& label);
    ProfUpdateCfg& exchange(const std::string& name, DWORD mode);
    // The mode belongs to the whole exchange and is given to exchange(); direction, assign and
    // option are given for each entry.
    void addExchangeEntry(ProfUpdateCfg& cfg, DWORD direction, DWORD assign, DWORD option, const std::string& libAttr,
                          const std::string& appSpec, const std::string& defaultValue = {});
};

} // namespace fake
