// integration/groupware/kestoi/gwaccess.cpp — the road to the groupware
// client: its automation objects by member name, the reading of item
// values, name templates, the helper library and the temporary forms.

#include "integration/groupware/kestoi/kestoi.h"

#include "integration/groupware/client/qankestoc.h"

#include "core/util/langdll.h"
#include "core/util/oleauto.h"
#include "core/util/vyxtime.h"
#include "platform/bstr.h"
#include "platform/com.h"
#include "core/util/fileprogram.h"
#include "platform/environment.h"
#include "platform/registry.h"
#include "platform/rot.h"
#include "platform/safearray.h"
#include "platform/tracelog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kestoi {
namespace {

constexpr plat::LCID kLocale = 1024;
constexpr std::size_t kModulePathSize = 260;
constexpr const char* kHelperLibrary = "qankestoc.dll";
constexpr UINT kDeleteFailed = 14160, kSaveToFileFailed = 14161, kCreateFromFileFailed = 14162;
constexpr UINT kFormWindowTitle = 14180, kFormLevel1 = 14181, kFormLevel2 = 14182;

// Entry and exit traces of one step.
struct Traced {
    const char* name;
    explicit Traced(const char* n) : name(n) { plat::traceEntered(traceLog(), name); }
    ~Traced() { plat::traceExiting(traceLog(), name); }
};

HRESULT failed(const char* step, const char* what, HRESULT hr)
{
    plat::tracef(traceLog(), plat::kTraceError, "%s failed for %s. [HRESULT: 0x%X]", step, what,
                 static_cast<unsigned>(hr));
    return hr;
}

HRESULT invoke(IDispatch* object, const char* name, WORD flags, VARIANT* out, UINT count, VARIANT* args)
{
    plat::Bstr wide(plat::bstrFromUtf8(name));
    LPOLESTR names[] = {wide.get()};
    plat::DISPID id = 0;
    HRESULT hr = object->GetIDsOfNames(plat::GUID_NULL, names, 1, kLocale, &id);
    if (FAILED(hr))
        return hr;
    plat::DISPPARAMS params{args, nullptr, count, 0};
    return object->Invoke(id, plat::GUID_NULL, kLocale, flags, &params, out, nullptr, nullptr);
}

std::string cut(std::string text, std::size_t most)
{
    if (text.size() > most)
        text.resize(most);
    return text;
}

// The helper library, loaded for one step and freed after it.
class Helper {
public:
    Helper() : module_(plat::loadModule((moduleFolder() + kHelperLibrary).c_str()))
    {
        if (!module_) {
            hr_ = plat::hresult(0x80070000u | (plat::moduleErrorCode() & 0xFFFF));
            plat::tracef(traceLog(), plat::kTraceError, "Fail to load Kesto Dll. [HRESULT: 0x%X]", static_cast<unsigned>(hr_));
        }
    }
    ~Helper()
    {
        if (module_)
            plat::unloadModule(module_);
    }
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;
    HRESULT status() const { return hr_; }
    template <class F>
    F bind(const char* name, HRESULT* hr) const
    {
        auto f = plat::moduleFunction<F>(module_, name);
        if (f == nullptr)
            *hr = plat::moduleErrorCode() ? plat::hresult(0x80070000u | (plat::moduleErrorCode() & 0xFFFF)) : E_FAIL;
        return f;
    }

private:
    plat::ModuleHandle module_;
    HRESULT hr_ = S_OK;
};

HRESULT resultOfExport(int32_t r) { return r == 0 ? S_OK : r > 0 ? asHresult(r) : static_cast<HRESULT>(r); }

void ownText(char* err, std::size_t size, UINT id)
{
    if (err && size && err[0] == '\0')
        std::snprintf(err, size, "%s", rscText(id, size - 1).c_str());
}

// The database of a helper step: file path and server of the current
// database window's database, unless the caller gives the database.
HRESULT stepDatabase(IDispatch* workspace, IDispatch* database, std::string* path, std::string* server)
{
    Dispatch uiDb, db;
    if (database == nullptr) {
        HRESULT hr = getObject(workspace, "CurrentDatabase", &uiDb);
        if (FAILED(hr))
            return hr;
        if (FAILED(hr = getObject(uiDb.get(), "Database", &db)))
            return hr;
        database = db.get();
    }
    HRESULT hr = getText(database, "FilePath", path, kModulePathSize);
    if (SUCCEEDED(hr))
        hr = getText(database, "Server", server, kModulePathSize);
    return hr;
}

}  // namespace

// ---- Calling layer ------------------------------------------------------------------------

HRESULT getProperty(IDispatch* object, const char* name, VARIANT* out)
{
    Traced t("GetProperty");
    if (object == nullptr || out == nullptr)
        return E_POINTER;
    plat::VariantClear(out);
    return invoke(object, name, plat::DISPATCH_METHOD | plat::DISPATCH_PROPERTYGET, out, 0, nullptr);
}

HRESULT callMethod(IDispatch* object, const char* name, VARIANT* out, UINT count, VARIANT* args)
{
    Traced t("CallMethod");
    if (object == nullptr)
        return E_POINTER;
    if (out)
        plat::VariantClear(out);
    HRESULT hr = invoke(object, name, plat::DISPATCH_METHOD, out, count, args);
    if (FAILED(hr))
        hr = invoke(object, name, plat::DISPATCH_METHOD | plat::DISPATCH_PROPERTYGET, out, count, args);
    return hr;
}

HRESULT getDispatchFromVariant(IDispatch** object, VARIANT* v)
{
    Traced t("GetDispatchFromVariant");
    if (object == nullptr)
        return E_POINTER;
    if (*object)
        (*object)->Release();
    *object = nullptr;
    if (v == nullptr || v->vt != VT_DISPATCH || v->pdispVal == nullptr)
        return E_FAIL;
    *object = v->pdispVal;
    v->vt = VT_EMPTY;   // the reference moved over
    v->pdispVal = nullptr;
    return S_OK;
}

HRESULT getDispatchFromProgId(IDispatch** object, const char* progId)
{
    Traced t("GetIDispatchFromProgID");
    if (object == nullptr)
        return E_POINTER;
    if (*object)
        (*object)->Release();
    *object = nullptr;
    CLSID clsid{};
    plat::Bstr wide(plat::bstrFromUtf8(progId));
    HRESULT hr = plat::CLSIDFromProgID(wide.get(), &clsid);
    if (FAILED(hr))
        return hr;
    IUnknown* running = nullptr;
    if (SUCCEEDED(plat::GetActiveObject(clsid, nullptr, &running)) && running) {
        hr = running->QueryInterface(plat::IID_IDispatch, reinterpret_cast<void**>(object));
        running->Release();
        if (SUCCEEDED(hr))
            return hr;
    }
    return plat::CoCreateInstance(clsid, nullptr, plat::CLSCTX_INPROC_SERVER, plat::IID_IDispatch,
                                  reinterpret_cast<void**>(object));
}

HRESULT getText(IDispatch* object, const char* name, std::string* out, std::size_t most)
{
    plat::Variant v;
    const HRESULT hr = getProperty(object, name, &v);
    if (FAILED(hr))
        return failed("GetProperty", name, hr);
    char buffer[4096] = {};
    const HRESULT conv = vyxutil_oleGetStringFromVariant(buffer, std::min(sizeof buffer, most + 1), &v);
    if (FAILED(conv) && v.vt != VT_EMPTY)
        return failed("GetStringFromVariant", name, conv);
    *out = cut(buffer, most);
    return S_OK;
}

HRESULT getObject(IDispatch* object, const char* name, Dispatch* out)
{
    plat::Variant v;
    HRESULT hr = getProperty(object, name, &v);
    if (FAILED(hr))
        return failed("GetProperty", name, hr);
    if (FAILED(hr = getDispatchFromVariant(out->out(), &v)))
        return failed("GetDispatchFromVariant", name, hr);
    return S_OK;
}

HRESULT callObject(IDispatch* object, const char* name, Dispatch* out, std::vector<plat::Variant> args)
{
    plat::Variant v;
    HRESULT hr = callMethod(object, name, &v, static_cast<UINT>(args.size()), args.empty() ? nullptr : args.data());
    if (FAILED(hr))
        return failed("CallMethod", name, hr);
    if (out && FAILED(hr = getDispatchFromVariant(out->out(), &v)))
        return failed("GetDispatchFromVariant", name, hr);
    return S_OK;
}

std::vector<plat::Variant> arrayElements(const VARIANT& v)
{
    std::vector<plat::Variant> out;
    if (!(v.vt & VT_ARRAY) || v.parray == nullptr || plat::SafeArrayGetDim(v.parray) != 1)
        return out;
    LONG low = 0, high = -1;
    plat::SafeArrayGetLBound(v.parray, 1, &low);
    plat::SafeArrayGetUBound(v.parray, 1, &high);
    const VARTYPE type = v.vt & ~VT_ARRAY;
    for (LONG i = low; i <= high; ++i) {
        plat::Variant e;
        if (type == VT_VARIANT) {
            plat::SafeArrayGetElement(v.parray, &i, &e);
        } else if (type == VT_DISPATCH) {
            IDispatch* d = nullptr;
            plat::SafeArrayGetElement(v.parray, &i, &d);
            e.vt = VT_DISPATCH;
            e.pdispVal = d;
        } else if (type == VT_BSTR) {
            BSTR b = nullptr;
            plat::SafeArrayGetElement(v.parray, &i, &b);
            e.vt = VT_BSTR;
            e.bstrVal = b;
        }
        out.push_back(std::move(e));
    }
    return out;
}

plat::Variant textArg(const std::string& text) { return plat::Variant::ofText(text); }
plat::Variant missingArg()
{
    plat::Variant v;
    v.vt = VT_ERROR;
    v.scode = DISP_E_PARAMNOTFOUND;
    return v;
}
plat::Variant objectArg(IDispatch* object)
{
    plat::Variant v;
    v.vt = VT_DISPATCH;
    v.pdispVal = object;
    if (object)
        object->AddRef();
    return v;
}

// ---- Item reading -------------------------------------------------------------------------

HRESULT getItemValue(char* out, std::size_t size, const char* itemName, IDispatch* document)
{
    Traced t("GetItemValue");
    if (out == nullptr || size == 0)
        return E_POINTER;
    out[0] = '\0';
    Dispatch item;
    std::vector<plat::Variant> a;
    a.push_back(textArg(itemName ? itemName : ""));
    HRESULT hr = callObject(document, "GetFirstItem", &item, std::move(a));
    if (FAILED(hr))
        return hr;
    plat::Variant values;
    if (FAILED(hr = getProperty(item.get(), "Values", &values)))
        return failed("GetProperty", "Values", hr);
    const std::vector<plat::Variant> elements = arrayElements(values);
    if (!elements.empty() && elements[0].vt == VT_DATE) {
        SYSTEMTIME utc{};
        if (FAILED(hr = vyxutil_oleGetSystemTimeFromDateVariant(&utc, &elements[0])))
            return hr;
        return vyxutil_timeGetVyxTimeStringFromSystemTime(out, size, &utc);
    }
    plat::Variant names;
    if (elements.size() >= 2 && SUCCEEDED(getProperty(item.get(), "IsNames", &names)) && names.vt == VT_BOOL &&
        names.boolVal != 0) {
        std::string joined;
        for (const plat::Variant& e : elements) {
            if (e.vt != VT_BSTR || e.bstrVal == nullptr)
                continue;
            std::string part = cut(plat::bstrToUtf8(e.bstrVal), 64);
            if (part.find_first_of(",\"") != std::string::npos) {
                std::string quoted;
                for (char c : part)
                    quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
                part = "\"" + cut(quoted, 64) + "\"";
            }
            joined += (joined.empty() ? "" : ", ") + part;
        }
        std::snprintf(out, size, "%s", joined.c_str());
        return S_OK;
    }
    plat::Variant text;
    if (FAILED(hr = getProperty(item.get(), "Text", &text)))
        return failed("GetProperty", "Text", hr);
    return vyxutil_oleGetStringFromVariant(out, size, &text);
}

HRESULT translateDocName(char* out, std::size_t size, const char* templ, IDispatch* document)
{
    Traced t("TranslateDocName");
    if (out == nullptr || size == 0)
        return E_POINTER;
    std::memset(out, 0, size);
    std::string result;
    const std::string text = templ ? templ : "";
    const auto room = [&] { return size - 1 - std::min(result.size(), size - 1); };
    const auto append = [&](const std::string& s) { result += s.substr(0, room()); };
    std::size_t at = 0;
    HRESULT hr = S_OK;
    while (at < text.size()) {
        const std::size_t first = text.find('%', at);
        if (first == std::string::npos) {
            append(text.substr(at));
            break;
        }
        const std::size_t second = text.find('%', first + 1);
        if (second == std::string::npos) {
            append(text.substr(at));
            break;
        }
        append(text.substr(at, first - at));
        const std::string name = cut(text.substr(first + 1, second - first - 1), 63);
        std::string value;
        if (!name.empty()) {
            Dispatch item;
            std::vector<plat::Variant> a;
            a.push_back(textArg(name));
            plat::Variant found;
            hr = callMethod(document, "GetFirstItem", &found, 1, a.data());
            if (FAILED(hr)) {
                failed("CallMethod", "GetFirstItem", hr);
                break;
            }
            if (SUCCEEDED(getDispatchFromVariant(item.out(), &found))) {
                if (FAILED(hr = getText(item.get(), "Text", &value, 511)))
                    break;
            }
        }
        append(value.empty() ? cut(text.substr(first, second - first + 1), 510) : value);
        at = second + 1;
    }
    // Never end inside a UTF-8 sequence.
    std::size_t n = std::min(result.size(), size - 1);
    while (n > 0 && n < result.size() && (static_cast<unsigned char>(result[n]) & 0xC0) == 0x80)
        --n;
    std::memcpy(out, result.data(), n);
    out[n] = '\0';
    return hr;
}

HRESULT noteIdOf(IDispatch* document, uint32_t* id)
{
    std::string text;
    const HRESULT hr = getText(document, "NoteID", &text, 63);
    if (FAILED(hr))
        return hr;
    *id = static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 16));
    return S_OK;
}

std::string noteIdText(uint32_t id)
{
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", id);
    return hex;
}

const char* makerFilterName() { return "Kesto Note"; }

const char* exportFilterName(int format)
{
    switch (format) {
    case 4: return "ASCII Text";
    case 5: return makerFilterName();
    case 6: return "CGM Image";
    case 7: return "TIFF 5.0 Image";
    case 8: return "Microsoft RTF";
    case 9: return "Microsoft Word 6.0";
    case 10: return "WordPerfect 6.0";
    case 11: return "WordPerfect 6.1";
    default: return "";
    }
}

// ---- Helper library -----------------------------------------------------------------------

namespace {
std::string gModuleFolder;
}

void setModuleFolder(const std::string& folder) { gModuleFolder = folder; }

std::string moduleFolder()
{
    if (!gModuleFolder.empty())
        return gModuleFolder;
    static int anchor = 0;
    std::string path = plat::moduleFileName(plat::moduleOfAddress(&anchor));
    const std::size_t cut = path.find_last_of("/\\");
    path = cut == std::string::npos ? std::string() : path.substr(0, cut);
    return path + "/";
}

std::string supportDatabasePath() { return cut(moduleFolder() + "qankestoi.kdb", kModulePathSize); }

namespace {

// One helper step: the library loaded, the export bound and called, the
// step's own text given when it failed without one.
template <class F, class Call>
HRESULT helperStep(const char* exportName, char* err, std::size_t size, UINT ownTextId, Call call)
{
    Helper helper;
    HRESULT hr = helper.status();
    if (SUCCEEDED(hr))
        if (auto f = helper.bind<F>(exportName, &hr))
            hr = call(f);
    if (FAILED(hr))
        ownText(err, size, ownTextId);
    return hr;
}

}  // namespace

HRESULT deleteKestoDocument(char* err, std::size_t size, IDispatch* document, IDispatch* workspace,
                            IDispatch* database, HWND)
{
    Traced t("DeleteKestoDocument");
    return helperStep<QANKESTOC_FN_DeleteDoc>("vyxkestoc_DeleteDoc", err, size, kDeleteFailed, [&](auto f) {
        std::string path, server;
        uint32_t id = 0;
        HRESULT hr = stepDatabase(workspace, database, &path, &server);
        if (SUCCEEDED(hr) && SUCCEEDED(hr = noteIdOf(document, &id)))
            hr = resultOfExport(f(err, static_cast<int32_t>(size), id, path.c_str(), server.c_str()));
        return hr;
    });
}

HRESULT saveKestoDocument(char* err, std::size_t size, const char* target, IDispatch* document, bool whole,
                          IDispatch* workspace, HWND)
{
    Traced t("SaveKestoDocument");
    return helperStep<QANKESTOC_FN_SaveNoteToFile>("vyxkestoc_SaveNoteToFile", err, size, kSaveToFileFailed, [&](auto f) {
        std::string path, server;
        uint32_t id = 0;
        HRESULT hr = stepDatabase(workspace, nullptr, &path, &server);
        if (SUCCEEDED(hr) && SUCCEEDED(hr = noteIdOf(document, &id)))
            hr = resultOfExport(f(err, static_cast<int32_t>(size), target, id, whole ? 1 : 0, path.c_str(), server.c_str()));
        return hr;
    });
}

HRESULT restoreKestoDocument(char* err, std::size_t size, const char* source, uint32_t* noteId, IDispatch* workspace,
                             HWND)
{
    Traced t("RestoreKestoDocument");
    return helperStep<QANKESTOC_FN_CreateNoteFromFile>("vyxkestoc_CreateNoteFromFile", err, size, kCreateFromFileFailed,
                                                       [&](auto f) {
        std::string path, server;
        HRESULT hr = stepDatabase(workspace, nullptr, &path, &server);
        int32_t one = 1;
        if (SUCCEEDED(hr))
            hr = resultOfExport(f(err, static_cast<int32_t>(size), noteId, &one, source, 1, path.c_str(), server.c_str()));
        return hr;
    });
}

void cleanSupportDatabase(char* err, std::size_t size)
{
    Helper helper;
    if (FAILED(helper.status()))
        return;
    HRESULT hr = S_OK;
    if (auto f = helper.bind<QANKESTOC_FN_DeleteDocsInKDB>("vyxkestoc_DeleteDocsInKDB", &hr))
        f(err, static_cast<int32_t>(size), supportDatabasePath().c_str(), "");
}

// ---- Temporary forms ----------------------------------------------------------------------

HRESULT exportDocField(const char* target, const char* supportPath, IDispatch* richText, int exportType,
                       IDispatch* workspace)
{
    Traced t("ExportDocField");
    Dispatch session, db, doc, uiDoc;
    HRESULT hr = getDispatchFromProgId(session.out(), "Kesto.KestoSession");
    if (FAILED(hr))
        return failed("GetIDispatchFromProgID", "Kesto.KestoSession", hr);
    std::vector<plat::Variant> a;
    a.push_back(plat::Variant::ofBool(false));   // last argument first
    a.push_back(textArg(supportPath));
    a.push_back(textArg(""));
    if (FAILED(hr = callObject(session.get(), "GetDatabase", &db, std::move(a))))
        return hr;
    if (FAILED(hr = callObject(db.get(), "CreateDocument", &doc, {})))
        return hr;
    const std::pair<const char*, std::string> items[] = {
        {"Form", "VYXRTTempForm"},
        {"fWinTitle", rscText(kFormWindowTitle, 127)},
        {"fFullFile", target ? target : ""},
        {"fExportType", exportFilterName(exportType)},
    };
    for (const auto& [name, value] : items) {
        std::vector<plat::Variant> v;
        v.push_back(textArg(value));
        v.push_back(textArg(name));
        if (FAILED(hr = callObject(doc.get(), "AppendItemValue", nullptr, std::move(v))))
            return hr;
    }
    std::vector<plat::Variant> copy;
    copy.push_back(textArg("fRichText"));
    copy.push_back(objectArg(richText));
    if (FAILED(hr = callObject(doc.get(), "CopyItem", nullptr, std::move(copy))))
        return hr;
    std::vector<plat::Variant> edit;
    edit.push_back(missingArg());
    edit.push_back(missingArg());
    edit.push_back(objectArg(doc.get()));
    edit.push_back(plat::Variant::ofBool(true));
    if (FAILED(hr = callObject(workspace, "EditDocument", &uiDoc, std::move(edit))))
        return hr;
    return callObject(uiDoc.get(), "Close", nullptr, {});
}

HRESULT insertAttachment(const std::string& fileNames, const std::string& folder, IDispatch* target, IDispatch* workspace,
                         const VARIANT& fieldName, const char* closingText)
{
    Traced t("InsertAttachment");
    Dispatch session, db, form, uiForm;
    HRESULT hr = getDispatchFromProgId(session.out(), "Kesto.KestoSession");
    if (FAILED(hr))
        return failed("GetIDispatchFromProgID", "Kesto.KestoSession", hr);
    std::vector<plat::Variant> a;
    a.push_back(plat::Variant::ofBool(false));   // last argument first
    a.push_back(textArg(supportDatabasePath()));
    a.push_back(textArg(""));
    if (FAILED(hr = callObject(session.get(), "GetDatabase", &db, std::move(a))))
        return hr;
    if (FAILED(hr = callObject(db.get(), "CreateDocument", &form, {})))
        return hr;
    const std::pair<const char*, std::string> items[] = {
        {"Form", "VYXTempForm"},
        {"fWinTitle", rscText(kFormWindowTitle, 127)},
        {"fLevel1Des", rscText(kFormLevel1, 127)},
        {"fLevel2Des", rscText(kFormLevel2, 511)},
        {"fFilePath", folder},
        {"fFilesToAttach", fileNames},
    };
    for (const auto& [name, value] : items) {
        std::vector<plat::Variant> v;
        v.push_back(textArg(value));
        v.push_back(textArg(name));
        if (FAILED(hr = callObject(form.get(), "AppendItemValue", nullptr, std::move(v))))
            return hr;
    }
    std::vector<plat::Variant> edit;
    edit.push_back(missingArg());
    edit.push_back(missingArg());
    edit.push_back(objectArg(form.get()));
    edit.push_back(plat::Variant::ofBool(true));
    if (FAILED(hr = callObject(workspace, "EditDocument", &uiForm, std::move(edit))))
        return hr;
    const auto fieldArg = [&] {
        plat::Variant f;
        plat::VariantCopy(&f, &fieldName);
        std::vector<plat::Variant> v;
        v.push_back(std::move(f));
        return v;
    };
    if (closingText) {
        Dispatch item, formDoc, files;
        std::vector<plat::Variant> lineFeed, closing, fileItem, append;
        lineFeed.push_back(textArg("\n"));
        closing.push_back(textArg(closingText));
        fileItem.push_back(textArg("fAttachments"));
        if (SUCCEEDED(hr = callObject(target, "GetFirstItem", &item, fieldArg())) && item.get() == nullptr)
            hr = E_INVALIDARG;
        if (SUCCEEDED(hr) && SUCCEEDED(hr = callObject(item.get(), "AppendText", nullptr, std::move(lineFeed))) &&
            SUCCEEDED(hr = callObject(uiForm.get(), "Save", nullptr, {})) &&
            SUCCEEDED(hr = getObject(uiForm.get(), "Document", &formDoc)) &&
            SUCCEEDED(hr = callObject(formDoc.get(), "GetFirstItem", &files, std::move(fileItem)))) {
            append.push_back(objectArg(files.get()));
            if (SUCCEEDED(hr = callObject(item.get(), "AppendRTItem", nullptr, std::move(append))))
                hr = callObject(item.get(), "AppendText", nullptr, std::move(closing));
        }
    } else {
        std::string field;
        if (fieldName.vt == VT_BSTR)
            field = cut(plat::bstrToUtf8(fieldName.bstrVal), 255);
        if (!field.empty()) {
            std::vector<plat::Variant> go;
            go.push_back(textArg(field));
            hr = callObject(target, "GotoField", nullptr, std::move(go));
        }
        if (SUCCEEDED(hr) && SUCCEEDED(hr = callObject(uiForm.get(), "SelectAll", nullptr, {})) &&
            SUCCEEDED(hr = callObject(uiForm.get(), "Copy", nullptr, {})) &&
            SUCCEEDED(hr = callObject(uiForm.get(), "DeselectAll", nullptr, {})))
            hr = callObject(target, "Paste", nullptr, {});
    }
    callObject(uiForm.get(), "Close", nullptr, {});
    if (closingText) {
        char err[512] = {};
        cleanSupportDatabase(err, sizeof err);
    }
    return hr;
}

// ---- Module load --------------------------------------------------------------------------

void appendClientFolderToPath()
{
    std::string folder = plat::regReadText(plat::HKEY_LOCAL_MACHINE, "SOFTWARE\\Nerin\\Kesto", "Path").value_or("");
    if (folder.size() > 261)
        folder.resize(261);
    if (folder.empty()) {
        char program[261] = {};
        if (SUCCEEDED(vyxutil_fileGetExecutable(program, "1.ZNQ")) && program[0]) {
            folder = program;
            const std::size_t cut = folder.find_last_of("/\\");
            folder = cut == std::string::npos ? std::string() : folder.substr(0, cut);
        }
    }
    if (folder.empty())
        return;
    std::string path = plat::environmentVariable("PATH").value_or("");
    // The search path's separator here is ':' where the original joins with ';'.
    if (!path.empty() && path.back() != ':')
        path += ':';
    ::setenv("PATH", (path + folder).c_str(), 1);
}

}  // namespace kestoi
