// integration/groupware/arvka/dbconfig.cpp — the archive store's setting of a
// groupware database (its job database, in a profile document), and the
// methods and dialog that edit it for the client's current database.

#include "integration/groupware/arvka/archive.h"

#include "core/util/formatmsg.h"
#include "platform/messagebox.h"
#include "platform/winuser.h"

namespace arvka {

using namespace kestoi;

namespace {

constexpr UINT kRemovedText = 14500, kConfigureFailed = 14502, kRemoveFailed = 14504;

HRESULT itemTextOf(IDispatch* document, const char* item, std::string* out, std::size_t most)
{
    Dispatch i;
    std::vector<plat::Variant> a;
    a.push_back(textArg(item));
    HRESULT hr = callObject(document, "GetFirstItem", &i, std::move(a));
    if (SUCCEEDED(hr) && i.get() == nullptr) {
        out->clear();
        return S_OK;
    }
    return SUCCEEDED(hr) ? getText(i.get(), "Text", out, most) : hr;
}

// A document of the collection; none at its end.
HRESULT collectionDocument(IDispatch* collection, const char* member, IDispatch* after, Dispatch* out)
{
    out->reset();
    plat::Variant v;
    plat::Variant arg;
    if (after)
        arg = objectArg(after);
    HRESULT hr = callMethod(collection, member, &v, after ? 1 : 0, after ? &arg : nullptr);
    if (SUCCEEDED(hr) && v.vt == VT_DISPATCH && v.pdispVal)
        hr = getDispatchFromVariant(out->out(), &v);
    return hr;
}

HRESULT currentDatabaseObject(Dispatch* database)
{
    Dispatch workspace, uiDb;
    HRESULT hr = getDispatchFromProgId(workspace.out(), "Kesto.KestoUIWorkspace");
    if (SUCCEEDED(hr) && SUCCEEDED(hr = getObject(workspace.get(), "CurrentDatabase", &uiDb)) && uiDb.get() == nullptr)
        hr = E_POINTER;
    return SUCCEEDED(hr) ? getObject(uiDb.get(), "Database", database) : hr;
}

void failureMessage(HWND window, UINT textId, HRESULT hr)
{
    char body[512] = {};
    vyxutil_utlRscFormatMsg(body, sizeof body, resources(), textId, static_cast<unsigned>(hr));
    plat::messageBox(window, body, rscText(kErrorCaption), plat::MB_OK | plat::MB_ICONERROR);
}

}  // namespace

HRESULT findSetting(IDispatch* database, Dispatch* setting)
{
    setting->reset();
    Dispatch collection;
    std::vector<plat::Variant> a;
    a.push_back(textArg(kSettingProfile));
    HRESULT hr = callObject(database, "GetProfileDocCollection", &collection, std::move(a));
    plat::Variant count, number;
    if (FAILED(hr) || FAILED(hr = getProperty(collection.get(), "Count", &count)))
        return hr;
    if (FAILED(hr = plat::VariantChangeType(&number, &count, 0, VT_I4)) || number.lVal == 0)
        return hr;
    Dispatch doc;
    for (hr = collectionDocument(collection.get(), "GetFirstDocument", nullptr, &doc); SUCCEEDED(hr) && doc.get();) {
        std::string id;
        if (FAILED(hr = itemTextOf(doc.get(), "ID", &id, 255)))
            return hr;
        if (sameTextIgnoringCase(id, kSettingId)) {
            *setting = std::move(doc);
            return S_OK;
        }
        Dispatch following;
        hr = collectionDocument(collection.get(), "GetNextDocument", doc.get(), &following);
        doc = std::move(following);
    }
    return hr;
}

HRESULT readSetting(IDispatch* database, JobSetting* setting)
{
    *setting = JobSetting();
    Dispatch found;
    HRESULT hr = findSetting(database, &found);
    if (SUCCEEDED(hr) && found.get() && SUCCEEDED(hr = itemTextOf(found.get(), "JobServer", &setting->server, 256)))
        hr = itemTextOf(found.get(), "JobDatabase", &setting->database, 511);
    return hr;
}

HRESULT writeSetting(IDispatch* database, const JobSetting& setting)
{
    Dispatch found;
    HRESULT hr = findSetting(database, &found);
    if (SUCCEEDED(hr) && found.get() == nullptr) {
        std::vector<plat::Variant> a;
        a.push_back(textArg(kSettingProfile));
        hr = callObject(database, "GetProfileDocument", &found, std::move(a));
    }
    const std::pair<const char*, std::string> items[] = {
        {"ID", kSettingId}, {"JobServer", setting.server}, {"JobDatabase", setting.database}};
    for (const auto& [name, value] : items) {
        if (FAILED(hr))
            return hr;
        std::vector<plat::Variant> a;
        a.push_back(textArg(value));
        a.push_back(textArg(name));
        hr = callObject(found.get(), "ReplaceItemValue", nullptr, std::move(a));
    }
    if (FAILED(hr))
        return hr;
    std::vector<plat::Variant> save;
    save.push_back(plat::Variant::ofBool(false));
    save.push_back(plat::Variant::ofBool(false));
    save.push_back(plat::Variant::ofBool(true));
    return callObject(found.get(), "Save", nullptr, std::move(save));
}

HRESULT removeSetting(IDispatch* database)
{
    Dispatch found;
    HRESULT hr = findSetting(database, &found);
    if (SUCCEEDED(hr) && found.get()) {
        std::vector<plat::Variant> a;
        a.push_back(plat::Variant::ofBool(true));
        hr = callObject(found.get(), "Remove", nullptr, std::move(a));
    }
    return hr;
}

HRESULT configureCurrentDatabase(HWND window)
{
    Dispatch db;
    JobSetting setting;
    HRESULT hr = currentDatabaseObject(&db);
    if (SUCCEEDED(hr) && SUCCEEDED(hr = readSetting(db.get(), &setting))) {
        JobDialog dialog(setting);
        if (dialog.doModal(window) == plat::IDOK)
            hr = writeSetting(db.get(), setting);
    }
    if (FAILED(hr))
        failureMessage(window, kConfigureFailed, hr);
    return hr;
}

HRESULT removeCurrentConfiguration(HWND window)
{
    Dispatch db;
    HRESULT hr = currentDatabaseObject(&db);
    if (SUCCEEDED(hr))
        hr = removeSetting(db.get());
    if (FAILED(hr)) {
        failureMessage(window, kRemoveFailed, hr);
        return hr;
    }
    char body[512] = {};
    vyxutil_utlRscFormatMsg(body, sizeof body, resources(), kRemovedText);
    plat::messageBox(window, body, rscText(kInfoCaption), plat::MB_OK | plat::MB_ICONINFORMATION);
    return S_OK;
}

// ---- The job dialog --------------------------------------------------------------------------

namespace {

const plat::DialogTemplate& jobTemplate()
{
    static const plat::DialogTemplate t{kJobDialog,
                                        "Job Database",
                                        {
                                            {kJobServerLabel, plat::ControlKind::kStatic, "Job server:"},
                                            {kJobServerEdit, plat::ControlKind::kEdit},
                                            {kJobDatabaseLabel, plat::ControlKind::kStatic, "Job database:"},
                                            {kJobDatabaseEdit, plat::ControlKind::kEdit},
                                            {plat::IDOK, plat::ControlKind::kButton, "OK", plat::style::kDefaultButton},
                                            {plat::IDCANCEL, plat::ControlKind::kButton, "Cancel"},
                                        },
                                        kJobDialog};
    return t;
}

}  // namespace

JobDialog::JobDialog(JobSetting& setting) : Dialog(jobTemplate(), resources()), setting_(setting)
{
    setPlacesControls(true);
}

bool JobDialog::onInitDialog()
{
    constexpr int left = 12, labelWidth = 100, field = 120, fieldWidth = 280, pitch = 30, top = 12, line = 24;
    const struct {
        int id, row, x, width;
    } places[] = {
        {kJobServerLabel, 0, left, labelWidth},  {kJobServerEdit, 0, field, fieldWidth},
        {kJobDatabaseLabel, 1, left, labelWidth}, {kJobDatabaseEdit, 1, field, fieldWidth},
        {plat::IDOK, 2, field + fieldWidth - 190, 90}, {plat::IDCANCEL, 2, field + fieldWidth - 90, 90},
    };
    for (const auto& p : places)
        control(p.id)->setPlacement({p.x, top + p.row * pitch + (p.row == 2 ? 8 : 0), p.x + p.width,
                                     top + p.row * pitch + (p.row == 2 ? 8 : 0) + line});
    plat::Rect r = rect();
    r.width = field + fieldWidth + left;
    r.height = top + 2 * pitch + 8 + line + top;
    move(r);
    control(kJobServerEdit)->setTextLimit(256);
    control(kJobDatabaseEdit)->setTextLimit(511);
    setItemText(kJobServerEdit, setting_.server);
    setItemText(kJobDatabaseEdit, setting_.database);
    centerOn(owner());
    return true;
}

void JobDialog::onOK()
{
    setting_.server = trimmed(itemText(kJobServerEdit));
    setting_.database = trimmed(itemText(kJobDatabaseEdit));
    endDialog(plat::IDOK);
}

}  // namespace arvka
