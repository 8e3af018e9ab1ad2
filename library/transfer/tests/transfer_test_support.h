// library/transfer/tests/transfer_test_support.h — the transfer component
// activated through the COM stand-in, a peer that records the calls it gets,
// and small file helpers.
#pragma once

#include "platform/bstr.h"
#include "platform/com.h"
#include "platform/errorinfo.h"
#include "platform/file.h"
#include "platform/module.h"
#include "interfaces/vyxtransfer.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace transfertest {

namespace fs = std::filesystem;

// Holds one interface reference.
template <class I>
struct Ref {
    I* p = nullptr;
    Ref() = default;
    explicit Ref(I* adopted) : p(adopted) {}
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Ref(Ref&& o) noexcept : p(o.p) { o.p = nullptr; }
    ~Ref()
    {
        if (p)
            p->Release();
    }
    I* operator->() const { return p; }
    void** out() { return reinterpret_cast<void**>(&p); }
};

// Registers QanTrans once per program.
inline void registerComponent()
{
    static const bool done = [] {
        const plat::ModuleHandle module = plat::loadModule("QanTrans");
        if (!module)
            return false;
        auto registerServer = plat::moduleFunction<HRESULT (*)()>(module, "DllRegisterServer");
        return registerServer && registerServer() == S_OK;
    }();
    ASSERT_TRUE(done) << "QanTrans registers";
}

inline Ref<IVyxDmsTransferMulti> newMulti()
{
    Ref<IVyxDmsTransferMulti> multi;
    EXPECT_EQ(plat::CoCreateInstance(CLSID_VyxDmsTransferMulti, nullptr, plat::CLSCTX_INPROC_SERVER,
                                     IID_IVyxDmsTransferMulti, multi.out()),
              S_OK);
    return multi;
}

inline Ref<IVyxDmsTransfer> newSingle()
{
    Ref<IVyxDmsTransfer> single;
    EXPECT_EQ(plat::CoCreateInstance(CLSID_VyxDmsTransfer, nullptr, plat::CLSCTX_INPROC_SERVER, IID_IVyxDmsTransfer,
                                     single.out()),
              S_OK);
    return single;
}

inline plat::Bstr bstr(const std::string& text) { return plat::Bstr::fromUtf8(text); }

inline std::string workingDirOf(IVyxDmsTransferMulti* multi)
{
    plat::Bstr folder;
    EXPECT_EQ(multi->get_WorkingDir(folder.out()), S_OK);
    return folder.utf8();
}

inline std::vector<std::string> listOf(IVyxDmsTransferMulti* multi)
{
    SHORT count = 0;
    EXPECT_EQ(multi->get_NumFiles(&count), S_OK);
    std::vector<std::string> files;
    for (SHORT i = 0; i < count; ++i) {
        plat::Bstr name;
        EXPECT_EQ(multi->GetFileName(name.out(), i), S_OK);
        files.push_back(name.utf8());
    }
    return files;
}

inline void writeFile(const fs::path& path, const qantest::Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline qantest::Bytes readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return qantest::Bytes(std::istreambuf_iterator<char>(in), {});
}

inline FILETIME lastWrite(const fs::path& path)
{
    plat::FileStatus status;
    EXPECT_EQ(plat::fileStatus(path.string(), &status), 0u) << path;
    return status.lastWriteTime;
}

// A peer that hands every call to a real multi-file object and records the
// names of the calls.
class RecordingPeer : public IVyxDmsTransferMulti {
public:
    explicit RecordingPeer(IVyxDmsTransferMulti* inner) : inner_(inner) { inner_->AddRef(); }
    ~RecordingPeer() { inner_->Release(); }

    std::vector<std::string> calls;
    bool called(const std::string& name) const
    {
        return std::find(calls.begin(), calls.end(), name) != calls.end();
    }

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (iid == IID_IUnknown || iid == IID_IVyxDmsTransferMulti || iid == plat::IID_IDispatch) {
            *object = static_cast<IVyxDmsTransferMulti*>(this);
            return S_OK;   // lives on the test's stack
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT GetTypeInfoCount(UINT* c) override { return inner_->GetTypeInfoCount(c); }
    HRESULT GetTypeInfo(UINT i, plat::LCID l, plat::ITypeInfo** t) override { return inner_->GetTypeInfo(i, l, t); }
    HRESULT GetIDsOfNames(REFIID r, LPOLESTR* n, UINT c, plat::LCID l, DISPID* d) override
    {
        return inner_->GetIDsOfNames(r, n, c, l, d);
    }
    HRESULT Invoke(DISPID d, REFIID r, plat::LCID l, WORD f, DISPPARAMS* p, VARIANT* v, EXCEPINFO* e,
                   UINT* a) override
    {
        return inner_->Invoke(d, r, l, f, p, v, e, a);
    }

#define QAN_FORWARD(name, params, args) \
    HRESULT name params override        \
    {                                   \
        calls.push_back(#name);         \
        return inner_->name args;       \
    }
    QAN_FORWARD(AddFile, (BSTR a), (a))
    QAN_FORWARD(UploadFiles, (IUnknown * a), (a))
    QAN_FORWARD(CreateWorkingDir, (), ())
    QAN_FORWARD(CreateUpload, (BSTR a, IUnknown** b), (a, b))
    QAN_FORWARD(DownloadFiles, (IUnknown * a, BSTR b), (a, b))
    QAN_FORWARD(CreateDownload, (VARIANT a, IUnknown** b), (a, b))
    QAN_FORWARD(get_NumFiles, (SHORT * a), (a))
    QAN_FORWARD(GetFileName, (BSTR * a, SHORT b), (a, b))
    QAN_FORWARD(get_WorkingDir, (BSTR * a), (a))
    QAN_FORWARD(GetStringFromFileList, (BSTR * a), (a))
    QAN_FORWARD(SetFileListFromString, (BSTR a), (a))
    QAN_FORWARD(FreeAll, (), ())
    QAN_FORWARD(FreeFileName, (BSTR a), (a))
    QAN_FORWARD(DownloadFile, (IUnknown * a, BSTR b, BSTR c), (a, b, c))
    QAN_FORWARD(get_AutoCompressThreshold, (LONG * a), (a))
    QAN_FORWARD(put_AutoCompressThreshold, (LONG a), (a))
    QAN_FORWARD(get_TotalFileListSize, (LONG * a), (a))
    QAN_FORWARD(CreateCompressedFileSetDownload, (IUnknown * *a), (a))
    QAN_FORWARD(CreateCompressedFileSetUpload, (IUnknown * *a, BSTR* b), (a, b))
    QAN_FORWARD(CompressedFileSetExpand, (BSTR a), (a))
    QAN_FORWARD(get_IsLocal, (VARIANT_BOOL * a), (a))
#undef QAN_FORWARD

private:
    IVyxDmsTransferMulti* inner_;
};

} // namespace transfertest
