// viewer/overlays/ovstorage.cpp — the compound-file wrapper and the
// message texts of caught exceptions.

#include "viewer/overlays/ovstorage.h"

#include "viewer/overlays/ovapp.h"

#include "platform/messagebox.h"
#include "platform/storage.h"
#include "platform/utf16.h"
#include "platform/winuser.h"

namespace qzov {

namespace {

// Wraps compound files in levels: a root storage opened by path hands out sub-storages, and these
// hand out streams or archives on streams. The loading flag given to the root's Open is passed
// down to each level, where it decides a stream's access mode and which failed opens may turn into
// a creation. Failures leave as OLE or file exceptions, except in the noexcept calls. Closing goes
// from the inside out: archive, sub-storage, root, because a transacted sub-storage must be
// committed before its root for its changes to reach the file.
std::u16string wide(const char* s) { return plat::toUtf16(s ? s : ""); }

// The file exception's cause for a failed stream call.
int causeOf(plat::HRESULT hr)
{
    // Any result not listed here ends as kFileGeneric, so the caller gets a cause for every
    // failure.
    switch (hr) {
    case plat::STG_E_FILENOTFOUND: return kFileNotFound;
    case plat::STG_E_PATHNOTFOUND: return kFileBadPath;
    case plat::STG_E_ACCESSDENIED: return kFileAccessDenied;
    case plat::STG_E_SHAREVIOLATION: return kFileSharingViolation;
    default: return kFileGeneric;
    }
}

constexpr plat::DWORD kExclusiveReadWrite = plat::STGM_SHARE_EXCLUSIVE | plat::STGM_READWRITE;

} // namespace

// ---- the root ----

COvRootStorage::~COvRootStorage() { Close(true); }

int COvRootStorage::Open(const char* path, bool loading, bool transacted)
{
    // A root still open from an earlier call is reverted, not committed, before the new path is
    // tried.
    Close(false);
    loading_ = loading;
    const plat::DWORD mode = kExclusiveReadWrite | (transacted ? plat::STGM_TRANSACTED : 0);
    const std::u16string name = wide(path);
    plat::IStorage* storage = nullptr;
    plat::HRESULT hr = plat::StgOpenStorage(name.c_str(), nullptr, mode, nullptr, 0, &storage);
    if (hr < 0) {
        // While saving, any failed open leads on to creation. While loading only a missing file
        // does, so a locked or damaged one is reported.
        if (loading && hr != plat::STG_E_FILENOTFOUND)
            throwOle(hr);
        // Loading from a file that is not there makes an empty one, as saving does.
        hr = plat::StgCreateDocfile(name.c_str(), mode, 0, &storage);
        if (hr < 0)
            throwOle(hr);
    }
    // Stored only after success: when either call above throws, the object stays closed, with
    // storage_ null.
    storage_ = storage;
    return 1;
}

void COvRootStorage::Close(bool commit) noexcept
{
    // Makes a second call harmless. After an explicit Close(false) the destructor's Close(true)
    // finds null here and commits nothing.
    if (!storage_)
        return;
    if (commit)
        storage_->Commit(plat::STGC_ONLYIFCURRENT);
    else
        storage_->Revert();
    storage_->Release();
    storage_ = nullptr;
}

std::unique_ptr<COvStorage> COvRootStorage::OpenSubStorage(const char* name, bool transacted)
{
    if (!storage_ || !name)
        return nullptr;
    const plat::DWORD mode = kExclusiveReadWrite | (transacted ? plat::STGM_TRANSACTED : 0);
    const std::u16string wname = wide(name);
    plat::IStorage* sub = nullptr;
    const plat::HRESULT opened = storage_->OpenStorage(wname.c_str(), nullptr, mode, nullptr, 0, &sub);
    if (opened < 0) {
        // The same rule as for the root: a missing sub-storage is made even while loading, other
        // failures are thrown.
        if (loading_ && opened != plat::STG_E_FILENOTFOUND)
            throwOle(opened);
        if (storage_->CreateStorage(wname.c_str(), mode, 0, 0, &sub) < 0)
            throwOle(opened);
    }
    // Passing true hands the reference to the wrapper, whose destructor releases it.
    return std::make_unique<COvStorage>(sub, loading_, true);
}

void closeOvStorage(std::unique_ptr<COvStorage> storage, bool commit) noexcept
{
    // The storage is taken by value, so the wrapper is destroyed on return, after the commit or
    // revert. The result of either is dropped.
    if (!storage)
        return;
    if (commit)
        storage->Commit();
    else
        storage->Revert();
}

// ---- sub-storages ----

COvStorage::COvStorage(plat::IStorage* storage, bool loading, bool owns) noexcept
    : storage_(storage), loading_(loading), owns_(owns)
{
}

COvStorage::~COvStorage()
{
    if (owns_ && storage_)
        storage_->Release();
}

plat::IStream* COvStorage::OpenStream(const char* name)
{
    if (!storage_ || !name || !*name)
        return nullptr;
    const std::u16string wname = wide(name);
    // Loading asks for read access only, so a stream opened that way cannot be written through.
    const plat::DWORD mode = plat::STGM_SHARE_EXCLUSIVE | (loading_ ? plat::STGM_READ : plat::STGM_READWRITE);
    plat::IStream* stream = nullptr;
    plat::HRESULT hr = storage_->OpenStream(wname.c_str(), nullptr, mode, 0, &stream);
    if (hr >= 0) {
        // Saving replaces what the stream held.
        if (!loading_)
            stream->SetSize(0);
        return stream;
    }
    if (loading_)
        throwFile(causeOf(hr));
    hr = storage_->CreateStream(wname.c_str(), mode, 0, 0, &stream);
    if (hr < 0)
        throwFile(causeOf(hr));
    return stream;
}

std::unique_ptr<OvArchive> COvStorage::OpenArchive(const char* name)
{
    plat::IStream* stream = OpenStream(name);
    if (!stream)
        return nullptr;
    return std::make_unique<OvArchive>(stream, loading_);
}

bool COvStorage::CloseArchive(std::unique_ptr<OvArchive> archive)
{
    if (!archive)
        return false;
    // The stream pointer is fetched while the archive still exists; the archive is then destroyed
    // before the stream is released, never the other way round.
    plat::IStream* stream = archive->stream();
    bool written = true;
    try {
        // Flushed explicitly so that a failed write becomes a false answer; the archive and stream
        // are let go in either case.
        archive->flush();
    } catch (const OvException&) {
        written = false;
    }
    archive.reset();
    CloseStream(stream);
    return written;
}

void COvStorage::CloseStream(plat::IStream* stream) noexcept
{
    if (stream)
        stream->Release();
}

bool COvStorage::DestroyElement(const char* name)
{
    // Without a storage this fails like a refused call, so the answer is either true or an
    // exception.
    const plat::HRESULT hr = storage_ ? storage_->DestroyElement(wide(name).c_str()) : plat::STG_E_INVALIDHANDLE;
    if (hr < 0)
        throwOle(hr);
    return true;
}

bool COvStorage::RenameElement(const char* oldName, const char* newName)
{
    const plat::HRESULT hr = storage_ ? storage_->RenameElement(wide(oldName).c_str(), wide(newName).c_str())
                                      : plat::STG_E_INVALIDHANDLE;
    if (hr < 0)
        throwOle(hr);
    return true;
}

// STGC_ONLYIFCURRENT makes the commit fail, and this answer false, when someone else has changed
// the storage since it was opened.
bool COvStorage::Commit() noexcept { return storage_ && storage_->Commit(plat::STGC_ONLYIFCURRENT) >= 0; }
bool COvStorage::Revert() noexcept { return storage_ && storage_->Revert() >= 0; }

// ---- messages ----

void ovExceptionMessage(const OvException* e, std::string& text)
{
    std::string loaded;
    if (!ovApp().LoadString(ovExceptionStringId(e), loaded)) {
        plat::messageBox({},
                         "An Exception occurred and could not access the resource to retrieve a meaningful error.  "
                         "System might be unstable.  Please reboot as soon as possible.",
                         "", plat::MB_ICONERROR);
        return;
    }
    text = std::move(loaded);
}

} // namespace qzov
