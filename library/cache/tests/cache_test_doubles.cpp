// Test doubles of the cache manager, the cache SOAP client and the transfer
// component, served from one module through the COM stand-in, as the real
// ones will be. The cache manager serves the files of the folder named by
// QAN_CACHE_TEST_SERVER (a server cache folder of another machine) and counts
// the calls it gets.

#include "platform/bstr.h"
#include "platform/bytearray.h"
#include "platform/comserver.h"
#include "platform/file.h"
#include "platform/winerror.h"
#include "interfaces/vyxdms.h"
#include "interfaces/vyxtransfer.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Answers cache client calls from a plain folder, so that the tests can play a cache server on
// another machine. GetCacheFile turns a name into a path in that folder and hands out a Transfer
// listing it; a second Transfer then pulls the file through DownloadFiles, which is a copy on
// disk. All CacheManager objects share the call counter and the last SOAP url, and the tests read
// both through the exported functions at the end.
std::atomic<int> cacheCalls{0};
std::string lastSoapUrl;

std::string serverFolder()
{
    // Read on each call, so a test can point an already loaded module at a new folder. When the
    // variable is unset the prefix is empty and names resolve against the working directory.
    const char* folder = std::getenv("QAN_CACHE_TEST_SERVER");
    return folder ? std::string(folder) + "/" : std::string();
}

// Changes ASCII letters only, so the result does not depend on the locale. The tests store their
// files under lower-case names, and a name asked for in mixed case must find them.
std::string lowered(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool leavesFolder(const std::string& name)
{
    // Refuses every name that contains "..", even inside a longer part such as "a..b", along with
    // empty names and those that start with a slash or backslash.
    return name.empty() || name[0] == '/' || name[0] == '\\' || name.find("..") != std::string::npos;
}

// True for folders as well as files; DownloadFiles relies on that to test its target folder.
bool exists(const std::string& path) { return plat::fileAttributes(path) != plat::kInvalidAttributes; }

// Supplies the IDispatch half of a dual interface once for all doubles. Callers use the interface
// methods directly, so late binding reports no type information and is otherwise not implemented.
template <class Dual>
class NoDispatch : public Dual {
public:
    HRESULT GetTypeInfoCount(UINT* count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, plat::LCID, plat::ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, plat::LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, plat::LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }
};

// A transfer: a list of files; DownloadFiles copies the other side's files.
class Transfer : public NoDispatch<IVyxDmsTransferMulti> {
public:
    void* findInterface(REFIID iid) noexcept
    {
        return plat::interfaceOf(iid, {{&IID_IVyxDmsTransferMulti, static_cast<IVyxDmsTransferMulti*>(this)},
                                       {&plat::IID_IDispatch, static_cast<IVyxDmsTransferMulti*>(this)}});
    }
    HRESULT AddFile(BSTR fileName) override
    {
        files_.push_back(plat::bstrToUtf8(fileName));
        return S_OK;
    }
    HRESULT DownloadFiles(IUnknown* server, BSTR downloadDir) override
    {
        // The reference that QueryInterface adds is released after the loop. The early return
        // comes before one is held.
        IVyxDmsTransferMulti* peer = nullptr;
        if (!server || FAILED(server->QueryInterface(IID_IVyxDmsTransferMulti, reinterpret_cast<void**>(&peer))))
            return E_FAIL;
        SHORT count = 0;
        peer->get_NumFiles(&count);
        std::string folder = plat::bstrToUtf8(downloadDir);
        // The target folder must exist beforehand; it is not created here, and without it no file
        // is copied.
        HRESULT hr = exists(folder) ? S_OK : E_FAIL;
        // The first failed copy ends the loop and its error is returned; files copied before it
        // stay in the folder.
        for (SHORT i = 0; i < count && hr == S_OK; ++i) {
            plat::Bstr name;
            peer->GetFileName(name.out(), i);
            const std::string source = name.utf8();
            // The folder is joined without a separator, so it must end with one: "/tmp/x/" and
            // "/srv/cache/a.dat" give "/tmp/x/a.dat". When a name has no slash, npos + 1 is 0 and
            // the whole name is used.
            const std::string target = folder + source.substr(source.find_last_of('/') + 1);
            if (const DWORD error = plat::copyFile(source, target, false); error != 0)
                hr = plat::hresultFromWin32(error);
        }
        peer->Release();
        return hr;
    }
    HRESULT get_NumFiles(SHORT* count) override
    {
        *count = static_cast<SHORT>(files_.size());
        return S_OK;
    }
    HRESULT GetFileName(BSTR* fileName, SHORT index) override
    {
        // The signed index is tested for below zero first, because the cast would turn a negative
        // value into a huge one.
        if (index < 0 || static_cast<std::size_t>(index) >= files_.size())
            return E_INVALIDARG;
        *fileName = plat::bstrFromUtf8(files_[static_cast<std::size_t>(index)].c_str());
        return S_OK;
    }
    HRESULT UploadFiles(IUnknown*) override { return E_NOTIMPL; }
    HRESULT CreateWorkingDir() override { return E_NOTIMPL; }
    HRESULT CreateUpload(BSTR, IUnknown**) override { return E_NOTIMPL; }
    HRESULT CreateDownload(VARIANT, IUnknown**) override { return E_NOTIMPL; }
    HRESULT get_WorkingDir(BSTR*) override { return E_NOTIMPL; }
    HRESULT GetStringFromFileList(BSTR*) override { return E_NOTIMPL; }
    HRESULT SetFileListFromString(BSTR) override { return E_NOTIMPL; }
    HRESULT FreeAll() override { return E_NOTIMPL; }
    HRESULT FreeFileName(BSTR) override { return E_NOTIMPL; }
    HRESULT DownloadFile(IUnknown*, BSTR, BSTR) override { return E_NOTIMPL; }
    HRESULT get_AutoCompressThreshold(LONG*) override { return E_NOTIMPL; }
    HRESULT put_AutoCompressThreshold(LONG) override { return E_NOTIMPL; }
    HRESULT get_TotalFileListSize(LONG*) override { return E_NOTIMPL; }
    HRESULT CreateCompressedFileSetDownload(IUnknown**) override { return E_NOTIMPL; }
    HRESULT CreateCompressedFileSetUpload(IUnknown**, BSTR*) override { return E_NOTIMPL; }
    HRESULT CompressedFileSetExpand(BSTR) override { return E_NOTIMPL; }
    HRESULT get_IsLocal(VARIANT_BOOL* isLocal) override
    {
        *isLocal = VARIANT_FALSE;
        return S_OK;
    }

private:
    std::vector<std::string> files_;
};

// The cache manager over the folder of the other machine; its SOAP client
// twin answers the same way.
class CacheManager : public NoDispatch<IVyxDmsCache>, public IQanCacheSoapClient {
public:
    void* findInterface(REFIID iid) noexcept
    {
        // The class has two interface bases, so the casts give different pointers; IDispatch is
        // answered through the IVyxDmsCache side, the one that derives from it.
        return plat::interfaceOf(iid, {{&IID_IVyxDmsCache, static_cast<IVyxDmsCache*>(this)},
                                       {&plat::IID_IDispatch, static_cast<IVyxDmsCache*>(this)},
                                       {&IID_IQanCacheSoapClient, static_cast<IQanCacheSoapClient*>(this)}});
    }
    HRESULT Initialize(BSTR, BSTR url) override
    {
        // Not counted as a call, so a read through the SOAP client raises the counter just as much
        // as one through the cache manager.
        lastSoapUrl = plat::bstrToUtf8(url);
        return S_OK;
    }
    HRESULT IsCacheFileCurrent(BSTR name, LONG time, VARIANT_BOOL* current) override
    {
        // Counted before the name is looked at, so refused and missing names count as calls too.
        // The other counted methods do the same.
        ++cacheCalls;
        const std::string relative = plat::bstrToUtf8(name);
        if (leavesFolder(relative))
            return E_FAIL;
        std::ifstream in(serverFolder() + lowered(relative), std::ios::binary);
        if (!in)
            return static_cast<HRESULT>(0x80044C06);
        // Zeroed first, so that a file shorter than the header gives zeros rather than stray bytes
        // for what could not be read.
        char header[80] = {};
        in.read(header, sizeof header);
        LONG written = 0;
        // The write time is the LONG at offset 28 of the 80-byte header. Only an equal time is
        // current: a server file that is older than the copy is reported as changed, just as a
        // newer one is.
        std::memcpy(&written, header + 28, sizeof written);
        *current = written == time ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT GetCacheFile(BSTR name, IVyxDmsTransferMulti** transfer) override
    {
        ++cacheCalls;
        const std::string relative = plat::bstrToUtf8(name);
        if (leavesFolder(relative))
            return E_FAIL;
        const std::string path = serverFolder() + lowered(relative);
        if (!exists(path))
            return static_cast<HRESULT>(0x80044C06);
        // The reference goes to the caller, who must release it. The Transfer holds only the path,
        // so the file has to stay in place until it is downloaded.
        HRESULT hr = plat::ComObject<Transfer>::create(nullptr, IID_IVyxDmsTransferMulti,
                                                        reinterpret_cast<void**>(transfer));
        if (FAILED(hr))
            return hr;
        const plat::Bstr file = plat::Bstr::fromUtf8(path);
        return (*transfer)->AddFile(file.get());
    }
    HRESULT SetCacheFile(BSTR name, const VARIANT* bytes) override
    {
        ++cacheCalls;
        const std::string relative = plat::bstrToUtf8(name);
        if (leavesFolder(relative))
            return E_FAIL;
        if (!plat::isByteArray(bytes))
            return static_cast<HRESULT>(0x80044C0D);
        const std::string path = serverFolder() + lowered(relative);
        std::error_code ignored;
        // The error is ignored here because a folder that could not be made shows up below: the
        // stream fails to open and the method returns its write error.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        const auto content = plat::bytesOf(bytes);
        out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
        return out ? S_OK : static_cast<HRESULT>(0x80044C07);
    }
    HRESULT IsSupportFileCurrent(BSTR, BSTR, BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT GetSupportFiles(const VARIANT*, IUnknown**) override { return E_NOTIMPL; }
    // The fixed numbers 8, 3, 61 and 7 are what the version test expects, so both have to change
    // together.
    HRESULT GetVersion(ULONG* major, ULONG* minor, ULONG* build, ULONG* patch) override
    {
        ++cacheCalls;
        *major = 8;
        *minor = 3;
        *build = 61;
        *patch = 7;
        return S_OK;
    }
};

const plat::ComClassRegistration kCacheManager{CLSID_VyxDmsCache, "Cache manager (test double)", nullptr, nullptr,
                                               "Apartment", nullptr, false, false};
const plat::ComClassRegistration kCacheSoapClient{
    CLSID_QanCacheSoapClient, "Cache SOAP client (test double)", nullptr, nullptr, "Apartment", nullptr, false, false};
const plat::ComClassRegistration kTransfer{CLSID_VyxDmsTransferMulti, "Transfer (test double)", nullptr, nullptr,
                                           "Apartment", nullptr, false, false};

// Both cache class ids create a CacheManager; the caller gets the side it wants from the interface
// it asks for.
const plat::ComClassEntry kClasses[] = {
    {kCacheManager, plat::createComObject<CacheManager>},
    {kCacheSoapClient, plat::createComObject<CacheManager>},
    {kTransfer, plat::createComObject<Transfer>},
};

} // namespace

// The test fixture looks up DllRegisterServer in this module by name and calls it before the
// classes can be activated.
QAN_COM_SERVER_ENTRY_POINTS(kClasses)
QAN_COM_SERVER_REGISTRATION(kClasses)

// What the tests ask the doubles.
QAN_EXPORT_C int cachetest_callCount() { return cacheCalls.load(); }
// The pointer goes into the shared string, so it holds only until the next Initialize assigns a
// new url or the module is unloaded.
QAN_EXPORT_C const char* cachetest_lastSoapUrl() { return lastSoapUrl.c_str(); }
