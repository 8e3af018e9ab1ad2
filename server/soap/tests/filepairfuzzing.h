// server/soap/tests/filepairfuzzing.h — what the mutation test and the
// libFuzzer program of the file-pair readers share: received attachments as
// one input, and the check that unpacks them as the client and as the service
// on this machine and says what is wrong (an empty text when nothing is).
//
// An input: the first index and the end index (one signed byte each), then
// the attachments, each a 32-bit little-endian length and its bytes (the
// last one cut to what is left).
#pragma once

#include "server/soap/vyxsoap.h"

#include "platform/bstr.h"
#include "platform/comref.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace filepairfuzz {

namespace fs = std::filesystem;

struct Received {
    LONG first = 0;
    LONG end = 0;
    std::vector<std::string> attachments;
};

inline std::string encode(const Received& input)
{
    std::string out{static_cast<char>(input.first), static_cast<char>(input.end)};
    for (const std::string& a : input.attachments) {
        const auto n = static_cast<std::uint32_t>(a.size());
        for (int shift = 0; shift < 32; shift += 8)
            out += static_cast<char>((n >> shift) & 0xFF);
        out += a;
    }
    return out;
}

inline Received decode(const std::uint8_t* data, std::size_t size)
{
    Received input;
    if (size < 2)
        return input;
    input.first = static_cast<signed char>(data[0]);
    input.end = static_cast<signed char>(data[1]);
    std::size_t at = 2;
    while (at + 4 <= size) {
        std::uint32_t n = 0;
        for (int i = 3; i >= 0; --i)
            n = (n << 8) | data[at + static_cast<std::size_t>(i)];
        at += 4;
        const std::size_t take = std::min<std::size_t>(n, size - at);
        input.attachments.emplace_back(reinterpret_cast<const char*>(data + at), take);
        at += take;
    }
    return input;
}

// Every file and folder below root but the trace files in its "logs".
inline std::set<std::string> treeOf(const fs::path& root)
{
    std::set<std::string> paths;
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        if (it->path() == root / "logs") {
            it.disable_recursion_pending();
            continue;
        }
        paths.insert(it->path().string());
    }
    return paths;
}

inline std::string textOf(BSTR text)
{
    std::string out = plat::bstrToUtf8(text);
    plat::SysFreeString(text);
    return out;
}

// What of the tree is new since before lies inside the transfer's working
// folder, and so do the files it lists.
inline std::string confined(IVyxDmsTransferMulti* transfer, const std::set<std::string>& before, const fs::path& root,
                            const char* who)
{
    BSTR folderText = nullptr;
    transfer->get_WorkingDir(&folderText);
    std::string folder = textOf(folderText);
    if (folder.empty())
        return std::string(who) + ": no working folder";
    if (folder.back() != '/')
        folder += '/';
    for (const std::string& path : treeOf(root))
        if (!before.count(path) && (path + "/") != folder && path.rfind(folder, 0) != 0)
            return std::string(who) + ": " + path + " lies outside " + folder;
    SHORT count = 0;
    transfer->get_NumFiles(&count);
    for (SHORT i = 0; i < count; ++i) {
        BSTR name = nullptr;
        transfer->GetFileName(&name, i);
        const std::string path = textOf(name);
        if (path.rfind(folder, 0) != 0)
            return std::string(who) + " lists " + path + " outside " + folder;
    }
    return {};
}

// Unpacks the attachments as the client does and as the service on this
// machine does: the client's unpacking answers S_OK, the service's S_OK or
// its first failure, with a list of what it holds; no file lands outside the working
// folders, and nothing stays once the transfers are released. root holds
// the data home and the temporary folder.
inline std::string checkFilePairs(const Received& input, const fs::path& root)
{
    plat::ComRef<plat::soap::ISoapReceivedAttachments> received;
    if (FAILED(plat::soap::createReceivedAttachments(input.attachments, &received.p)))
        return "no collection";
    {   // the folders that hold working folders are there before the snapshot
        plat::ComRef<IVyxDmsTransferMulti> made;
        if (FAILED(vyxsoap_CreateSoapClientTransfer(&made.p)) || FAILED(made->CreateWorkingDir()))
            return "no working folder can be made";
    }
    const std::set<std::string> before = treeOf(root);
    {
        plat::ComRef<IUnknown> object;
        const HRESULT hr = vyxsoap_CreateClientTransferFromReceivedAttachments(&object.p, received.p, input.first,
                                                                               input.end);
        plat::ComRef<IVyxDmsTransferMulti> transfer;
        if (hr != S_OK || object.p == nullptr ||
            FAILED(object->QueryInterface(IID_IVyxDmsTransferMulti, reinterpret_cast<void**>(&transfer.p))))
            return "the client's unpacking failed";
        if (std::string wrong = confined(transfer.p, before, root, "client"); !wrong.empty())
            return wrong;
    }
    if (treeOf(root) != before)
        return "the client's transfer left files behind";
    {
        plat::ComRef<IVyxDmsTransferMulti> transfer;
        BSTR list = nullptr;
        const HRESULT hr = vyxsoap_ServerCreateTransferFromAttachments(&transfer.p, &list, received.p, input.first,
                                                                       input.end, nullptr, "localhost");
        const std::string listed = textOf(list);
        if (transfer.p == nullptr)
            return "the service's unpacking gave no transfer";
        if (hr != S_OK && SUCCEEDED(hr))
            return "the service's unpacking answered " + std::to_string(hr);
        if (std::string wrong = confined(transfer.p, before, root, "service"); !wrong.empty())
            return wrong;
        BSTR again = nullptr;
        transfer->GetStringFromFileList(&again);
        if (textOf(again) != listed)
            return "the service's list is not what its transfer holds";
    }
    if (treeOf(root) != before)
        return "the service's transfer left files behind";
    return {};
}

} // namespace filepairfuzz
