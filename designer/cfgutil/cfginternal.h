// designer/cfgutil/cfginternal.h — what the sources of QanCfgUt share: typed
// access to record fields by offset, owned records, the frame around every
// library call, messages and resource strings.
#pragma once

#include "designer/cfgutil/vyxcfgutil.h"

#include "core/objects/dmobj.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/session/session.h"
#include "platform/module.h"
#include "platform/window.h"
#include "platform/winuser.h"

#include <cstring>
#include <memory>
#include <string>

namespace cfgutil {

// The message-box, button and menu constants of the window model.
using namespace plat;

template <class Record>
LONG longAt(const Record* record, std::size_t offset)
{
    LONG value = 0;
    std::memcpy(&value, reinterpret_cast<const BYTE*>(record) + offset, sizeof value);
    return value;
}
template <class Record>
void setLongAt(Record* record, std::size_t offset, LONG value)
{
    std::memcpy(reinterpret_cast<BYTE*>(record) + offset, &value, sizeof value);
}
template <class Record>
char* textAt(Record* record, std::size_t offset)
{
    return reinterpret_cast<char*>(record) + offset;
}
void setTextAt(void* record, std::size_t offset, std::size_t size, const char* text);
// A fixed-size text field as a string (stops at the first NUL or the size).
std::string fieldText(const char* field, std::size_t size);
template <std::size_t N>
std::string fieldText(const char (&field)[N])
{
    return fieldText(field, N);
}
template <std::size_t N>
void setField(char (&field)[N], const std::string& text)
{
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), text.size() < N - 1 ? text.size() : N - 1);
}

// A record allocated for one operation and freed with it.
struct ObjectFree {
    void operator()(DmObj* object) const;
};
using ObjectPtr = std::unique_ptr<DmObj, ObjectFree>;
ObjectPtr newObject(LONG libType, LONG objType);
template <class T>
T* as(const ObjectPtr& object)
{
    return reinterpret_cast<T*>(object.get());
}

LONG libraryType(const ClientLib* lib);

// The wait cursor with the mouse captured, and the status window held in
// mode 3, for the length of one library call; restored on every path.
class LibraryCallFrame {
public:
    explicit LibraryCallFrame(plat::HWND window, bool statusMode = true);
    ~LibraryCallFrame();
    LibraryCallFrame(const LibraryCallFrame&) = delete;
    LibraryCallFrame& operator=(const LibraryCallFrame&) = delete;

private:
    plat::HWND window_;
    plat::HCURSOR saved_{};
    bool statusMode_;
};

// The wait cursor alone (node and tree operations).
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    plat::HWND window_{};   // the window that holds the mouse while the cursor waits
    plat::HCURSOR saved_{};
};

// The language resource library, the module every dialog and string of the
// utilities comes from; the message library for message boxes.
plat::ModuleHandle resourceModule();
plat::ModuleHandle messageModule();
std::string resourceString(UINT id);
// A resource string formatted with %1... inserts (texts).
std::string formatResource(UINT id, std::initializer_list<const char*> inserts);

// A message box of a message code (its low word is the text id) with text
// inserts: caption 2050 (errors) or 2049 (questions). The button pressed.
int showMessage(HRESULT code, plat::HWND owner, UINT type, std::initializer_list<const char*> inserts);
// The library's error of a command, formatted; shown in message 0x80044E16
// when not empty.
void showLibraryError(const CfgCmd* command, plat::HWND owner);

// A fresh configuration command record for the library (or type 0).
ObjectPtr newCommand(const ClientLib* lib, LONG code);
// A fresh search record: scope, type, maximum, more-results flag 0.
ObjectPtr newSearch(const ClientLib* lib, LONG scope, LONG type, LONG subKind, LONG objectType, LONG maxResults);

// Frees a search result list by the form the search produced.
void freeResults(utlVyxList* list, LONG scope, LONG type);

// The window of the tree control (where the reload messages go).
plat::HWND treeWindowOf(plat::HWND tree);
plat::Control* treeControlOf(plat::HWND tree);

// After the object behind the node was deleted from its library: every other
// folder of the tree that lists the same object (a class's states, a state's
// roles) is read again, so that none goes on showing it. The node's own folder
// and those holding the node are left to the caller, which refreshes the one.
void reloadOtherListings(plat::HWND tree, CfgNode* deleted);

// The user and group dialog: selection mode (link null) appends the chosen
// entries to names; link mode links each chosen name below the link.
HRESULT runUserGroupDialog(bool groups, const CfgLink* link, utlVyxList* names, LONG maxCount, ClientLib* lib,
                           LONG source, plat::HWND window);

}  // namespace cfgutil
