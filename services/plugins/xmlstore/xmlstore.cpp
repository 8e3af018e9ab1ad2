// services/plugins/xmlstore/xmlstore.cpp — QanInStr, the import chain's
// store stage: the elements of the parser document that stand for library
// items are matched to classes and DTD components and checked (pass one),
// then created or updated top-down and linked to their parents (pass two).
//
// What pass one learns of an element (new or existing, the existing item's
// id and children) is kept in a table beside the tree; the tree carries only
// the "QuorlIsNew" and "QuorlDocId" marks, and any working attribute the
// input brought along is dropped before the walk. Every call keeps its own
// state, so stores on several threads do not meet.
//
// Each item is the library's own commits (its add or update, its link), so
// it is stored whole or not at all and a failed item takes nothing of the
// others with it. The call tells of its items once, as it returns, so pass
// two's commits share their syncs (plat::SharedSyncs): synced together every
// kItemsASync items and before the call returns, never one by one. A
// content file is on the disk before the commit that names it, as every
// store of the library makes it.

#include "services/plugins/xmlstore/xmlstore.h"

#include "platform/export.h"
#include "platform/sharedsyncs.h"
#include "platform/tracelog.h"

#include <algorithm>

namespace xmlstr {

QanTraceLog& trace()
{
    static QanTraceLog log("QanInStr");
    return log;
}

namespace {

constexpr UINT kParserError = 15707;
constexpr UINT kReadingMap = 15760;
constexpr UINT kMapRead = 15761;
constexpr UINT kFindingTopLevel = 15762;
constexpr UINT kPassOneNone = 15766;
constexpr UINT kPassTwo = 15769;
constexpr UINT kPruned = 15771;
constexpr UINT kPreparing = 15778;
constexpr UINT kReadingComponent = 15779;
constexpr UINT kStoringElement = 15780;
constexpr UINT kMatched = 15781;
constexpr UINT kRejected = 15782;
constexpr UINT kMarking = 15783;
constexpr UINT kReadingChildren = 15784;
constexpr UINT kRemovingWorking = 15785;
constexpr UINT kReadingWorking = 15786;
constexpr UINT kNotStored = 15789;

constexpr const char* kIsNew = "QuorlIsNew";
constexpr const char* kDocIdMark = "QuorlDocId";
constexpr const char* kChildrenMark = "QuorlChildren";
constexpr std::size_t kEnforcementOffset = 68;
// Items of pass two whose commits one sync makes durable: what a machine
// that stops part way through an import may lose, whole items all.
constexpr int kItemsASync = 64;

bool isWorkingAttribute(const std::string& name)
{
    return sameText(name, kIsNew) || sameText(name, kDocIdMark) || sameText(name, kChildrenMark);
}

bool sameItem(const DocId& a, const DocId& b)
{
    return vyxdmobj_DocIdsAreSame(&a, &b) != 0;
}

} // namespace

Store::Store(ClientLib* lib, const Status& status, std::string inputFolder)
    : lib_(lib), status_(status), inputFolder_(std::move(inputFolder)), libType_(libraryType(lib)),
      libraryCfg_(libType_, vyxDmObjTypeLibCfg), map_(libType_, vyxDmObjTypeXMLMapCfg), configs_(lib, libType_)
{
}

const Component* Store::component(const std::string& name)
{
    status_.report(kReadingComponent, {name});
    auto it = components_.find(name);
    if (it == components_.end()) {
        Record record(libType_, vyxDmObjTypeDTDCompCfg);
        std::optional<Component> read;
        if (readCached(record, lib_, vyxDmObjTypeDTDCompCfg, name) == S_OK)
            read = componentOf(record);
        it = components_.emplace(name, read).first;
    }
    return it->second ? &*it->second : nullptr;
}

const MapEntry* Store::entryOfClass(const std::string& className) const
{
    for (const MapEntry& e : entries_)
        if (sameText(e.row.className, className))
            return &e;
    return nullptr;
}

// Working attributes the input brought along are not ours: they go.
void Store::prepare(const plat::XmlNode& element)
{
    for (const auto& [name, value] : element.attributes())
        if (isWorkingAttribute(name))
            element.removeAttribute(name);
    for (const plat::XmlNode& child : element.childElements())
        prepare(child);
}

void Store::findTopLevel()
{
    status_.report(kFindingTopLevel);
    for (const std::string& name : cachedNames(lib_, vyxDmObjTypeDTDCompCfg)) {
        const Component* c = component(name);
        if (!c || c->objectType != kClassObjectType)
            continue;
        for (MapEntry& e : entries_)
            if (sameText(e.row.className, c->className))
                e.component = c->name;   // the last in list order
    }
    std::vector<std::string> childComponents;
    for (const MapEntry& e : entries_)
        if (const Record* dtd = config(vyxDmObjTypeDTDCfg, e.row.className))
            for (const std::string& c : dtdComponents(*dtd))
                childComponents.push_back(c);
    for (MapEntry& e : entries_)
        for (const std::string& c : childComponents)
            if (!e.component.empty() && sameText(e.component, c))
                e.topLevel = false;
}

bool Store::check(const plat::XmlNode& element, int depth, const std::string& componentName, DWORD mode,
                  const std::map<std::string, std::vector<ChildLink>>* parentChildren, Counters& counters)
{
    const Component* comp = component(componentName);
    const MapEntry* entry = comp ? entryOfClass(comp->className) : nullptr;
    if (!entry)
        return true;
    const MapRow& row = entry->row;
    const Record* dtd = config(vyxDmObjTypeDTDCfg, comp->className);
    const std::vector<std::string> rows = dtd ? dtdComponents(*dtd) : std::vector<std::string>{};

    if (sameText(element.name(), row.elementName)) {
        status_.report(kMatched, {element.name()});
        const Recognised found = recognise(element, row);
        ElementState& state = states_[element.identity()];
        state.isNew = found.isNew;
        state.hasId = found.hasId;
        state.id = found.id;
        if (!found.isNew && found.hasId) {
            DocId current = found.id;
            clearVersion(current);
            status_.report(kReadingChildren, {docIdText(current, ':')});
            std::vector<ChildLink> links;
            fetchChildren(links, lib_, current, status_.context());
            for (const std::string& rowComponent : rows) {
                const Component* rc = component(rowComponent);
                if (!rc)
                    continue;
                std::vector<ChildLink>& list = state.children[rowComponent];
                for (const ChildLink& l : links)
                    if (l.relation == kXmlRelation && sameText(fieldText(l.child.achDisplay2), rc->className))
                        list.push_back(l);
                std::stable_sort(list.begin(), list.end(),
                                 [](const ChildLink& a, const ChildLink& b) { return a.sequence < b.sequence; });
                for (std::size_t i = 0; i < list.size(); ++i)
                    list[i].sequence = static_cast<LONG>(i + 1);
            }
        }
        status_.report(kMarking, {state.hasId ? docIdText(state.id, ':') : std::string()});
        element.setAttribute(kIsNew, state.isNew ? "1" : "0");
        if (state.hasId)
            element.setAttribute(kDocIdMark, docIdText(state.id, '|'));

        bool matched = true;
        for (const std::string& rowComponent : rows) {
            Counters inner;
            // A copy: the table may grow while the rows are checked.
            const auto children = states_[element.identity()].children;
            const bool answer = check(element, 0, rowComponent, mode, &children, inner);
            if (!answer && mode == kEnforcePrevent) {
                matched = false;
                break;
            }
            if (mode == kEnforcePrune || mode == kEnforcePrevent) {
                const Component* rc = component(rowComponent);
                const auto listed = children.find(rowComponent);
                const int total = inner.newChildren + inner.unlinkedExisting +
                                  (listed == children.end() ? 0 : static_cast<int>(listed->second.size()));
                if (!rc || total < rc->minimum || total > rc->maximum)
                    matched = false;
            }
        }
        const ElementState& now = states_[element.identity()];
        if (now.isNew) {
            ++counters.newChildren;
        } else if (now.hasId && parentChildren) {
            bool linked = false;
            for (const auto& [name, list] : *parentChildren)
                for (const ChildLink& l : list)
                    linked = linked || sameItem(l.child, now.id);
            if (!linked)
                ++counters.unlinkedExisting;
        }
        return matched;
    }

    // A container: searched at the top, and deeper where the row allows.
    if (depth != 0 && row.descendantSearch == 0)
        return true;
    for (plat::XmlNode child = element.firstChild(); child;) {
        plat::XmlNode next = child.nextSibling();
        if (child.type() != plat::XmlNodeType::kElement) {
            child = next;
            continue;
        }
        Counters inner;
        const bool answer = check(child, depth + 1, componentName, mode, parentChildren, inner);
        if (answer) {
            counters.add(inner);
        } else if (mode == kEnforcePrune) {
            status_.report(kPruned, {child.name(), element.name()});
            removeWorking(child);
            element.removeChild(child);
        } else if (mode == kEnforcePrevent) {
            return false;
        } else {
            counters.add(inner);
        }
        child = next;
    }
    return true;
}

void Store::store(const plat::XmlNode& element, int depth, const std::string& componentName, const DocId* parent,
                  const std::map<std::string, std::vector<ChildLink>>* parentChildren)
{
    const Component* comp = component(componentName);
    const MapEntry* entry = comp ? entryOfClass(comp->className) : nullptr;
    if (!entry)
        return;
    const MapRow& row = entry->row;
    if (sameText(element.name(), row.elementName)) {
        status_.report(kReadingComponent, {comp->className});
        const Record* dtd = config(vyxDmObjTypeDTDCfg, comp->className);
        status_.report(kStoringElement, {element.name()});
        status_.report(kReadingWorking, {kChildrenMark});
        status_.report(kReadingWorking, {kIsNew});
        const auto known = states_.find(element.identity());
        if (known == states_.end())
            return;   // not matched in pass one
        ElementState state = known->second;
        if (!clientRead_)
            readClientCfg();

        Stored stored;
        if (state.isNew) {
            const Recognised again = recognise(element, row);
            if (again.isNew)
                stored = create(element, row);
            else if (again.hasId)
                stored = update(element, row, again.id, row.existingItems != kLeaveExisting);
            else
                stored.hr = E_FAIL;   // several items match: none can be chosen
        } else if (state.hasId) {
            stored = update(element, row, state.id, row.existingItems != kLeaveExisting);
        } else {
            stored.hr = E_FAIL;   // several items match: none can be chosen
        }
        if (stored.hr != S_OK) {
            ++failures_;
            return;
        }
        if (parent && link(stored.id, *parent, stored.primary, stored.sequence) != S_OK)
            ++failures_;
        else
            itemStored();
        const std::vector<std::string> rows = dtd ? dtdComponents(*dtd) : std::vector<std::string>{};
        for (const std::string& rowComponent : rows)
            store(element, 0, rowComponent, &stored.id, &state.children);
        return;
    }
    if (depth != 0 && row.descendantSearch == 0)
        return;
    for (const plat::XmlNode& child : element.childElements())
        store(child, depth + 1, componentName, parent, parentChildren);
}

void Store::itemStored()
{
    if (++awaitingSync_ >= kItemsASync)
        syncStored();
}

void Store::syncStored()
{
    if (syncs_ && syncs_->sync() != 0) {
        // Their commits may be lost with the machine: not stored, as far as
        // anyone is told.
        const std::string text =
            "ERROR: the commits of " + std::to_string(awaitingSync_) + " items could not be synced to the disk";
        plat::traceError(trace(), __FILE__, __LINE__, text.c_str());
        failures_ += awaitingSync_;
    }
    awaitingSync_ = 0;
}

void Store::removeWorking(const plat::XmlNode& element, bool report)
{
    if (report)
        status_.report(kRemovingWorking);
    states_.erase(element.identity());
    element.removeAttribute(kChildrenMark);
    element.removeAttribute(kIsNew);
    for (const plat::XmlNode& child : element.childElements())
        removeWorking(child, false);
}

HRESULT Store::run(const char* mapSettings, plat::XmlDocument* document)
{
    document_ = document;
    if (!libraryCfg_ || !map_ || !document || !mapSettings)
        return E_FAIL;
    const std::string mapName = fieldText(mapSettings, kNameSize);
    DWORD mode = 0;
    std::memcpy(&mode, mapSettings + kEnforcementOffset, sizeof mode);

    status_.report(kPreparing);
    const plat::XmlNode root = document->documentElement();
    if (!root) {
        status_.report(kParserError, {"the document has no document element"});
        return E_FAIL;
    }
    prepare(root);
    if (readCached(libraryCfg_, lib_, vyxDmObjTypeLibCfg, kLibraryCfgName) != S_OK)
        return E_FAIL;
    status_.report(kReadingMap, {mapName});
    if (readCached(map_, lib_, vyxDmObjTypeXMLMapCfg, mapName) != S_OK)
        return E_FAIL;
    status_.report(kMapRead, {mapName});
    for (const MapRow& row : mapRows(map_))
        entries_.push_back({true, {}, row});
    findTopLevel();

    if (mode <= kEnforcePrevent)
        status_.report(kPassOneNone + mode);
    HRESULT result = S_OK;
    for (const MapEntry& e : entries_) {
        if (!e.topLevel)
            continue;
        Counters counters;
        if (!check(root, 0, e.component, mode, nullptr, counters)) {
            status_.report(kRejected);
            result = E_FAIL;
            break;
        }
    }
    if (result == S_OK) {
        status_.report(kPassTwo);
        plat::SharedSyncs syncs;
        syncs_ = &syncs;
        for (const MapEntry& e : entries_)
            if (e.topLevel)
                store(root, 0, e.component, nullptr, nullptr);
        syncStored();
        syncs_ = nullptr;
    }
    removeWorking(root);
    if (result == S_OK && failures_ > 0) {
        status_.report(kNotStored, {std::to_string(failures_)});
        result = E_FAIL;
    }
    return result;
}

} // namespace xmlstr

QAN_EXPORT_C int vyxxml_xmlStore(ClientLib* lib, plat::HWND context, VyxXmlStatusCallback callback,
                                 const char* mapSettings, plat::XmlDocument* document, const char* inputFolder)
{
    plat::TraceScope scope(xmlstr::trace(), "vyxxml_xmlStore");
    int result = E_FAIL;
    if (lib) {
        try {
            const xmlplg::Status status(context, callback);
            xmlstr::Store store(lib, status, inputFolder ? xmlplg::fieldText(inputFolder, xmlplg::kPathChars + 1)
                                                         : std::string());
            result = store.run(mapSettings, document);
        } catch (...) {
            plat::traceError(xmlstr::trace(), __FILE__, __LINE__, "ERROR: exception in the XML store");
            result = E_FAIL;
        }
    }
    if (document)
        document->Release();
    return result;
}
