// integration/groupware/kestoi/kestoi.h — the groupware integration server's
// internals: the integration API it calls, the groupware calling layer, the
// save options and the save, for the module's sources and its tests.
#pragma once

#include "integration/api/vyxapint.h"

#include "platform/control.h"
#include "platform/module.h"
#include "platform/types.h"
#include "platform/unknown.h"
#include "platform/variant.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct AppIntegrationCfg;
class QanTraceLog;

namespace kestoi {

using plat::HWND;

// The text of a fixed-size field: up to its first zero, never past its size.
inline std::string fieldText(const char* field, std::size_t size)
{
    std::size_t n = 0;
    while (n < size && field[n])
        ++n;
    return std::string(field, n);
}

bool sameTextIgnoringCase(const std::string& a, const std::string& b);
// Whether the form names hold the form name followed by "|" or the end (its
// first occurrence decides); an empty form name is in no list.
bool mappingCoversForm(const std::string& formNames, const std::string& formName);

// ---- The integration API, through one table (tests put a desktop of their own there).
struct ApiCalls {
    int32_t (*desktopIsRunning)();
    int32_t (*desktopStart)(VyxHandle owner);
    int32_t (*appIntegrationGetCfg)(DmObj* cfg, const char* fileSpec, const char* library, int32_t appType);
    int32_t (*displayError)(const void* errorRecord, const char* library, int32_t window);
    int32_t (*operationProcess)(VyxAppIntOperation* op);
    void (*operationFree)(VyxAppIntOperation* op);
    int32_t (*docListAddDoc)(VyxList* list, const VyxAppIntDoc* doc);
    int32_t (*exchangeList)(VyxList* list, const char* library, int32_t appType);
    int32_t (*exchangeCfg)(DmObj* cfg, const char* library, const char* name);
    int32_t (*assignValue)(int32_t* changed, DmObj* profile, const void* entry, int32_t appType, const char* value);
    void (*partialListFree)(VyxList* list);
    void (*profileFree)(DmObj* profile);
};
const ApiCalls& api();
// Null puts the integration API back.
void setApiCalls(const ApiCalls* calls);

inline constexpr int32_t kAppTypeGroupware = 10;
inline constexpr UINT kAppNameString = 18035;      // the application name of every operation
inline constexpr std::size_t kItemValueSize = 2056;   // an item value read for a file or a profile
inline constexpr std::size_t kMenuEntryCount = 7;
inline constexpr std::size_t kFormMappingCount = 10;

// The module's resource library (QanRscs) and trace log.
plat::ModuleHandle resources();
QanTraceLog& traceLog();
std::string rscText(UINT id, std::size_t most = 1023);
// A positive code of the integration API as an HRESULT.
HRESULT asHresult(int32_t code);

// ---- Common steps of the methods
// The desktop check: false when the desktop runs neither before nor after a start.
bool desktopReady(HWND window);
// The configuration read into cfg (zeroed here); -1 and -2 as they come.
int32_t readConfiguration(AppIntegrationCfg* cfg, const char* library);
// The error display: the message id's text with the arguments, over the window.
void showError(HWND window, HRESULT hr, UINT messageId, const char* argument = nullptr);
// Whether the failure of the running method has reached the user already
// (through the error display, or the integration API's own message).
bool failureShown();
void markFailureShown();
void clearFailureShown();
// The library the user picks in the desktop, asked for by the application
// name of the string; 0, 2 (cancelled), or the integration API's code.
int32_t selectLibraryNamed(UINT appNameId, HWND window, std::string* library);
// The whole menu configuration string of the seven entries.
std::string menuConfigText(const AppIntegrationCfg& cfg);

// ---- The calling layer (late-bound, by member name)
HRESULT getProperty(IDispatch* object, const char* name, VARIANT* out);
// args: the last argument first, as DISPPARAMS holds them.
HRESULT callMethod(IDispatch* object, const char* name, VARIANT* out, UINT count, VARIANT* args);
HRESULT getDispatchFromVariant(IDispatch** object, VARIANT* v);
HRESULT getDispatchFromProgId(IDispatch** object, const char* progId);

// Owned object reference.
struct Dispatch {
    IDispatch* p = nullptr;
    Dispatch() = default;
    Dispatch(Dispatch&& o) noexcept : p(o.p) { o.p = nullptr; }
    Dispatch(const Dispatch&) = delete;
    Dispatch& operator=(const Dispatch&) = delete;
    Dispatch& operator=(Dispatch&& o) noexcept
    {
        if (this != &o) {
            reset();
            p = o.p;
            o.p = nullptr;
        }
        return *this;
    }
    ~Dispatch() { reset(); }
    void reset()
    {
        if (p)
            p->Release();
        p = nullptr;
    }
    IDispatch* get() const { return p; }
    IDispatch** out() { return &p; }
};

// A text out of a member (cut to most bytes); an HRESULT failure as it comes.
HRESULT getText(IDispatch* object, const char* name, std::string* out, std::size_t most);
HRESULT getObject(IDispatch* object, const char* name, Dispatch* out);
HRESULT callObject(IDispatch* object, const char* name, Dispatch* out, std::vector<plat::Variant> argsLastFirst);
// The VARIANT elements of an array value (VT_ARRAY of VARIANTs or objects).
std::vector<plat::Variant> arrayElements(const VARIANT& v);
plat::Variant textArg(const std::string& text);
plat::Variant missingArg();
plat::Variant objectArg(IDispatch* object);

// ---- Item reading
HRESULT getItemValue(char* out, std::size_t size, const char* itemName, IDispatch* document);
HRESULT translateDocName(char* out, std::size_t size, const char* templ, IDispatch* document);
// The hexadecimal note id text of a document, and as a number.
HRESULT noteIdOf(IDispatch* document, uint32_t* id);
std::string noteIdText(uint32_t id);
// The export filter name of a save format 4 to 11; empty for others.
const char* exportFilterName(int format);
const char* makerFilterName();

// ---- The helper library steps; err receives its text (or 14160-14162)
HRESULT deleteKestoDocument(char* err, std::size_t size, IDispatch* document, IDispatch* workspace,
                            IDispatch* database, HWND window);
HRESULT saveKestoDocument(char* err, std::size_t size, const char* target, IDispatch* document, bool whole,
                          IDispatch* workspace, HWND window);
HRESULT restoreKestoDocument(char* err, std::size_t size, const char* source, uint32_t* noteId, IDispatch* workspace,
                             HWND window);
void cleanSupportDatabase(char* err, std::size_t size);
// The support database beside the module.
std::string supportDatabasePath();
// The folder of the module, ending in '/' (tests put the module elsewhere).
std::string moduleFolder();
void setModuleFolder(const std::string& folder);

// ---- The temporary forms
HRESULT exportDocField(const char* target, const char* supportPath, IDispatch* richText, int exportType,
                       IDispatch* workspace);
// The files (";" between names) of the folder through the attachment form:
// with a closing text into the target document's item named by fieldName,
// else pasted into the open UI document at that field.
HRESULT insertAttachment(const std::string& fileNames, const std::string& folder, IDispatch* target, IDispatch* workspace,
                         const VARIANT& fieldName, const char* closingText);

// A new integration object of this module (one reference).
HRESULT createIntegrationObject(REFIID iid, void** object);

// ---- The module load: the groupware client's folder appended to PATH.
void appendClientFolderToPath();

}  // namespace kestoi
