// designer/cfgutil/cfgcommon.cpp — what the sources of QanCfgUt share.

#include "designer/cfgutil/cfginternal.h"

#include "core/objects/errors/dmerror.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/formatmsg.h"
#include "core/util/langdll.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/sysutil.h"
#include "platform/langlib.h"
#include "platform/window.h"

#include <cstdio>
#include <vector>

namespace cfgutil {

constexpr UINT kErrorCaption = 2050;
constexpr UINT kQuestionCaption = 2049;
constexpr std::size_t kLibraryErrorSize = 512;

// Clears the whole field, then copies at most size - 1 bytes, so the text stays terminated: an
// 80-character name in a 65-byte field keeps its first 64. A null text leaves the field empty. The
// size must be at least 1, or size - 1 wraps round.
void setTextAt(void* record, std::size_t offset, std::size_t size, const char* text)
{
    char* field = static_cast<char*>(record) + offset;
    std::memset(field, 0, size);
    if (text)
        std::memcpy(field, text, strnlen(text, size - 1));
}

std::string fieldText(const char* field, std::size_t size)
{
    // The length is bounded by the field size, so a field filled to its last byte without a
    // terminator is still read within its limits.
    return std::string(field, strnlen(field, size));
}

void ObjectFree::operator()(DmObj* object) const
{
    vyxdmobj_ObjectAllocFree(&object);
}

ObjectPtr newObject(LONG libType, LONG objType)
{
    DmObj* object = nullptr;
    if (FAILED(vyxdmobj_ObjectAllocInitialize(&object, libType, objType, nullptr)))
        return nullptr;
    return ObjectPtr(object);
}

LONG libraryType(const ClientLib* lib)
{
    // A null library gives vyxLibTypeNone, which lets newCommand and newSearch build records
    // without one.
    return lib ? lib->session.hdr.libType : vyxLibTypeNone;
}

LibraryCallFrame::LibraryCallFrame(plat::HWND window, bool statusMode) : window_(window), statusMode_(statusMode)
{
    // The call stores the previous cursor in saved_, which the destructor hands back with the same
    // window.
    vyxutil_utlSetWaitCursor(1, window_, &saved_);
    if (statusMode_)
        vyxdmmsg_dialogsStatusMsgSetDisplayMode(3);
}

LibraryCallFrame::~LibraryCallFrame()
{
    // Undoes the constructor's steps in reverse order: mode 4 ends the mode 3 set there, then the
    // cursor is restored.
    if (statusMode_)
        vyxdmmsg_dialogsStatusMsgSetDisplayMode(4);
    vyxutil_utlSetWaitCursor(0, window_, &saved_);
}

// The active window is remembered at construction because another may be active by the time the
// destructor runs, and the release must go to the window that took the mouse.
WaitCursor::WaitCursor() : window_(plat::activeWindow())
{
    vyxutil_utlSetWaitCursor(1, window_, &saved_);
}

// The window that took the mouse gives it back: kept, it would take every
// later click of the person's (a button, the menu bar) for itself.
WaitCursor::~WaitCursor()
{
    vyxutil_utlSetWaitCursor(0, window_, &saved_);
}

plat::ModuleHandle resourceModule()
{
    return vyxutil_utilGetLanguageDllHandle("QanRscs");
}

plat::ModuleHandle messageModule()
{
    return vyxutil_utilGetLanguageDllHandle("QanMsgs");
}

std::string resourceString(UINT id)
{
    std::string text;
    plat::loadString(resourceModule(), id, text);
    return text;
}

namespace {

// Formats with up to six text inserts (the varargs of the formatter).
DWORD formatInserts(char* buffer, std::size_t size, plat::ModuleHandle module, UINT id,
                    std::initializer_list<const char*> inserts)
{
    std::vector<const char*> a(inserts);
    // Missing inserts become empty strings so that the formatter never gets an undefined argument;
    // inserts beyond the sixth are dropped.
    a.resize(6, "");
    return vyxutil_utlRscFormatMsg(buffer, size, module, id, a[0], a[1], a[2], a[3], a[4], a[5]);
}

}  // namespace

std::string formatResource(UINT id, std::initializer_list<const char*> inserts)
{
    char buffer[1024] = {};
    // A nonzero return counts as failure and yields an empty string, whatever the buffer holds.
    if (formatInserts(buffer, sizeof buffer, resourceModule(), id, inserts) != 0)
        return {};
    return buffer;
}

int showMessage(HRESULT code, plat::HWND owner, UINT type, std::initializer_list<const char*> inserts)
{
    // The low word selects the text: 0x80044E16 gives 0x4E16, which is 19990.
    const UINT textId = static_cast<DWORD>(code) & 0xFFFFu;
    // The mask removes the button bits, so a question icon is recognised whichever buttons are
    // combined with it.
    const UINT caption = (type & MB_ICONMASK) == MB_ICONQUESTION ? kQuestionCaption : kErrorCaption;
    if (!owner)
        owner = plat::focusWindow();
    std::vector<const char*> a(inserts);
    a.resize(6, "");
    return static_cast<int>(
        vyxdmmsg_dialogsDisplayMsg(owner, messageModule(), type, caption, textId, a[0], a[1], a[2], a[3], a[4], a[5]));
}

void showLibraryError(const CfgCmd* command, plat::HWND owner)
{
    // The extra byte is never offered to the formatter, so the text stays terminated even if all
    // 512 bytes are written.
    char text[kLibraryErrorSize + 1] = {};
    vyxdmerror_formatVyxMsg(text, kLibraryErrorSize, &command->errorDesc);
    if (text[0])
        showMessage(VYXCFG_E_LIBRARY_ERROR, owner, MB_ICONERROR, {text});
}

ObjectPtr newCommand(const ClientLib* lib, LONG code)
{
    ObjectPtr command = newObject(libraryType(lib), vyxDmObjTypeCfgCmd);
    if (command)
        setLongAt(command.get(), kCfgCmdCode, code);
    return command;
}

ObjectPtr newSearch(const ClientLib* lib, LONG scope, LONG type, LONG subKind, LONG objectType, LONG maxResults)
{
    ObjectPtr search = newObject(libraryType(lib), vyxDmObjTypeVyxSearch);
    if (!search)
        return search;
    setLongAt(search.get(), kCfgSearchScope, scope);
    setLongAt(search.get(), kCfgSearchType, type);
    setLongAt(search.get(), kCfgSearchSubKind, subKind);
    setLongAt(search.get(), kCfgSearchObjectType, objectType);
    setLongAt(search.get(), kCfgSearchMaxResults, maxResults);
    // Paging loops read this field after each call, so it starts at 0 and another page is fetched
    // only if the call sets it.
    setLongAt(search.get(), kCfgSearchMoreResults, 0);
    return search;
}

void freeResults(utlVyxList* list, LONG scope, LONG type)
{
    // Scope is tested before type because name searches return name entries whatever their type:
    // scope 3 with type 1 is still a name list, while scope 1 with type 1 holds full objects.
    if (scope >= 2 && scope <= 4)
        vyxdmobj_NameListFree(list);
    else if (type == 1)
        vyxdmobj_ObjectListFree(list);
    else
        vyxdmobj_PartialObjectListFree(list);
}

plat::Control* treeControlOf(plat::HWND tree)
{
    // Gives null both for a handle without a control and for a control of another kind, so
    // treeWindowOf returns an empty handle in either case.
    plat::Control* control = plat::controlFromHandle(tree);
    return control && control->kind() == plat::ControlKind::kTree ? control : nullptr;
}

plat::HWND treeWindowOf(plat::HWND tree)
{
    plat::Control* control = treeControlOf(tree);
    return control ? control->window().handle() : plat::HWND{};
}

}  // namespace cfgutil
