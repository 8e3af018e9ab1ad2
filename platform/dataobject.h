// platform/dataobject.h — data objects: the data of a drag-and-drop or of
// the clipboard, offered in one or more clipboard formats.
//
// A data object answers GetData for a format with a storage medium; here
// every medium is a global memory block (TYMED_HGLOBAL, platform/globalmem.h).
// The caller owns the medium it receives and gives it back with
// ReleaseStgMedium: the block is freed, or, when the medium names a release
// object, that object is released instead (the block is then its owner's).
//
// Dropped files travel as CF_HDROP: a DROPFILES header, then the file names
// from offset pFiles, each ending with a NUL, the list ending with an empty
// name. Names are UTF-8 (fWide 0) or UTF-16 (fWide 1).
//
// Clipboard formats of the suite's own are registered by name; the same name
// (ignoring case) gives the same number for the life of the process.
#pragma once

#include "platform/export.h"
#include "platform/globalmem.h"
#include "platform/guid.h"
#include "platform/types.h"
#include "platform/unknown.h"

#include <functional>
#include <string>
#include <vector>

namespace plat {

using CLIPFORMAT = WORD;
inline constexpr CLIPFORMAT CF_HDROP = 15;

inline constexpr DWORD DVASPECT_CONTENT = 1;
inline constexpr DWORD TYMED_NULL = 0;
inline constexpr DWORD TYMED_HGLOBAL = 1;

inline constexpr HRESULT DV_E_FORMATETC = hresult(0x80040064);
inline constexpr HRESULT DV_E_TYMED = hresult(0x80040069);
inline constexpr HRESULT DV_E_DVASPECT = hresult(0x8004006B);

// What a drop does with the data, as a drop target answers it.
inline constexpr DWORD DROPEFFECT_NONE = 0;
inline constexpr DWORD DROPEFFECT_COPY = 1;
inline constexpr DWORD DROPEFFECT_MOVE = 2;

// What is asked for: the format, the aspect, the index (-1: all) and the
// media the caller takes (TYMED_ bits).
struct FORMATETC {
    CLIPFORMAT cfFormat;
    void* ptd;        // target device; always null here
    DWORD dwAspect;
    LONG lindex;
    DWORD tymed;
};

// What is handed over: the medium's kind, its block, and the object that owns
// the block when the receiver must not free it.
struct STGMEDIUM {
    DWORD tymed;
    HGLOBAL hGlobal;
    IUnknown* pUnkForRelease;
};

struct QAN_EXPORT IDataObject : IUnknown {
    // The data in the format asked for, in a medium the caller then owns.
    virtual HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) = 0;
    // Whether GetData would answer the format: S_OK or the reason it would
    // not. The default asks GetData and gives the medium back.
    virtual HRESULT QueryGetData(FORMATETC* format);

protected:
    ~IDataObject() = default;
};

inline constexpr IID IID_IDataObject = guidLiteral("{0000010E-0000-0000-C000-000000000046}");

// Gives a medium back (above) and zeroes it; null is ignored.
QAN_EXPORT void ReleaseStgMedium(STGMEDIUM* medium) noexcept;

// The number (0xC000 and up) of a clipboard format named by its caller; 0 for
// a null or empty name, or when the numbers are used up.
QAN_EXPORT UINT RegisterClipboardFormat(const char* name) noexcept;

// The header of a CF_HDROP block.
struct DROPFILES {
    DWORD pFiles;     // offset of the first name from the start of the block
    LONG ptX;         // drop point
    LONG ptY;
    BOOL fNC;         // the point is in the non-client area
    BOOL fWide;       // names in UTF-16
};
static_assert(sizeof(DROPFILES) == 20);

// Index kDragQueryCount asks for the number of names.
inline constexpr UINT kDragQueryCount = 0xFFFFFFFF;
// The number of file names in a CF_HDROP block (index kDragQueryCount), or
// the length of name index (without its NUL), copied (cut to size - 1 bytes
// and terminated) into buffer when that is not null. The block is read only
// as far as it reaches: a header that does not fit, an offset beyond the
// block or a name not ended within it ends the list there. 0 for a stale
// handle or an index beyond the names.
QAN_EXPORT UINT DragQueryFile(HGLOBAL drop, UINT index, char* buffer, UINT size) noexcept;

// Every name of a CF_HDROP block, read as DragQueryFile reads them; the
// caller walks them once, where DragQueryFile reads the block on each call.
QAN_EXPORT std::vector<std::string> dropFileNames(HGLOBAL drop);

// A new CF_HDROP block naming the files (UTF-8 names); the empty handle when
// it cannot be allocated.
QAN_EXPORT HGLOBAL makeDropFiles(const std::vector<std::string>& paths, bool wide = false);

// --- Dragging data out of a window to another program (DoDragDrop).

inline constexpr HRESULT DRAGDROP_S_DROP = 0x00040100;
inline constexpr HRESULT DRAGDROP_S_CANCEL = 0x00040101;
inline constexpr DWORD MK_LBUTTON = 0x0001;
inline constexpr DWORD MK_RBUTTON = 0x0002;

// The source of a drag, asked as the mouse moves: go on (S_OK), drop
// (DRAGDROP_S_DROP) or give up (DRAGDROP_S_CANCEL); and told the effect a
// target under the mouse would have.
struct QAN_EXPORT IDropSource : IUnknown {
    virtual HRESULT QueryContinueDrag(BOOL escapePressed, DWORD keyState) = 0;
    virtual HRESULT GiveFeedback(DWORD effect) = 0;

protected:
    ~IDropSource() = default;
};

// Runs a drag of the data until the source drops it or gives it up: the
// drag handler (the program under the mouse) asks the source and takes the
// data. DRAGDROP_S_DROP with the effect of the drop, DRAGDROP_S_CANCEL
// (effect none) when given up or when no program takes drags; E_INVALIDARG
// for a null argument.
QAN_EXPORT HRESULT DoDragDrop(IDataObject* data, IDropSource* source, DWORD okEffects, DWORD* effect) noexcept;
// Who takes drags out of this process's windows; returns the one it
// replaces. An empty handler: drags are given up at once.
using DragHandler = std::function<HRESULT(IDataObject* data, IDropSource* source, DWORD okEffects, DWORD* effect)>;
QAN_EXPORT DragHandler setDragHandler(DragHandler handler);

// A data object offering the files as CF_HDROP, as the file manager drops
// them; one reference for the caller. Null for no paths.
QAN_EXPORT IDataObject* createFileDropData(const std::vector<std::string>& paths);

} // namespace plat
