// integration/groupware/kestoi/exchange.cpp — the property exchange: the
// profile of a saved groupware document filled from its items by the
// library's property-exchange configurations for groupware.

#include "integration/groupware/kestoi/savedoc.h"

#include "core/objects/lists/dragdrop.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/records/clientcfgrecords.h"
#include "core/util/memory.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/textutil.h"
#include "platform/slot.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace kestoi {
namespace {

constexpr UINT kQuestion = 14115;
constexpr int kYesToAll = 1303, kNo = 7, kNone = 2;
constexpr std::size_t kProfileSize = 860;
constexpr DWORD kPairUnused = 0, kPairToGroupware = 2;

HRESULT fetchProfile(DmObj* profile, HWND window)
{
    Operation op(vyxAppIntOpCmdGetProfile, window);
    VyxAppIntDoc entry;
    std::memset(&entry, 0, sizeof entry);
    op.add(entry, profile);
    return op.run();
}

}  // namespace

HRESULT getDocPropValue(char* out, std::size_t size, const char* itemSpec, IDispatch* document)
{
    char work[kItemValueSize + 1] = {};
    std::snprintf(work, sizeof work, "%s", itemSpec ? itemSpec : "");
    // Each pass replaces the first field; a text with more fields than this is no item value.
    for (int guard = 0; guard < 1024; ++guard) {
        char tag[kItemValueSize + 1] = {};
        int start = 0, length = 0;
        if (FAILED(vyxutil_utlAttrUpdateExtractSpecStringByIndex(tag, sizeof tag, &start, &length, work, 0)))
            break;
        char value[kItemValueSize + 1] = {};
        const HRESULT hr = getItemValue(value, sizeof value, tag, document);
        if (FAILED(hr))
            return hr;
        char part[kItemValueSize + 1] = {};
        vyxutil_utlAttrUpdateBuildStringFromSpec(part, sizeof part, value, start, length);
        vyxutil_utlAttrUpdateReplaceSpecWithValue(work, sizeof work, part, tag, 0, 0);
    }
    std::snprintf(out, size, "%s", work);
    return S_OK;
}

HRESULT exchangeProperties(DmObj** profile, IDispatch* document, const std::string& library, HWND window)
{
    bool asking = true;
    bool fetched = false;
    VyxList list{};
    int32_t code = api().exchangeList(&list, library.c_str(), kAppTypeGroupware);
    if (code != 0)
        return asHresult(code);
    auto cfg = std::make_unique<ProfUpdateCfg>();
    // The list's array handle names the array of its entries in this process.
    const auto* entries = static_cast<const PartialObject*>(plat::Slot<void>::fromId(list.pArray).get());
    for (uint32_t i = 0; code == 0 && entries && i < list.dwNumInList; ++i) {
        std::memset(static_cast<void*>(cfg.get()), 0, sizeof *cfg);
        const std::string name = fieldText(entries[i].hdr.achName, sizeof entries[i].hdr.achName);
        if (api().exchangeCfg(reinterpret_cast<DmObj*>(cfg.get()), library.c_str(), name.c_str()) != 0)
            continue;
        const DWORD askMode = (cfg->dwFlags >> 5) & 0x3;
        if ((cfg->dwFlags & 0x1F) != static_cast<DWORD>(kAppTypeGroupware) || askMode == 0)
            continue;
        for (const ProfileUpdateEntry& pair : cfg->entries) {
            const DWORD pairMode = pair.dwFlags & 0x7;
            const std::string attribute = fieldText(pair.achText1, sizeof pair.achText1);
            const std::string spec = fieldText(pair.achText2, sizeof pair.achText2);
            if (pairMode == kPairUnused || pairMode == kPairToGroupware || attribute.empty())
                continue;
            if (askMode == 1 && asking) {
                const int answer = vyxdmmsg_dialogsYesAllNoneQuestion(window, resources(), kQuestion, attribute.c_str(), spec.c_str());
                if (answer == kYesToAll)
                    asking = false;
                else if (answer == kNo)
                    continue;
                else if (answer == kNone) {
                    api().partialListFree(&list);
                    return S_OK;
                }
            }
            if (!fetched) {
                if (*profile == nullptr) {
                    // A block of the suite's allocator: the desktop's commands
                    // carry the profile as a block whose size they read.
                    void* block = nullptr;
                    if (SUCCEEDED(vyxutil_utlMemAlloc(&block, 1, 1, kProfileSize)))
                        *profile = static_cast<DmObj*>(block);
                    if (*profile == nullptr) {
                        code = E_OUTOFMEMORY;
                        break;
                    }
                }
                if ((code = fetchProfile(*profile, window)) != 0)
                    break;
                fetched = true;
            }
            char value[kItemValueSize + 1] = {};
            if (!spec.empty()) {
                if (FAILED(getDocPropValue(value, sizeof value, spec.c_str(), document)))
                    continue;
            } else {
                std::snprintf(value, sizeof value, "%s", fieldText(pair.achText3, sizeof pair.achText3).c_str());
            }
            int32_t changed = 0;
            if ((code = api().assignValue(&changed, *profile, &pair, kAppTypeGroupware, value)) != 0)
                break;
        }
    }
    api().partialListFree(&list);
    return asHresult(code);
}

}  // namespace kestoi
