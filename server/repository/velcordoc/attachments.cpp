// server/repository/velcordoc/attachments.cpp — an object's associated file in
// the rich-text item of its groupware document: embedded when the layer runs
// on the groupware server itself, otherwise as text ("name;low,high;base64")
// written and read block by block, never whole in memory.

#include "server/repository/velcordoc/objdinternal.h"

#include "core/util/base64.h"
#include "core/util/filepath.h"
#include "platform/file.h"
#include "platform/safearray.h"
#include "platform/system.h"

#include <cstdio>
#include <cstring>

namespace objd {
namespace {

constexpr std::size_t kBlockSize = 16384;
constexpr std::size_t kStoredNameLimit = 260;
constexpr std::size_t kComputerNameLimit = 15;
constexpr int kEmbedAttachment = 1454;
constexpr const char* kTransferExtension = ".V64";

std::string baseNameOf(const std::string& path)
{
    const std::size_t at = path.find_last_of("/\\");
    return at == std::string::npos ? path : path.substr(at + 1);
}

// A stored name comes from the library: only a plain file name may decide
// where a fetched file goes.
bool isPlainFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::string transferPathOf(const std::string& path)
{
    char out[1024] = {};
    if (FAILED(vyxutil_fileBuildPathFromFilePathAndExtension(out, sizeof out, path.c_str(), kTransferExtension)))
        return {};
    return out;
}

std::string targetPathOf(const std::string& folder, const std::string& name)
{
    char out[1024] = {};
    if (FAILED(vyxutil_fileBuildPathSpec(out, sizeof out, folder.c_str(), name.c_str())))
        return {};
    return out;
}

// The bytes of one block from the bridge's stream reader; false for a
// result that is not a byte array.
bool readBlock(std::string* out, const Disp& bridge, const Disp& stream)
{
    Outcome r = invoke(bridge, "readBytesFromInputStream", args(object(stream), integer(kBlockSize)));
    if (FAILED(r.hr) || r.value.vt != (plat::VT_ARRAY | plat::VT_UI1) || r.value.parray == nullptr)
        return false;
    LONG low = 0, high = -1;
    plat::SafeArrayGetLBound(r.value.parray, 1, &low);
    plat::SafeArrayGetUBound(r.value.parray, 1, &high);
    const std::size_t n = high >= low ? static_cast<std::size_t>(high - low + 1) : 0;
    void* data = nullptr;
    if (n > 0 && FAILED(plat::SafeArrayAccessData(r.value.parray, &data)))
        return false;
    out->assign(static_cast<const char*>(data), n);
    if (n > 0)
        plat::SafeArrayUnaccessData(r.value.parray);
    return true;
}

// Copies the stream's blocks to file until a short block; the first block
// goes through first (the text form parses its head off it).
template <class First>
HRESULT copyStream(plat::File& file, const Disp& bridge, const Disp& stream, First first)
{
    bool isFirst = true;
    for (;;) {
        std::string block;
        if (!readBlock(&block, bridge, stream))
            return E_FAIL;
        const bool last = block.size() < kBlockSize;
        std::string_view body = block;
        if (isFirst) {
            isFirst = false;
            const HRESULT hr = first(&body);
            if (FAILED(hr))
                return hr;
        }
        if (!body.empty() && file.write(body.data(), body.size()) != 0)
            return E_FAIL;
        if (last || block.empty())
            return S_OK;
    }
}

HRESULT storeAsText(const Disp& document, const std::string& path, ObjdContext* context)
{
    Disp rich;
    if (FAILED(callObject(&rich, document, "createRichTextItem", args(text(kFileItem)))))
        return E_FAIL;
    const std::string transfer = transferPathOf(path);
    if (transfer.empty() || vyxutil_base64EncodeFile(transfer.c_str(), path.c_str()) != 0)
        return E_FAIL;
    struct Remove {
        std::string path;
        ~Remove() { plat::deleteFile(path); }
    } removeTransfer{transfer};
    plat::File in;
    if (in.open(transfer, plat::File::kRead, plat::File::kShareRead, plat::File::Disposition::kOpenExisting) != 0)
        return E_FAIL;
    HRESULT hr = callVoid(rich, "appendText", args(text(baseNameOf(path) + ";")));
    if (FAILED(hr))
        return hr;
    FILETIME written{};
    in.times(nullptr, nullptr, &written);
    char time[48] = {};
    std::snprintf(time, sizeof time, "%lu,%lu;", static_cast<unsigned long>(written.dwLowDateTime),
                  static_cast<unsigned long>(written.dwHighDateTime));
    hr = callVoid(rich, "appendText", args(text(time)));
    if (FAILED(hr))
        return hr;
    std::vector<char> block(kBlockSize + 1, '\0');
    for (;;) {
        std::size_t done = 0;
        if (in.read(block.data(), kBlockSize, &done) != 0 || done == 0)
            break;
        block[done] = '\0';
        if (FAILED(callVoid(rich, "appendText", args(text(std::string(block.data(), done))))))
            break;
    }
    in.close();
    (void)context;
    return saveDocument(document);
}

HRESULT fetchEmbedded(std::string* path, const std::string& folder, const Disp& embedded, ObjdContext* context)
{
    std::string source;
    HRESULT hr = callText(&source, embedded, "getSource");
    if (FAILED(hr))
        return hr;
    source = source.substr(0, kStoredNameLimit);
    if (!isPlainFileName(source))
        return E_FAIL;
    const std::string target = targetPathOf(folder, source);
    if (target.empty())
        return E_FAIL;
    if (serverIsLocal(context)) {
        hr = callVoid(embedded, "extractFile", args(text(target)));
        if (SUCCEEDED(hr))
            *path = target;
        return hr;
    }
    Disp stream;
    hr = callObject(&stream, embedded, "getInputStream");
    if (FAILED(hr))
        return hr;
    plat::File out;
    hr = out.open(target, plat::File::kWrite, plat::File::kShareNone, plat::File::Disposition::kCreateAlways) == 0
             ? copyStream(out, held(context->bridge), stream, [](std::string_view*) { return S_OK; })
             : E_FAIL;
    out.close();
    callVoid(stream, "close");
    if (SUCCEEDED(hr))
        *path = target;
    return hr;
}

HRESULT fetchText(std::string* path, const std::string& folder, const Disp& rich, ObjdContext* context)
{
    Disp stream;
    HRESULT hr = callObject(&stream, rich, "getInputStream");
    if (FAILED(hr))
        return hr;
    std::string target, transfer;
    FILETIME stored{};
    plat::File out;
    hr = copyStream(out, held(context->bridge), stream, [&](std::string_view* body) -> HRESULT {
        const std::size_t nameEnd = body->find(';');
        if (nameEnd == std::string_view::npos)
            return E_FAIL;
        const std::string name(body->substr(0, std::min(nameEnd, kStoredNameLimit)));
        if (!isPlainFileName(name))
            return E_FAIL;
        target = targetPathOf(folder, name);
        transfer = transferPathOf(target);
        if (target.empty() || transfer.empty())
            return E_FAIL;
        body->remove_prefix(nameEnd + 1);
        const std::size_t timeEnd = body->find(';');
        if (timeEnd != std::string_view::npos) {
            unsigned long low = 0, high = 0;
            if (std::sscanf(std::string(body->substr(0, timeEnd)).c_str(), "%lu,%lu", &low, &high) == 2) {
                stored.dwLowDateTime = static_cast<DWORD>(low);
                stored.dwHighDateTime = static_cast<DWORD>(high);
            }
            body->remove_prefix(timeEnd + 1);
        }
        return out.open(transfer, plat::File::kWrite, plat::File::kShareNone, plat::File::Disposition::kCreateAlways) == 0
                   ? S_OK
                   : E_FAIL;
    });
    callVoid(stream, "close");
    if (out.isOpen()) {
        out.setTimes(nullptr, nullptr, &stored);
        out.close();
    }
    if (FAILED(hr))
        return hr;
    if (vyxutil_base64DecodeFile(target.c_str(), transfer.c_str()) != 0)
        return E_FAIL;
    plat::deleteFile(transfer);
    *path = target;
    return S_OK;
}

}  // namespace

bool serverIsLocal(const ObjdContext* context)
{
    const std::string server = fieldText(context->session->velcorDoc.achLibraryMachine);
    const std::string computer = plat::computerName().substr(0, kComputerNameLimit);
    return equalNoCase(server, "localhost") || (!computer.empty() && equalNoCase(server, computer));
}

HRESULT attachmentStore(const Disp& document, const std::string& path, ObjdContext* context)
{
    Outcome first = invoke(document, "getFirstItem", args(text(kFileItem)));
    if (SUCCEEDED(first.hr) && first.value.vt == plat::VT_DISPATCH && first.value.pdispVal) {
        Disp rich;
        HRESULT hr = callObject(&rich, held(context->bridge), "getRichTextItem", args(object(held(first.value.pdispVal))));
        if (FAILED(hr))
            return hr;
        Disp embedded;
        if (SUCCEEDED(callObject(&embedded, rich, "getEmbeddedObjects"))) {
            LONG count = 0;
            callLong(&count, embedded, "size");
            for (LONG i = count - 1; i >= 0; --i) {
                Disp one;
                if (SUCCEEDED(callObject(&one, embedded, "elementAt", args(integer(i)))))
                    callVoid(one, "remove");
            }
        }
    }
    HRESULT hr = callVoid(document, "removeItem", args(text(kFileItem)));
    if (FAILED(hr))
        return hr;
    hr = saveDocument(document);
    if (FAILED(hr))
        return hr;
    if (serverIsLocal(context)) {
        Disp rich;
        hr = callObject(&rich, document, "createRichTextItem", args(text(kFileItem)));
        if (FAILED(hr))
            return hr;
        return callVoid(rich, "embedObject", args(integer(kEmbedAttachment), text(""), text(path), text("")));
    }
    return storeAsText(document, path, context);
}

HRESULT attachmentFetch(std::string* path, const std::string& folder, bool embedded, const Disp& document,
                        ObjdContext* context)
{
    Outcome first = invoke(document, "getFirstItem", args(text(kFileItem)));
    if (FAILED(first.hr) || first.value.vt != plat::VT_DISPATCH || first.value.pdispVal == nullptr)
        return FAILED(first.hr) ? first.hr : S_OK;
    Disp rich;
    HRESULT hr = callObject(&rich, held(context->bridge), "getRichTextItem", args(object(held(first.value.pdispVal))));
    if (FAILED(hr))
        return hr;
    Disp objects;
    LONG count = 0;
    if (SUCCEEDED(callObject(&objects, rich, "getEmbeddedObjects")))
        callLong(&count, objects, "size");
    if (count > 0 && embedded) {
        Disp firstObject;
        hr = callObject(&firstObject, objects, "elementAt", args(integer(0)));
        if (FAILED(hr))
            return hr;
        return fetchEmbedded(path, folder, firstObject, context);
    }
    if (!embedded)
        path->clear();
    return fetchText(path, folder, rich, context);
}

}  // namespace objd
