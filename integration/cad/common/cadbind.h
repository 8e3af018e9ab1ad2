// integration/cad/common/cadbind.h — how the CAD editor module and the two
// viewer bridges reach the suite from inside a program that is not installed
// beside it: every library is loaded by name at run time and its entry
// points bound one by one, so that a missing library or entry point leaves
// the module unbound instead of failing to load. Compiled into each module.
#pragma once

#include "integration/api/vyxapint.h"

#include "platform/module.h"
#include "platform/types.h"
#include "platform/window.h"

#include <memory>
#include <string>
#include <vector>

struct DmObj;

namespace cadbind {

// The folder of the module holding anchor, with a trailing '/'; empty when
// it cannot be told.
std::string moduleFolder(const void* anchor);

// A library from folder first (a file of that name planted elsewhere on the
// search path is never preferred to the module's own), then by its plain
// name. The empty handle, with the platform's error, when neither loads.
plat::ModuleHandle loadLibrary(const std::string& folder, const char* name);

// Libraries loaded so far, released last first.
class Libraries {
public:
    ~Libraries() { releaseAll(); }
    // 0, or the platform's error code.
    HRESULT load(plat::ModuleHandle& out, const std::string& folder, const char* name);
    void releaseAll();

    // The loader: loaded, its two exports bound and vyxapldr_AppIntLoad
    // called; its result when that fails, E_FAIL for a missing export.
    HRESULT loadLoader(const std::string& folder);
    void unloadLoader();

private:
    std::vector<plat::ModuleHandle> loaded_;
    plat::ModuleHandle loader_;
    VYXAPLDR_FN_AppIntUnload unload_ = nullptr;
};

// Binds name in module into out; false when it is missing.
template <class Function>
bool bind(plat::ModuleHandle module, const char* name, Function& out)
{
    out = plat::moduleFunction<Function>(module, name);
    return out != nullptr;
}

// The calls of QanApInt and QanUtil that every request of a module needs.
struct RequestCalls {
    VYXAPINT_FN_appIntOperationProcess process = nullptr;
    VYXAPINT_FN_appIntOperationFree free = nullptr;
    VYXAPINT_FN_appIntDocListAddDoc addDoc = nullptr;
    VYXAPINT_FN_ListItem listItem = nullptr;
};

// What both viewer bridges bind of QanApInt besides the requests.
struct ViewerApiCalls {
    VYXAPINT_FN_desktopIsRunning isRunning = nullptr;
    int32_t (*desktopStart)(VyxHandle) = nullptr;
    void (*docListFree)(VyxList*) = nullptr;
    int32_t (*integrationCfg)(DmObj*, const char*, const char*, int32_t) = nullptr;
    int32_t (*objectAlloc)(DmObj**, int32_t, int32_t, void*) = nullptr;
    void (*objectFree)(DmObj**) = nullptr;
};
// Binds them and the request calls from the integration API; false when
// one is missing.
bool bindViewerApi(plat::ModuleHandle apint, RequestCalls& request, ViewerApiCalls& calls);

// One request to the client: a zero-filled record on the heap, filled as
// every request of the module is, processed once and freed with the entries'
// profiles left to their owner.
class Request {
public:
    Request(const RequestCalls& calls, int32_t opCmd, int32_t appType, const char* appName, VyxHandle owner);
    ~Request();
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;

    VyxAppIntOperation& op() { return *op_; }
    // Adds an entry for the file (and the profile, which stays the caller's).
    bool addDocument(const char* fileSpec, const char* library = nullptr, int32_t hostDocCode = 0,
                     VyxHandle profile = 0);
    // Processes the record; opStatus is in op() afterwards.
    int32_t process();

    uint32_t documentCount() const { return op_->docList.dwNumInList; }
    // Entry index of the answer, or null past what the list holds.
    VyxAppIntDoc* document(uint32_t index) const;
    // Entry index of a document's children, or null.
    VyxAppIntDoc* child(const VyxAppIntDoc& parent, uint32_t index) const;

private:
    const RequestCalls& calls_;
    std::unique_ptr<VyxAppIntOperation> op_;
    std::vector<VyxHandle> given_;
};

// The text of a fixed-size field, never read past its size.
std::string fieldText(const char* field, std::size_t size);
template <std::size_t N>
std::string fieldText(const char (&field)[N]) { return fieldText(field, N); }
// Copies text into a fixed field, cut at a whole character and ended.
void setField(char* field, std::size_t size, const std::string& text);
template <std::size_t N>
void setField(char (&field)[N], const std::string& text) { setField(field, N, text); }

// The file name part of a path ('\' or '/' separated).
std::string fileNamePart(const std::string& path);
// The folder part with its trailing separator; empty without one.
std::string folderPart(const std::string& path);
// The path with its extension replaced (added without one).
std::string withExtension(const std::string& path, const std::string& extension);
bool fileExists(const std::string& path);

// The longest prefix of text that is at most bytes long and ends on a whole
// character.
std::size_t wholeCharacters(const std::string& text, std::size_t bytes);

// The integration settings record (kind 33) of an application: a flag word
// of its area, 0 without a record.
uint32_t cfgWord(const DmObj* cfg, std::size_t offset);
// The viewers' settings for a file (none: the default library's): the most
// documents of a selection, at 512, is 30 where the library leaves it 0.
using IntegrationCfgCall = int32_t (*)(DmObj*, const char*, const char*, int32_t);
void readViewerSettings(IntegrationCfgCall read, DmObj* cfg, const char* file, int32_t appType);
inline constexpr std::size_t kViewerMaxDocs = 512;

// The first top-level window of the class, or the empty handle.
plat::WindowHandle findTopWindow(const char* className);

} // namespace cadbind
