// services/plugins/xmlstore/xmlstore.h — the inside of QanInStr: one store
// call's state and the per-item operations (reading a mapped value,
// recognising, creating, updating and linking an item).
#pragma once

#include "services/plugins/xmlcommon/xmlcommon.h"

#include "platform/xml/xmldom.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class QanTraceLog;

namespace plat {
class SharedSyncs;
}

namespace xmlstr {

using namespace xmlplg;

QanTraceLog& trace();

// Enforcement modes of the import settings.
inline constexpr DWORD kEnforceNone = 0;
inline constexpr DWORD kEnforcePrune = 1;
inline constexpr DWORD kEnforcePrevent = 2;

// Existing-item handling of a map row.
inline constexpr LONG kLeaveExisting = 1;
inline constexpr LONG kNewVersion = 2;
inline constexpr LONG kAlwaysNew = 4;

// What pass one learnt of a matched element; kept beside the tree, never in
// it.
struct ElementState {
    bool isNew = true;
    bool hasId = false;
    DocId id{};
    // The existing item's children, per component name, in sequence.
    std::map<std::string, std::vector<ChildLink>> children;
};

// Pass-one counters of an element being checked.
struct Counters {
    int newChildren = 0;
    int unlinkedExisting = 0;
    void add(const Counters& other)
    {
        newChildren += other.newChildren;
        unlinkedExisting += other.unlinkedExisting;
    }
};

// A map row with what the call found for it.
struct MapEntry {
    bool topLevel = true;
    std::string component;
    MapRow row;
};

// The outcome of a create or update.
struct Stored {
    HRESULT hr = E_FAIL;
    DocId id{};
    bool primary = false;
    LONG sequence = 1;
};

// The recognition of an element.
struct Recognised {
    bool isNew = true;
    bool hasId = false;
    DocId id{};
    HRESULT hr = S_OK;
};

class Store {
public:
    Store(ClientLib* lib, const Status& status, std::string inputFolder);
    HRESULT run(const char* mapSettings, plat::XmlDocument* document);

private:
    // ---- the passes (xmlstore.cpp)
    void prepare(const plat::XmlNode& element);
    void findTopLevel();
    bool check(const plat::XmlNode& element, int depth, const std::string& component, DWORD mode,
               const std::map<std::string, std::vector<ChildLink>>* parentChildren, Counters& counters);
    void store(const plat::XmlNode& element, int depth, const std::string& component, const DocId* parent,
               const std::map<std::string, std::vector<ChildLink>>* parentChildren);
    void removeWorking(const plat::XmlNode& element, bool report = true);
    // An item stored whole (made or updated, and linked): durable at the
    // next sync of the pass's commits, which comes every kItemsASync items
    // and before the call returns.
    void itemStored();
    void syncStored();
    const Component* component(const std::string& name);
    const MapEntry* entryOfClass(const std::string& className) const;

    // ---- the item operations (xmlstoreitems.cpp)
    std::optional<std::string> mappedValue(const plat::XmlNode& element, const std::string& nameText) const;
    bool storeRow(Record& profile, const MappingRow& row, const std::string& value) const;
    Recognised recognise(const plat::XmlNode& element, const MapRow& row);
    void fillCommand(const plat::XmlNode& element, const std::vector<MappingRow>& rows, Record& cmd, Record* profile,
                     Stored& out) const;
    Stored create(const plat::XmlNode& element, const MapRow& row);
    Stored update(const plat::XmlNode& element, const MapRow& row, const DocId& id, bool runCommand);
    HRESULT link(const DocId& child, const DocId& parent, bool primary, LONG sequence);
    void remember(const std::string& className, const Record& profile, const Record& classCfg, const DocId& id);
    bool readClientCfg();
    std::string contentPath(const std::string& value) const;
    // The configuration records (classes, templates, profile updates, DTD
    // configurations) and the blank profile, read from the client cache once
    // per call: every element of a class asks for the same few again. The
    // records are the call's own, read and never changed by the items; null
    // with the read's failure.
    const Record* config(LONG kind, const std::string& name, HRESULT* hr = nullptr);
    void blankProfile(Record& profile);
    // The key of an item among the run's items of its class: its values of
    // the class's unique properties.
    static std::string runKey(const std::vector<std::string>& names, const Record& profile);

    ClientLib* lib_;
    const Status& status_;
    std::string inputFolder_;
    LONG libType_;
    Record libraryCfg_;
    Record map_;
    plat::XmlDocument* document_ = nullptr;
    std::vector<MapEntry> entries_;
    std::map<std::string, std::optional<Component>> components_;
    std::unordered_map<const void*, ElementState> states_;
    // Items recognised or made by this call, per class: their unique values
    // and id, so that an element met again is recognised.
    std::map<std::string, std::unordered_map<std::string, DocId>> run_;
    CachedConfigs configs_;
    std::unique_ptr<Record> blank_;
    bool transfer_ = false;
    bool clientRead_ = false;
    int failures_ = 0;
    // Pass two's items share the syncs of their commits: those stored since
    // the last sync, counted among the failures when it fails.
    plat::SharedSyncs* syncs_ = nullptr;
    int awaitingSync_ = 0;
};

} // namespace xmlstr
