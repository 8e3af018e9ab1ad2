// viewer/document/summary.cpp — the summary of a storage or a compound file.
#include "viewer/document/summary.h"

#include "platform/comref.h"

#include <cctype>

namespace viewer {
namespace {

// Moves a document summary between memory and a compound storage. The file calls open or make a
// root storage in one of the two modes below and hand it to the storage calls, which run the
// shared stream encoder. A file write is one transaction: the stream goes into the root first, and
// only the root's commit puts it in the file.
constexpr DWORD kReadFileMode = plat::STGM_TRANSACTED | plat::STGM_SHARE_DENY_WRITE | plat::STGM_READ;
constexpr DWORD kWriteFileMode = plat::STGM_TRANSACTED | plat::STGM_SHARE_EXCLUSIVE | plat::STGM_READWRITE;

} // namespace

void SummaryInfo::Clear()
{
    // The class id and the modified flag are left as they are.
    for (std::string& s : strings)
        s.clear();
    times.fill(0);
    counts.fill(0);
    mapMode = xExtent = yExtent = 0;
    metafile.clear();
}

bool SummaryInfo::IsApplication(std::string_view name) const
{
    const std::string& own = strings[application];
    // Equal lengths are checked first, so one index serves both strings in the loop.
    if (own.size() != name.size())
        return false;
    // The casts matter: tolower is undefined for a negative char.
    for (std::size_t i = 0; i < own.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(own[i])) != std::tolower(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

HRESULT SummaryInfo::ReadFromStorage(IStorage* storage)
{
    if (!storage)
        return plat::STG_E_INVALIDPOINTER;
    bool found = false;
    const HRESULT hr = thumbs::readSummaryStream(storage, *this, found);
    if (FAILED(hr))
        return hr;
    // S_FALSE passes a SUCCEEDED test, so a caller that needs the values must compare with S_OK.
    if (!found)
        return S_FALSE;
    modified = false;
    return S_OK;
}

HRESULT SummaryInfo::WriteToStorage(IStorage* storage)
{
    if (!storage)
        return plat::STG_E_INVALIDPOINTER;
    const HRESULT hr = thumbs::writeSummaryStream(storage, *this);
    if (SUCCEEDED(hr))
        modified = false;
    return hr;
}

HRESULT SummaryInfo::ReadFromFile(const char* path)
{
    plat::ComRef<IStorage> root;
    const HRESULT hr = plat::openDocfile(path, kReadFileMode, &root.p);
    return FAILED(hr) ? hr : ReadFromStorage(root.p);
}

HRESULT SummaryInfo::WriteToFile(const char* path)
{
    plat::ComRef<IStorage> root;
    HRESULT hr = plat::openDocfile(path, kWriteFileMode, &root.p);
    // Only a missing file is created; a sharing or access failure is returned as it came.
    if (hr == plat::STG_E_FILENOTFOUND)
        hr = plat::createDocfile(path, kWriteFileMode, &root.p);
    if (FAILED(hr))
        return hr;
    hr = WriteToStorage(root.p);
    if (SUCCEEDED(hr))
        hr = root->Commit(plat::STGC_ONLYIFCURRENT);
    if (FAILED(hr))
        root->Revert();
    return hr;
}

} // namespace viewer
