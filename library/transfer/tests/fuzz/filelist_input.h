// One file-list string as the far side of a transfer hands it over: the
// input's bytes are the string's UTF-16 units, little-endian (an odd last
// byte is left out), whatever they hold. A list that is taken names no path
// that climbs out of its folder, and its text form is taken again as the
// same list; a refused list leaves the object empty.
#pragma once

#include "platform/bstr.h"
#include "platform/com.h"
#include "platform/module.h"
#include "interfaces/vyxtransfer.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace filelistfuzz {

// Registers the transfer component once per process (from the module folder).
inline bool registerTransfer()
{
    static const bool done = [] {
        const plat::ModuleHandle module = plat::loadModule("QanTrans");
        auto registerServer = module ? plat::moduleFunction<HRESULT (*)()>(module, "DllRegisterServer") : nullptr;
        return registerServer && registerServer() == S_OK;
    }();
    return done;
}

inline bool climbs(std::string_view path)
{
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = path.size();
        if (path.substr(start, end - start) == "..")
            return true;
        start = end + 1;
    }
    return false;
}

[[noreturn]] inline void wrong(const char* what)
{
    std::fprintf(stderr, "file list: %s\n", what);
    std::abort();
}

struct Multi {
    IVyxDmsTransferMulti* p = nullptr;
    Multi()
    {
        if (plat::CoCreateInstance(CLSID_VyxDmsTransferMulti, nullptr, plat::CLSCTX_INPROC_SERVER,
                                   IID_IVyxDmsTransferMulti, reinterpret_cast<void**>(&p)) != S_OK)
            wrong("no transfer object");
    }
    ~Multi() { p->Release(); }
    Multi(const Multi&) = delete;
    Multi& operator=(const Multi&) = delete;

    std::vector<std::string> files() const
    {
        SHORT count = -1;
        if (p->get_NumFiles(&count) != S_OK || count < 0)
            wrong("no count");
        std::vector<std::string> out;
        for (SHORT i = 0; i < count; ++i) {
            plat::Bstr name;
            if (p->GetFileName(name.out(), i) != S_OK)
                wrong("a counted file has no name");
            out.push_back(name.utf8());
        }
        return out;
    }
};

// The component's answer to the list; aborts when a rule above is broken.
inline HRESULT readList(const std::uint8_t* data, std::size_t size)
{
    if (!registerTransfer())
        wrong("QanTrans does not register");
    std::u16string units(size / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    plat::Bstr text(plat::SysAllocStringLen(units.data(), static_cast<UINT>(units.size())));
    Multi multi;
    const HRESULT hr = multi.p->SetFileListFromString(text.get());
    const std::vector<std::string> files = multi.files();
    if (hr != S_OK) {
        if (hr != E_INVALIDARG && hr != E_FAIL)
            wrong("an error the component does not give");
        if (!files.empty())
            wrong("a refused list left files behind");
        return hr;
    }
    for (const std::string& f : files)
        if (f.empty() || climbs(f))
            wrong("a listed path is empty or climbs out");
    plat::Bstr back;
    if (multi.p->GetStringFromFileList(back.out()) != S_OK)
        wrong("the list has no text form");
    Multi again;
    if (again.p->SetFileListFromString(back.get()) != S_OK || again.files() != files)
        wrong("the text form is not the same list");
    return hr;
}

} // namespace filelistfuzz
