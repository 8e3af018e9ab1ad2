// platform/storage.h — structured storage: compound files ("docfiles") of
// storages and streams, in the published compound-file format (version 3,
// 512-byte sectors, 64-byte mini sectors for streams under 4096 bytes).
//
// A root storage is a file. It is opened direct (changes reach the file when
// the root is committed or released) or transacted (changes stay in the
// root's working copy until Commit; Revert drops them). Sub-storages may be
// transacted too: their Commit hands their changes to the parent, whose own
// commit then writes them. Commit with STGC_ONLYIFCURRENT answers
// STG_E_NOTCURRENT when another opening of the same file committed since this
// one was opened or last committed.
//
// Share modes of roots hold across processes and within one process (an
// advisory lock per opening on the file): an opening that asks for access
// another opening denies, or denies access another opening has, fails with
// STG_E_SHAREVIOLATION. Elements inside a storage are opened exclusively
// (STGM_SHARE_EXCLUSIVE); an element that is already open answers
// STG_E_ACCESSDENIED. An object whose element was destroyed, or whose
// changes a parent's Revert dropped, answers STG_E_REVERTED.
//
// Element names are up to 31 UTF-16 characters without '/', '\', ':' or
// '!', compared ignoring case. A damaged file is refused with
// STG_E_DOCFILECORRUPT (a file that is no compound file at all with
// STG_E_FILEALREADYEXISTS), never read past its end.
#pragma once

#include "platform/bstr.h"
#include "platform/export.h"
#include "platform/guid.h"
#include "platform/stream.h"
#include "platform/types.h"
#include "platform/unknown.h"

#include <cstdint>

namespace plat {

// ---- modes --------------------------------------------------------------------

inline constexpr DWORD STGM_READ = 0x00000000;
inline constexpr DWORD STGM_WRITE = 0x00000001;
inline constexpr DWORD STGM_READWRITE = 0x00000002;
inline constexpr DWORD STGM_SHARE_DENY_NONE = 0x00000040;
inline constexpr DWORD STGM_SHARE_DENY_READ = 0x00000030;
inline constexpr DWORD STGM_SHARE_DENY_WRITE = 0x00000020;
inline constexpr DWORD STGM_SHARE_EXCLUSIVE = 0x00000010;
inline constexpr DWORD STGM_PRIORITY = 0x00040000;
inline constexpr DWORD STGM_CREATE = 0x00001000;
inline constexpr DWORD STGM_CONVERT = 0x00020000;
inline constexpr DWORD STGM_FAILIFTHERE = 0x00000000;
inline constexpr DWORD STGM_DIRECT = 0x00000000;
inline constexpr DWORD STGM_TRANSACTED = 0x00010000;
inline constexpr DWORD STGM_NOSCRATCH = 0x00100000;
inline constexpr DWORD STGM_NOSNAPSHOT = 0x00200000;
inline constexpr DWORD STGM_SIMPLE = 0x08000000;
inline constexpr DWORD STGM_DIRECT_SWMR = 0x00400000;
inline constexpr DWORD STGM_DELETEONRELEASE = 0x04000000;

// Commit
inline constexpr DWORD STGC_DEFAULT = 0;
inline constexpr DWORD STGC_OVERWRITE = 1;
inline constexpr DWORD STGC_ONLYIFCURRENT = 2;
inline constexpr DWORD STGC_DANGEROUSLYCOMMITMERELYTODISKCACHE = 4;
inline constexpr DWORD STGC_CONSOLIDATE = 8;

// Element types (STATSTG::type)
inline constexpr DWORD STGTY_STORAGE = 1;
inline constexpr DWORD STGTY_STREAM = 2;
inline constexpr DWORD STGTY_LOCKBYTES = 3;
inline constexpr DWORD STGTY_PROPERTY = 4;

// Seek origins
inline constexpr DWORD STREAM_SEEK_SET = 0;
inline constexpr DWORD STREAM_SEEK_CUR = 1;
inline constexpr DWORD STREAM_SEEK_END = 2;

// Stat
inline constexpr DWORD STATFLAG_DEFAULT = 0;   // the name is allocated (CoTaskMemAlloc); the caller frees it
inline constexpr DWORD STATFLAG_NONAME = 1;

// ---- results ------------------------------------------------------------------

inline constexpr HRESULT STG_E_INVALIDFUNCTION = hresult(0x80030001);
inline constexpr HRESULT STG_E_FILENOTFOUND = hresult(0x80030002);
inline constexpr HRESULT STG_E_PATHNOTFOUND = hresult(0x80030003);
inline constexpr HRESULT STG_E_TOOMANYOPENFILES = hresult(0x80030004);
inline constexpr HRESULT STG_E_ACCESSDENIED = hresult(0x80030005);
inline constexpr HRESULT STG_E_INVALIDHANDLE = hresult(0x80030006);
inline constexpr HRESULT STG_E_INSUFFICIENTMEMORY = hresult(0x80030008);
inline constexpr HRESULT STG_E_INVALIDPOINTER = hresult(0x80030009);
inline constexpr HRESULT STG_E_NOMOREFILES = hresult(0x80030012);
inline constexpr HRESULT STG_E_DISKISWRITEPROTECTED = hresult(0x80030013);
inline constexpr HRESULT STG_E_SEEKERROR = hresult(0x80030019);
inline constexpr HRESULT STG_E_WRITEFAULT = hresult(0x8003001D);
inline constexpr HRESULT STG_E_READFAULT = hresult(0x8003001E);
inline constexpr HRESULT STG_E_SHAREVIOLATION = hresult(0x80030020);
inline constexpr HRESULT STG_E_LOCKVIOLATION = hresult(0x80030021);
inline constexpr HRESULT STG_E_FILEALREADYEXISTS = hresult(0x80030050);
inline constexpr HRESULT STG_E_INVALIDPARAMETER = hresult(0x80030057);
inline constexpr HRESULT STG_E_MEDIUMFULL = hresult(0x80030070);
inline constexpr HRESULT STG_E_INVALIDHEADER = hresult(0x800300FB);
inline constexpr HRESULT STG_E_INVALIDNAME = hresult(0x800300FC);
inline constexpr HRESULT STG_E_UNIMPLEMENTEDFUNCTION = hresult(0x800300FE);
inline constexpr HRESULT STG_E_INVALIDFLAG = hresult(0x800300FF);
inline constexpr HRESULT STG_E_INUSE = hresult(0x80030100);
inline constexpr HRESULT STG_E_NOTCURRENT = hresult(0x80030101);
inline constexpr HRESULT STG_E_REVERTED = hresult(0x80030102);
inline constexpr HRESULT STG_E_CANTSAVE = hresult(0x80030103);
inline constexpr HRESULT STG_E_OLDFORMAT = hresult(0x80030104);
inline constexpr HRESULT STG_E_OLDDLL = hresult(0x80030105);
inline constexpr HRESULT STG_E_SHAREREQUIRED = hresult(0x80030106);
inline constexpr HRESULT STG_E_NOTFILEBASEDSTORAGE = hresult(0x80030107);
inline constexpr HRESULT STG_E_DOCFILECORRUPT = hresult(0x80030109);

// ---- records ------------------------------------------------------------------

// What Stat and the enumerator tell of an element.
struct STATSTG {
    LPOLESTR pwcsName;        // null with STATFLAG_NONAME
    DWORD type;               // STGTY_*
    std::uint64_t cbSize;     // a stream's size; 0 for storages
    FILETIME mtime;
    FILETIME ctime;
    FILETIME atime;
    DWORD grfMode;            // the mode it was opened with (Stat only)
    DWORD grfLocksSupported;  // 0: no region locks
    CLSID clsid;
    DWORD grfStateBits;
    DWORD reserved;
};

// Names of elements to leave out when a root is opened (unused here: null).
using SNB = OLECHAR**;

// ---- interfaces ---------------------------------------------------------------

struct QAN_EXPORT IEnumSTATSTG : IUnknown {
    // Up to count records; S_FALSE when fewer came. Names as STATFLAG_DEFAULT.
    virtual HRESULT Next(ULONG count, STATSTG* records, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumSTATSTG** copy) = 0;

protected:
    ~IEnumSTATSTG() = default;
};

struct QAN_EXPORT IStorage : IUnknown {
    // reserved1 and reserved2 must be 0. mode must hold STGM_SHARE_EXCLUSIVE.
    // STGM_CREATE replaces an element of that name, else an existing name
    // answers STG_E_FILEALREADYEXISTS.
    virtual HRESULT CreateStream(LPCOLESTR name, DWORD mode, DWORD reserved1, DWORD reserved2,
                                 IStream** stream) = 0;
    virtual HRESULT OpenStream(LPCOLESTR name, void* reserved1, DWORD mode, DWORD reserved2, IStream** stream) = 0;
    virtual HRESULT CreateStorage(LPCOLESTR name, DWORD mode, DWORD reserved1, DWORD reserved2,
                                  IStorage** storage) = 0;
    virtual HRESULT OpenStorage(LPCOLESTR name, IStorage* priority, DWORD mode, SNB exclude, DWORD reserved,
                                IStorage** storage) = 0;
    // Copies every element (but those of the excluded interfaces and names,
    // unsupported here: pass 0 and null) into another storage of this platform.
    virtual HRESULT CopyTo(DWORD excludeCount, const IID* excludeIids, SNB exclude, IStorage* target) = 0;
    virtual HRESULT MoveElementTo(LPCOLESTR name, IStorage* target, LPCOLESTR newName, DWORD flags) = 0;
    virtual HRESULT Commit(DWORD flags) = 0;
    virtual HRESULT Revert() = 0;
    virtual HRESULT EnumElements(DWORD reserved1, void* reserved2, DWORD reserved3, IEnumSTATSTG** elements) = 0;
    virtual HRESULT DestroyElement(LPCOLESTR name) = 0;
    virtual HRESULT RenameElement(LPCOLESTR oldName, LPCOLESTR newName) = 0;
    // Null times are left as they are.
    virtual HRESULT SetElementTimes(LPCOLESTR name, const FILETIME* created, const FILETIME* accessed,
                                    const FILETIME* modified) = 0;
    virtual HRESULT SetClass(REFCLSID clsid) = 0;
    virtual HRESULT SetStateBits(DWORD bits, DWORD mask) = 0;
    virtual HRESULT Stat(STATSTG* statistics, DWORD flags) = 0;

protected:
    ~IStorage() = default;
};

inline constexpr IID IID_IStorage = guidLiteral("{0000000B-0000-0000-C000-000000000046}");
inline constexpr IID IID_IEnumSTATSTG = guidLiteral("{0000000D-0000-0000-C000-000000000046}");

// ---- files --------------------------------------------------------------------

// A new compound file at path (UTF-16). Needs write access in mode. Without
// STGM_CREATE an existing file answers STG_E_FILEALREADYEXISTS; with it the
// file is replaced (unless another opening's share mode refuses). A missing
// folder answers STG_E_PATHNOTFOUND. A null path makes a temporary file that
// goes when the root is released (as STGM_DELETEONRELEASE does).
QAN_EXPORT HRESULT StgCreateDocfile(LPCOLESTR path, DWORD mode, DWORD reserved, IStorage** storage) noexcept;
// An existing compound file. priority and exclude must be null.
// STG_E_FILENOTFOUND, STG_E_PATHNOTFOUND, STG_E_ACCESSDENIED (the file's
// permissions), STG_E_SHAREVIOLATION, STG_E_FILEALREADYEXISTS (not a compound
// file), STG_E_DOCFILECORRUPT.
QAN_EXPORT HRESULT StgOpenStorage(LPCOLESTR path, IStorage* priority, DWORD mode, SNB exclude, DWORD reserved,
                                  IStorage** storage) noexcept;
// S_OK for a compound file, S_FALSE for another file, STG_E_FILENOTFOUND.
QAN_EXPORT HRESULT StgIsStorageFile(LPCOLESTR path) noexcept;

// UTF-8 conveniences for the suite's own callers.
QAN_EXPORT HRESULT createDocfile(const char* path, DWORD mode, IStorage** storage) noexcept;
QAN_EXPORT HRESULT openDocfile(const char* path, DWORD mode, IStorage** storage) noexcept;

} // namespace plat

using plat::IEnumSTATSTG;
using plat::IStorage;
using plat::STATSTG;
