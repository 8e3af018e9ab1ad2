// integration/office/framework/hostmodel.h — the office host's object model as
// the response objects call it: application, documents, document
// properties, fields, command bars and events.
//
// Plain C++ on purpose: the host bridge over UNO (integration/office/unohost)
// implements it without any UNO type showing here, and the tests script a
// host of their own. A call the host cannot carry out throws HostError, as
// an object-model call raises a COM error; the flows catch it where they
// test the call's result and leave the rest to the event's handler, which
// shows it in the COM-error box.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace office {

struct HostError {
    std::int32_t hr;
    std::string description;
};

// Office document property types.
enum class PropType : int { Number = 1, Boolean = 2, Date = 3, String = 4, Float = 5 };

// A property's value as the host gives it.
struct PropValue {
    enum class Kind { Empty, Text, Number, Float, Boolean, Date } kind = Kind::Empty;
    std::string text;     // Text; Date as the host shows it
    double number = 0;    // Number, Float
    bool flag = false;    // Boolean

    static PropValue ofText(std::string t)
    {
        PropValue v;
        v.kind = Kind::Text;
        v.text = std::move(t);
        return v;
    }
};

class Property {
public:
    virtual ~Property() = default;
    virtual std::string name() = 0;
    virtual PropType type() = 0;
    virtual PropValue value() = 0;
    virtual void setValue(const PropValue& value) = 0;
};

class Properties {
public:
    virtual ~Properties() = default;
    virtual int count() = 0;
    virtual Property& item(int index) = 0;                     // from 1
    virtual Property* find(const std::string& name) = 0;       // ignoring case; null when none
    virtual Property& add(const std::string& name, PropType type) = 0;   // empty value, not linked
};

// A field of a story. Kind 2 is a field whose result the host computes and
// keeps in the text (a document-property field).
class Field {
public:
    virtual ~Field() = default;
    virtual int kind() = 0;
    virtual bool locked() = 0;
    virtual std::string code() = 0;
    virtual void update() = 0;
};

class Fields {
public:
    virtual ~Fields() = default;
    virtual int locked() = 0;          // 1 when every field is locked
    virtual int count() = 0;
    virtual Field& item(int index) = 0;   // from 1
};

class Section {
public:
    virtual ~Section() = default;
    virtual int headerCount() = 0;
    virtual Fields& headerFields(int index) = 0;   // from 1
    virtual int footerCount() = 0;
    virtual Fields& footerFields(int index) = 0;
};

// An object embedded in or linked to a sheet. The spreadsheet's members
// are reached by number too: kOleObjectDelete removes the object.
inline constexpr std::int32_t kOleObjectDelete = static_cast<std::int32_t>(0x80010075u);

class OleObject {
public:
    virtual ~OleObject() = default;
    virtual void invoke(std::int32_t dispid) = 0;   // a member without arguments
};

class OleObjects {
public:
    virtual ~OleObjects() = default;
    virtual OleObject& add(const std::string& file, bool link) = 0;
};

// The active sheet of a spreadsheet; the host throws when it is not a
// worksheet (a chart sheet has no OLE objects).
class Sheet {
public:
    virtual ~Sheet() = default;
    virtual OleObjects& oleObjects() = 0;
};

class Shapes {
public:
    virtual ~Shapes() = default;
    virtual void addOLEObject(int left, int top, int width, int height, const std::string& file, bool link) = 0;
};

class Slide {
public:
    virtual ~Slide() = default;
    virtual Shapes& shapes() = 0;
};

class Slides {
public:
    virtual ~Slides() = default;
    virtual int count() = 0;
    virtual Slide& item(int index) = 0;   // from 1
};

inline constexpr std::int32_t kHostNoInterface = static_cast<std::int32_t>(0x80004002u);

class Document {
public:
    virtual ~Document() = default;
    virtual std::string name() = 0;
    virtual std::string fullName() = 0;   // equals name() while the document has no file
    virtual bool saved() = 0;
    virtual void setSaved(bool saved) = 0;
    virtual void save() = 0;              // a document without a file asks for one
    virtual void saveAs() = 0;            // under the current name
    // saveChanges missing: the host's own rule; false: discard. The object
    // may be gone afterwards: callers keep no reference past it.
    virtual void close(std::optional<bool> saveChanges = std::nullopt) = 0;
    virtual bool isMasterDocument() = 0;
    virtual bool isSubdocument() = 0;
    virtual Properties& builtinProperties() = 0;
    virtual Properties& customProperties() = 0;
    virtual Fields& fields() = 0;
    virtual int sectionCount() = 0;
    virtual Section& section(int index) = 0;   // from 1
    virtual void addOLEObject(const std::string& file, bool link) = 0;   // at the insertion point
    // A spreadsheet's add-in workbook, which is not the user's.
    virtual bool isAddin() { return false; }
    // A presentation's slides.
    virtual Slides& slides() { throw HostError{kHostNoInterface, "the document has no slides"}; }
};

class Documents {
public:
    virtual ~Documents() = default;
    virtual int count() = 0;
    virtual Document& item(int index) = 0;   // from 1
    virtual Document& open(const std::string& file) = 0;
};

inline constexpr int kControlButton = 1;
inline constexpr int kControlPopup = 10;
inline constexpr int kButtonIconAndCaption = 3;

class Controls;

class Control {
public:
    using ClickHandler = std::function<void(Control& control, bool& cancelDefault)>;
    virtual ~Control() = default;
    virtual int type() = 0;
    virtual int id() = 0;
    virtual std::string caption() = 0;
    virtual void setCaption(const std::string& caption) = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual void setVisible(bool visible) = 0;
    virtual void setBeginGroup(bool begin) = 0;
    virtual void setStyle(int style) = 0;
    // The picture from an image file, set on the button itself.
    virtual void setPicture(const std::string& imageFile) = 0;
    virtual std::string parameter() = 0;
    virtual void setParameter(const std::string& parameter) = 0;
    virtual std::string tag() = 0;
    virtual void setTag(const std::string& tag) = 0;
    virtual void reset() = 0;
    virtual Controls& controls() = 0;   // a popup's
    // Connects the click event (an empty handler disconnects it).
    virtual void setClickHandler(ClickHandler handler) = 0;
};

class Controls {
public:
    virtual ~Controls() = default;
    virtual int count() = 0;
    virtual Control* find(const std::string& caption) = 0;   // null when none
    virtual Control& add(int type, std::optional<int> before, bool temporary) = 0;
};

class CommandBar {
public:
    virtual ~CommandBar() = default;
    virtual std::string name() = 0;
    virtual void setVisible(bool visible) = 0;
    virtual int left() = 0;
    virtual int top() = 0;
    virtual void setLeft(int left) = 0;
    virtual void setTop(int top) = 0;
    virtual Controls& controls() = 0;
    virtual void showPopup() = 0;   // at the mouse position
};

class CommandBars {
public:
    virtual ~CommandBars() = default;
    virtual CommandBar& add(const std::string& name, int position, bool menuBar, bool temporary) = 0;
    virtual CommandBar& item(const std::string& name) = 0;
    virtual CommandBar& activeMenuBar() = 0;
    virtual std::vector<Control*> findControls(int type, int id) = 0;
};

// The host's application events, as the response object subscribes to them.
class AppEvents {
public:
    virtual ~AppEvents() = default;
    virtual void documentOpen(Document& document) = 0;
    virtual void documentBeforeClose(Document& document, bool& cancel) = 0;
    virtual void windowBeforeRightClick(bool& cancel) = 0;
    virtual void documentBeforeSave(Document&, bool& /*cancel*/) {}
    virtual void documentBeforePrint(Document&, bool& /*cancel*/) {}
};

// What every host answers by name, whatever its object model.
class HostIdentity {
public:
    virtual ~HostIdentity() = default;
    virtual std::string name() = 0;
    virtual std::string version() = 0;
};

class Application : public HostIdentity {
public:
    virtual Documents& documents() = 0;
    virtual Document* activeDocument() = 0;   // null when none is open
    virtual CommandBars& commandBars() = 0;
    virtual void activate() = 0;
    virtual void advise(AppEvents* sink) = 0;   // null unadvises
    // The spreadsheet's active sheet.
    virtual Sheet& activeSheet() { throw HostError{kHostNoInterface, "the application has no sheets"}; }
};

} // namespace office
