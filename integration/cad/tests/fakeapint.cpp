// integration/cad/tests/fakeapint.cpp — the scripted integration API (see
// fakeapint.h). Lists, records and profiles are the suite's own objects; the
// work on profiles is handed to the real API.

#include "integration/cad/tests/fakeapint.h"

#include "core/objects/dmobj.h"
#include "core/objects/lists/dragdrop.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/session/docprofile.h"
#include "core/util/vyxlist.h"
#include "platform/module.h"

#include <cstring>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

FakeApi& state()
{
    static FakeApi s;
    return s;
}

template <class Function>
Function real(const char* name)
{
    static plat::ModuleHandle api = plat::loadModule("QanApInt.dll");   // the module folder's
    return plat::moduleFunction<Function>(api, name);
}

utlVyxList* list(VyxList* l) { return reinterpret_cast<utlVyxList*>(l); }

void put(char* field, std::size_t size, const std::string& text)
{
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

} // namespace

FakeApi* fakeapint_state() { return &state(); }

void fakeapint_replaceDocuments(VyxAppIntOperation* op, const std::vector<std::string>* paths,
                                const std::vector<std::vector<std::string>>* children)
{
    vyxdmobj_AppIntDocListFree(list(&op->docList));
    for (std::size_t i = 0; paths && i < paths->size(); ++i) {
        AppIntDoc entry{};
        auto* doc = reinterpret_cast<VyxAppIntDoc*>(&entry);
        put(doc->achFileSpec, sizeof doc->achFileSpec, (*paths)[i]);
        for (std::size_t k = 0; children && i < children->size() && k < (*children)[i].size(); ++k) {
            const std::string& c = (*children)[i][k];
            const std::size_t a = c.find('|'), b = c.find('|', a + 1);
            AppIntDoc child{};
            auto* ch = reinterpret_cast<VyxAppIntDoc*>(&child);
            put(ch->achFileName, sizeof ch->achFileName, c.substr(0, a));
            put(ch->achFileSpec, sizeof ch->achFileSpec, c.substr(a + 1, b - a - 1));
            put(ch->achTitle, sizeof ch->achTitle, c.substr(b + 1));
            vyxdmobj_AppIntDocListAddDoc(list(&doc->children), &child);
        }
        vyxdmobj_AppIntDocListAddDoc(list(&op->docList), &entry);   // the entry's children go with it
    }
}

FAKE_EXPORT int32_t vyxapint_appIntOperationProcess(VyxAppIntOperation* op)
{
    FakeApiRequest seen;
    std::memcpy(&seen.op, op, sizeof *op);
    for (uint32_t i = 0; i < op->docList.dwNumInList; ++i)
        if (const auto* d = static_cast<const VyxAppIntDoc*>(
                vyxutil_utlVyxListItem(list(&op->docList), i, sizeof(VyxAppIntDoc))))
            seen.documents.push_back(*d);
    state().requests.push_back(seen);
    op->opStatus = 0;
    if (state().answer)
        state().answer(*op);
    return 0;
}

FAKE_EXPORT void vyxapint_appIntOperationFree(VyxAppIntOperation* op)
{
    vyxdmobj_AppIntOperationFree(reinterpret_cast<AppIntOperation*>(op));
}
FAKE_EXPORT void vyxapint_appIntDocFree(VyxAppIntDoc* doc) { vyxdmobj_AppIntDocFree(reinterpret_cast<AppIntDoc*>(doc)); }
FAKE_EXPORT int32_t vyxapint_appIntDocListAddDoc(VyxList* l, const VyxAppIntDoc* doc)
{
    return vyxdmobj_AppIntDocListAddDoc(list(l), reinterpret_cast<const AppIntDoc*>(doc));
}
FAKE_EXPORT void vyxapint_appIntDocListFree(VyxList* l) { vyxdmobj_AppIntDocListFree(list(l)); }
FAKE_EXPORT int32_t vyxapint_desktopIsRunning(void) { return state().running; }
FAKE_EXPORT int32_t vyxapint_desktopStart(VyxHandle)
{
    ++state().starts;
    state().running = state().runningAfterStart;
    return 0;
}

FAKE_EXPORT int32_t vyxapint_AppIntegrationGetCfg(DmObj* cfg, const char* file, const char* library, int32_t type)
{
    state().settingsReadFor.push_back(std::string(file ? file : "") + "|" + (library ? library : "") + "|" +
                                      std::to_string(type));
    auto* bytes = reinterpret_cast<unsigned char*>(cfg);
    std::memcpy(bytes + 504, &state().cmdFlags, 4);
    std::memcpy(bytes + 508, &state().optFlags, 4);
    std::memcpy(bytes + 512, &state().maxDocs, 4);
    return 0;
}

FAKE_EXPORT int32_t vyxapint_PropertyExchangeGetListByLibraryAndAppType(VyxList* l, const char*, int32_t)
{
    for (const auto& [name, record] : state().exchanges) {
        PartialObject entry{};
        put(entry.hdr.achName, sizeof entry.hdr.achName, name);
        vyxutil_utlVyxListAdd(list(l), &entry, sizeof entry);
    }
    return 0;
}

FAKE_EXPORT int32_t vyxapint_PropertyExchangeGetCfg(DmObj* cfg, const char*, const char* name)
{
    for (const auto& [known, record] : state().exchanges)
        if (known == name) {
            // Past the header the record is the configuration's.
            std::memcpy(reinterpret_cast<unsigned char*>(cfg) + 500, record.data() + 500, record.size() - 500);
            return 0;
        }
    return E_FAIL;
}

FAKE_EXPORT void vyxapint_PartialObjectListFree(VyxList* l) { vyxdmobj_PartialObjectListFree(list(l)); }
FAKE_EXPORT void vyxapint_ProfileFree(DmObj* profile) { real<void (*)(DmObj*)>("vyxapint_ProfileFree")(profile); }
FAKE_EXPORT void vyxapint_BuildValueFromProfile(char* text, const DmObj* profile)
{
    real<void (*)(char*, const DmObj*)>("vyxapint_BuildValueFromProfile")(text, profile);
}
FAKE_EXPORT int32_t vyxapint_AssignValueToProfile(int32_t* changed, DmObj* profile, const void* entry, int32_t type,
                                                  const char* value)
{
    return real<int32_t (*)(int32_t*, DmObj*, const void*, int32_t, const char*)>("vyxapint_AssignValueToProfile")(
        changed, profile, entry, type, value);
}
FAKE_EXPORT int32_t vyxapint_objectAllocInitialize(DmObj** object, int32_t libType, int32_t objType, void* initial)
{
    return vyxdmobj_ObjectAllocInitialize(object, libType, objType, initial);
}
FAKE_EXPORT void vyxapint_objectAllocFree(DmObj** object) { vyxdmobj_ObjectAllocFree(object); }
