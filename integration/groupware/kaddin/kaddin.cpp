// integration/groupware/kaddin/kaddin.cpp — DTMenuProc: the suite's items on
// the groupware client's menu, greyed or enabled for the current window, and
// a chosen item turned into one call of the integration objects.

#include "integration/groupware/kaddin/kaddin.h"

#include "integration/groupware/client/nkesto.h"
#include "integration/groupware/kaddin/menuconfig.h"
#include "integration/groupware/kestoint.h"
#include "integration/groupware/ordinals.h"

#include "core/util/filepath.h"
#include "core/util/langdll.h"
#include "core/util/msg/dmmsg.h"
#include "platform/bstr.h"
#include "platform/com.h"
#include "platform/menu.h"
#include "platform/safearray.h"
#include "platform/slot.h"
#include "platform/winuser.h"

#include <cstring>

namespace kaddin {
namespace {

constexpr UINT kCaption = 14104, kCannotCreate = 14105, kNoIdArray = 14106;
constexpr std::uint16_t kAskNext = 1, kLastItem = 2;
constexpr std::size_t kRecordName = 6, kRecordItemId = 4, kNameField = 64;

// Process-global, as the client keeps one add-in per process.
ItemTable gItems{};
std::uint16_t gFirstCommand = 0;

plat::ModuleHandle languageLibrary()
{
    static const plat::ModuleHandle handle = [] {
        static int anchor = 0;
        const plat::ModuleHandle self = plat::moduleOfAddress(&anchor);
        char name[64] = {};
        plat::ModuleHandle h;
        if (SUCCEEDED(vyxutil_utilGetLanguageDllName(name, sizeof name, "QanRscs")))
            h = vyxutil_fileLoadDLL(name, self);
        if (!h)
            h = vyxutil_fileLoadDLL("QanRscsENU", self);
        return h ? h : self;
    }();
    return handle;
}

plat::ModuleHandle clientLibrary()
{
    static const plat::ModuleHandle handle = plat::loadModule("nKESTO");
    return handle;
}

template <class F>
F ordinal(std::uint32_t n)
{
    return reinterpret_cast<F>(groupware::moduleOrdinal(clientLibrary(), n));
}

HRESULT readConfiguration()
{
    groupware::IVyxDmKestoInt* object = nullptr;
    HRESULT hr = plat::CoCreateInstance(groupware::CLSID_VyxDmKestoInt, nullptr, plat::CLSCTX_INPROC_SERVER,
                                        groupware::IID_IVyxDmKestoInt, reinterpret_cast<void**>(&object));
    if (SUCCEEDED(hr)) {
        BSTR menu = nullptr;
        hr = object->GetMenuConfig(&menu, 0);
        if (SUCCEEDED(hr))
            gItems = readMenuConfig(plat::bstrToUtf8(menu));
        plat::SysFreeString(menu);
        object->Release();
    }
    plat::CoFreeUnusedLibraries();
    return hr;
}

std::uint16_t addItems(std::uint8_t* record)
{
    std::uint16_t n = 0;
    std::memcpy(&n, record + 2, sizeof n);
    if (n == 0) {
        std::memcpy(&gFirstCommand, record, sizeof gFirstCommand);
        gItems = ItemTable{};
        if (readConfiguration() != S_OK)
            return kLastItem;
    }
    if (n >= kItemCount || (n >= kItemCount - 1 && gItems[n].action == 0))
        return kLastItem;
    std::memcpy(record + kRecordItemId, &gItems[n].id, sizeof gItems[n].id);
    char* name = reinterpret_cast<char*>(record + kRecordName);
    if (auto translate = ordinal<NKESTO_FN_Translate>(NKESTO_ORDINAL_TRANSLATE))
        translate(0, gItems[n].name, kNameSize, name, kNameField);
    else
        name[0] = '\0';
    return n < kItemCount - 1 && gItems[n + 1].action > 0 ? kAskNext : kLastItem;
}

void prepareMenu(const std::uint8_t* record)
{
    PrepareRecord r;
    if (!readPrepareRecord(record, KADDIN_PREPARE_RECORD_SIZE, &r))
        return;
    plat::Menu* menu = plat::Slot<plat::Menu>::fromId(r.menu).get();
    if (menu == nullptr)
        return;
    for (const MenuItem& item : gItems) {
        if (item.action == 0)
            break;
        bool known = false;
        const bool on = enabledFor(item.action, r.context, r.state, &known);
        if (known)
            menu->enable(static_cast<UINT>(gFirstCommand + item.id), on);
    }
}

void showMessage(HWND parent, UINT text, HRESULT hr)
{
    vyxdmmsg_dialogsDisplayMsg(parent, languageLibrary(), plat::MB_ICONINFORMATION, kCaption, text,
                               static_cast<unsigned>(hr));
}

void callAction(std::uint16_t action, HWND parent, VARIANT ids)
{
    VARIANT missing;
    plat::VariantInit(&missing);
    missing.vt = VT_ERROR;
    missing.scode = DISP_E_PARAMNOTFOUND;
    const LONG window = static_cast<LONG>(parent.id);
    if (action >= 1 && action <= 4) {
        groupware::IVyxDmKestoInt* o = nullptr;
        const HRESULT hr = plat::CoCreateInstance(groupware::CLSID_VyxDmKestoInt, nullptr, plat::CLSCTX_INPROC_SERVER,
                                                  groupware::IID_IVyxDmKestoInt, reinterpret_cast<void**>(&o));
        if (FAILED(hr)) {
            showMessage(parent, kCannotCreate, hr);
            return;
        }
        // Each integration object reports its own failures.
        switch (action) {
        case 1: o->AttachDoc(window, ids, missing); break;
        case 2: o->SaveDoc(window, ids, missing); break;
        case 3: o->SendDoc(window, ids, missing); break;
        default: o->ImportDoc(window); break;
        }
        o->Release();
    } else if (action >= 5 && action <= 7) {
        groupware::IVyxDmArvkInt* o = nullptr;
        const HRESULT hr = plat::CoCreateInstance(groupware::CLSID_VyxDmArvkInt, nullptr, plat::CLSCTX_INPROC_SERVER,
                                                  groupware::IID_IVyxDmArvkInt, reinterpret_cast<void**>(&o));
        if (FAILED(hr)) {
            showMessage(parent, kCannotCreate, hr);
            return;
        }
        switch (action) {
        case 5: o->ArchiveDoc(window, ids); break;
        case 6: o->RetrieveDocById(window, ids); break;
        default: o->DeleteDocById(window, ids); break;
        }
        o->Release();
    }
}

void command(const std::uint8_t* record)
{
    CommandRecord r;
    if (!readCommandRecord(record, KADDIN_COMMAND_RECORD_SIZE, &r))
        return;
    const MenuItem* item = nullptr;
    for (const MenuItem& i : gItems)
        if (i.action > 0 && i.id == r.itemId) {
            item = &i;
            break;
        }
    if (item == nullptr)
        return;
    const HWND parent{r.parent};
    if ((r.context & 0x7) == 1) {
        auto scan = ordinal<NKESTO_FN_IdScan>(NKESTO_ORDINAL_IDSCAN);
        if (r.idTable == 0 || r.selection == 0 || scan == nullptr)
            return;
        std::uint32_t id = 0;
        ULONG count = 0;
        for (int32_t first = 1; scan(r.idTable, first, &id); first = 0)
            ++count;
        if (count == 0)
            return;
        SAFEARRAY* array = plat::SafeArrayCreateVector(VT_UI4, 0, count);
        if (array == nullptr) {
            showMessage(parent, kNoIdArray, E_OUTOFMEMORY);
            return;
        }
        LONG at = 0;
        for (int32_t first = 1; at < static_cast<LONG>(count) && scan(r.idTable, first, &id); first = 0, ++at)
            plat::SafeArrayPutElement(array, &at, &id);
        VARIANT ids;
        plat::VariantInit(&ids);
        ids.vt = VT_ARRAY | VT_UI4;
        ids.parray = array;
        callAction(item->action, parent, ids);
        plat::SafeArrayDestroy(array);
    } else {
        VARIANT empty;
        plat::VariantInit(&empty);
        callAction(item->action, parent, empty);
    }
    plat::CoFreeUnusedLibraries();
}

// Process attach: the resource library is taken at once.
struct ModuleLoad {
    ModuleLoad() { languageLibrary(); }
} gModuleLoad;

}  // namespace
}  // namespace kaddin

extern "C" {

uint16_t DTMenuProc(uint16_t message, void* record)
{
    if (record == nullptr)
        return message == KADDIN_ADD_ITEMS ? 2 : 0;
    try {
        auto* bytes = static_cast<std::uint8_t*>(record);
        switch (message) {
        case KADDIN_ADD_ITEMS: return kaddin::addItems(bytes);
        case KADDIN_PREPARE_MENU: kaddin::prepareMenu(bytes); return 0;
        case KADDIN_COMMAND: kaddin::command(bytes); return 0;
        default: return 0;
        }
    } catch (...) {
        return message == KADDIN_ADD_ITEMS ? 2 : 0;
    }
}

__attribute__((visibility("default"))) extern const QanOrdinalExport QanOrdinalExports[];
const QanOrdinalExport QanOrdinalExports[] = {
    {1, reinterpret_cast<void*>(&DTMenuProc)},
    {0, nullptr},
};

}
