// services/plugins/xmlout/xmlexport.cpp — QanXMLOt: one library item and its
// compound-document subtree written as an XML item document, with copies of
// the items' content files beside it.
//
// The document is written as it is walked (a streaming writer), so memory
// stays with the depth of the tree and not with the number of items; it
// takes its name only once it is whole. Content files are copied through a
// staging folder so that two items whose files share a name never overwrite
// each other: the second is kept under a numbered name.

#include "library/plugin/vyxxmlplugin.h"
#include "services/plugins/xmlcommon/xmlcommon.h"

#include "core/objects/variants/objvariant.h"
#include "platform/export.h"
#include "platform/processowner.h"
#include "platform/tracelog.h"
#include "platform/xml/xmldom.h"
#include "platform/xml/xmlwriter.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using namespace xmlplg;

namespace {

QanTraceLog& trace()
{
    static QanTraceLog log("QanXMLOt");
    return log;
}

// Status texts.
constexpr UINT kReadingSettings = 15810;
constexpr UINT kLookingUpClass = 15812;
constexpr UINT kReadingMap = 15813;
constexpr UINT kWritingDeclaration = 15814;
constexpr UINT kCreatingElement = 15815;
constexpr UINT kWritingAttributeName = 15816;
constexpr UINT kWritingAttribute = 15817;
constexpr UINT kReadingUpdate = 15818;
constexpr UINT kCopyingContent = 15819;
constexpr UINT kReadingChildren = 15820;
constexpr UINT kSaving = 15821;
constexpr UINT kItemsIncomplete = 15822;
constexpr UINT kValueNotCarried = 15823;

constexpr const char* kDeclaration = "<?xml version='1.0'?>\n";

// How many numbered names a content file tries before its copy fails.
constexpr int kMostNumberedNames = 10000;

enum class Placed { kDone, kNameTaken, kFailed };

// Moves a staged file to target unless something is there already (the
// staged file then stays); a move that cannot rename copies.
Placed placeNoReplace(const fs::path& staged, const fs::path& target)
{
    if (plat::renameNoReplace(staged.string(), target.string()))
        return Placed::kDone;
    if (errno == EEXIST)
        return Placed::kNameTaken;
    std::error_code error;
    if (fs::copy_file(staged, target, fs::copy_options::none, error) && !error)
        return Placed::kDone;
    return error == std::errc::file_exists ? Placed::kNameTaken : Placed::kFailed;
}

// One attribute or text of an element, as the attribute pass made it.
struct Written {
    std::string name;
    std::string value;
    bool text = false;
};

class Export {
public:
    Export(ClientLib* lib, const Status& status, std::string folder)
        : lib_(lib), status_(status), folder_(std::move(folder)), libType_(libraryType(lib)),
          libraryCfg_(libType_, vyxDmObjTypeLibCfg), map_(libType_, vyxDmObjTypeXMLMapCfg), configs_(lib, libType_)
    {
    }
    // An export that wrote no document takes back the files it copied.
    ~Export()
    {
        std::error_code ignored;
        if (!staging_.empty())
            fs::remove_all(staging_, ignored);
        if (!saved_)
            for (const std::string& file : copied_)
                fs::remove(file, ignored);
    }

    HRESULT run(const DocId& rootId, const std::string& path, const std::string& settingsName);

private:
    struct Lookup {
        HRESULT hr = E_FAIL;
        std::string className;
        std::string component;
    };
    Lookup lookUp(const DocId& id);
    HRESULT profileOf(const DocId& id, Record& profile);
    const MapRow* rowOf(const std::string& className) const;
    HRESULT writeItem(DocId id, const ChildLink* link, const std::string& className, bool root);
    HRESULT attributePass(const DocId& id, const ChildLink* link, const std::string& className, bool root,
                          std::vector<Written>& out);
    HRESULT copyInto(const DocId& id, std::string& path);

    ClientLib* lib_;
    const Status& status_;
    std::string folder_;
    LONG libType_;
    Record libraryCfg_;
    Record map_;
    std::vector<MapRow> rows_;
    std::vector<Component> components_;
    // Profile update and DTD configurations, read once per export.
    CachedConfigs configs_;
    // The profile that the last class lookup fetched, and its item: the
    // attribute pass of that item, which follows it, takes it from here.
    std::string lookedUpItem_;
    std::unique_ptr<Record> lookedUpProfile_;
    plat::XmlStreamWriter writer_;
    std::string staging_;
    std::set<std::string> copied_;
    // The document's own file name, which no content file takes.
    std::string documentName_;
    int incomplete_ = 0;
    bool saved_ = false;
};

Export::Lookup Export::lookUp(const DocId& id)
{
    Lookup found;
    status_.report(kLookingUpClass);
    lookedUpItem_.clear();
    lookedUpProfile_ = std::make_unique<Record>(libType_, vyxDmObjTypeDocProfile);
    Record& profile = *lookedUpProfile_;
    found.hr = fetchProfile(profile, lib_, id, {});
    if (found.hr != S_OK)
        return found;
    lookedUpItem_ = docIdText(id, '|');
    const auto cls = profileValue(profile, fieldText(libraryCfg_.as<LibCfg>().properties.achClass));
    if (!cls) {
        found.hr = E_FAIL;
        return found;
    }
    found.className = *cls;
    for (const Component& c : components_)
        if (c.objectType == kClassObjectType && sameText(c.className, found.className)) {
            found.component = c.name;
            break;
        }
    return found;
}

// The item's profile: the one its class lookup has just fetched, or fetched
// now.
HRESULT Export::profileOf(const DocId& id, Record& profile)
{
    if (lookedUpProfile_ && *lookedUpProfile_ && !lookedUpItem_.empty() && lookedUpItem_ == docIdText(id, '|')) {
        vyxdmobj_ObjectFree(profile.get());
        return vyxdmobj_ObjectCopy(profile.get(), lookedUpProfile_->get());
    }
    return fetchProfile(profile, lib_, id, {});
}

const MapRow* Export::rowOf(const std::string& className) const
{
    for (const MapRow& row : rows_)
        if (sameText(row.className, className))
            return &row;
    return nullptr;
}

HRESULT Export::copyInto(const DocId& id, std::string& path)
{
    if (staging_.empty()) {
        // Made anew under a name no one can take first: the export folder
        // may be one others write to.
        std::string pattern = joinPath(folder_, ".export-XXXXXX");
        if (::mkdtemp(pattern.data()) == nullptr)
            return E_FAIL;
        staging_ = pattern;
    }
    std::string staged;
    const HRESULT hr = copyContent(staged, lib_, id, staging_);
    if (hr != S_OK || staged.empty() || staged.back() == '/' || staged.back() == '\\' || !fs::exists(staged)) {
        path = staged;
        return hr;
    }
    // The file's own name, or a numbered one when a file of that name is
    // there already (one this export placed, or one of the folder's own: the
    // folder may be someone's home) or the document is to take it.
    const fs::path name = fs::path(staged).filename();
    for (int n = 1; n <= kMostNumberedNames; ++n) {
        const fs::path target =
            n == 1 ? fs::path(folder_) / name
                   : fs::path(folder_) / (name.stem().string() + "-" + std::to_string(n) + name.extension().string());
        if (copied_.count(target.string()) || target.filename() == documentName_)
            continue;
        const Placed placed = placeNoReplace(staged, target);
        if (placed == Placed::kNameTaken)
            continue;
        if (placed == Placed::kFailed)
            return E_FAIL;
        copied_.insert(target.string());
        path = target.string();
        return S_OK;
    }
    return E_FAIL;
}

HRESULT Export::attributePass(const DocId& id, const ChildLink* link, const std::string& className, bool root,
                              std::vector<Written>& out)
{
    const std::string primaryValue = resourceText(kPrimaryValueText);
    const std::string textName = resourceText(kElementTextName);
    Record profile(libType_, vyxDmObjTypeDocProfile);
    HRESULT result = profileOf(id, profile);
    if (result != S_OK)
        return result;
    const auto put = [&](const std::string& name, const std::string& value) {
        const bool text = !textName.empty() && sameText(name, textName);
        if (!text)
            for (auto it = out.begin(); it != out.end(); ++it)
                if (!it->text && it->name == name) {
                    out.erase(it);
                    break;
                }
        out.push_back({name, value, text});
    };
    for (const MapRow& row : rows_) {
        if (!sameText(row.className, className))
            continue;
        for (const std::string& updateName : {row.firstUpdate, row.secondUpdate}) {
            if (updateName.empty())
                continue;
            status_.report(kReadingUpdate, {updateName});
            HRESULT hr = S_OK;
            const Record* update = configs_.find(vyxDmObjTypeProfUpdateCfg, updateName, &hr);
            if (!update)
                return hr;
            if (!usableForXml(*update))
                continue;
            for (const MappingRow& m : mappingRows(*update)) {
                if (!m.forExport())
                    continue;
                const std::vector<Field> nameFields = fieldsOf(m.nameSpec);
                const std::vector<Field> valueFields = fieldsOf(m.valueSpec);
                std::string value;
                switch (valueFields.empty() ? Marker::kNone : markerOf(valueFields.front().name)) {
                case Marker::kResource: {
                    status_.report(kCopyingContent, {folder_});
                    const HRESULT hr = copyInto(id, value);
                    if (hr != S_OK) {
                        result = hr;
                        continue;
                    }
                    if (value.empty() || value.back() == '/' || value.back() == '\\')
                        continue;
                    break;
                }
                case Marker::kPrimary:
                    if (root || !link || !(link->linkFlags & kLinkPrimary))
                        continue;
                    value = primaryValue;
                    break;
                case Marker::kSequence:
                    if (root || !link)
                        continue;
                    value = std::to_string(link->sequence);
                    break;
                case Marker::kNone:
                    value = expandFields(m.valueSpec, [&](const std::string& field) { return profileValue(profile, field); });
                    break;
                }
                if (nameFields.size() != 1)
                    continue;
                const std::string& name = nameFields.front().name;
                if (m.valueMode == 3)
                    value.clear();
                status_.report(kWritingAttributeName, {name});
                status_.report(kWritingAttribute, {name, value});
                if (!(!textName.empty() && sameText(name, textName)) && !plat::xmlIsName(name))
                    continue;   // no attribute can carry that name: none is written
                put(name, value);
                result = S_OK;
            }
        }
    }
    return result;
}

HRESULT Export::writeItem(DocId id, const ChildLink* link, const std::string& className, bool root)
{
    const MapRow* row = rowOf(className);
    if (!row)
        return E_FAIL;
    status_.report(kCreatingElement, {row->elementName});
    if (!plat::xmlIsName(row->elementName))
        return E_FAIL;
    std::vector<Written> written;
    const HRESULT pass = attributePass(id, link, className, root, written);
    // A value XML cannot carry (a control character, bytes that are not
    // UTF-8) fails its item before anything of it is written, so that what
    // the export writes always imports again.
    for (const Written& w : written) {
        std::size_t bad = 0;
        if (!plat::xmlCanCarry(w.value, &bad)) {
            status_.report(kValueNotCarried, {w.name, docIdText(id, ':'), std::to_string(bad + 1)});
            plat::tracef(trace(), plat::kTraceError, "The value of %s of item %s cannot be written in XML (byte %zu)",
                         w.name.c_str(), docIdText(id, ':').c_str(), bad + 1);
            return E_FAIL;
        }
    }
    if (!writer_.startElement(row->elementName))
        return E_FAIL;
    for (const Written& w : written)
        if (!w.text && !writer_.attribute(w.name, w.value))
            return E_FAIL;
    for (const Written& w : written)
        if (w.text && !writer_.text(w.value))
            return E_FAIL;
    if (pass != S_OK) {
        writer_.endElement();
        return E_FAIL;
    }

    clearVersion(id);
    status_.report(kReadingChildren, {docIdText(id, ':')});
    // Without a DTD configuration of its class no child of the item is
    // written, so its links are not asked for.
    HRESULT read = S_OK;
    const Record* dtd = configs_.find(vyxDmObjTypeDTDCfg, className, &read);
    std::vector<ChildLink> children;
    if (read == S_OK)
        fetchChildren(children, lib_, id, status_.context());
    for (ChildLink& child : children)
        if (child.linkFlags & kLinkFollowsCurrent)
            clearVersion(child.child);
    if (read != S_OK) {
        writer_.endElement();
        // An item without a DTD configuration has no children to write;
        // only the root must have one.
        return root ? read : S_OK;
    }
    for (const std::string& component : dtdComponents(*dtd)) {
        for (const ChildLink& child : children) {
            const Lookup found = lookUp(child.child);
            if (found.hr != S_OK) {
                ++incomplete_;
                continue;
            }
            if (found.component.empty() || !sameText(found.component, component))
                continue;
            if (writeItem(child.child, &child, found.className, false) != S_OK)
                ++incomplete_;
        }
    }
    writer_.endElement();
    return S_OK;
}

HRESULT Export::run(const DocId& rootId, const std::string& path, const std::string& settingsName)
{
    if (!libraryCfg_ || !map_ || readCached(libraryCfg_, lib_, vyxDmObjTypeLibCfg, kLibraryCfgName) != S_OK)
        return E_FAIL;
    status_.report(kReadingSettings, {settingsName});
    Record settings(libType_, vyxDmObjTypeXMLExportCfg);
    if (readCached(settings, lib_, vyxDmObjTypeXMLExportCfg, settingsName) != S_OK)
        return E_FAIL;
    const std::string mapName = fieldText(settings.as<XMLExportCfg>().achText);
    status_.report(kReadingMap, {mapName});
    if (readCached(map_, lib_, vyxDmObjTypeXMLMapCfg, mapName) != S_OK)
        return E_FAIL;
    rows_ = mapRows(map_);
    for (const std::string& name : cachedNames(lib_, vyxDmObjTypeDTDCompCfg)) {
        Record component(libType_, vyxDmObjTypeDTDCompCfg);
        if (readCached(component, lib_, vyxDmObjTypeDTDCompCfg, name) != S_OK)
            return E_FAIL;
        components_.push_back(componentOf(component));
    }
    const Lookup root = lookUp(rootId);
    if (root.hr != S_OK || root.component.empty())
        return E_FAIL;

    status_.report(kWritingDeclaration);
    documentName_ = fs::path(path).filename().string();
    if (!writer_.open(path) || !writer_.raw(kDeclaration))
        return E_FAIL;
    if (writeItem(rootId, nullptr, root.className, true) != S_OK) {
        writer_.abandon();
        return E_FAIL;
    }
    status_.report(kSaving, {path});
    if (!writer_.finish())
        return E_FAIL;
    saved_ = true;
    if (incomplete_ > 0) {
        status_.report(kItemsIncomplete, {std::to_string(incomplete_)});
        return E_FAIL;
    }
    return S_OK;
}

} // namespace

// The caller's document id is not changed: the export works on a copy.
QAN_EXPORT_C HRESULT vyxxml_xmlExport(ClientLib* lib, plat::HWND context, VyxXmlStatusCallback status,
                                      const DocId* root, const char* fileName, const char* folder,
                                      const char* settingsName)
{
    plat::TraceScope scope(trace(), "vyxxml_xmlExport");
    if (!lib || !root || !fileName || !folder || !settingsName)
        return E_FAIL;
    try {
        const Status report(context, status);
        const std::string where = fieldText(folder, kPathChars);
        const std::string path = joinPath(where, fieldText(fileName, kPathChars));
        if (path.size() > kPathChars)
            return E_FAIL;
        Export run(lib, report, where);
        const HRESULT hr = run.run(*root, path, fieldText(settingsName, kNameSize - 1));
        plat::tracef(trace(), plat::kTraceDetail, "Returning : %d", static_cast<int>(hr));
        return hr;
    } catch (...) {
        plat::traceError(trace(), __FILE__, __LINE__, "ERROR: exception in the XML export");
        return E_FAIL;
    }
}
