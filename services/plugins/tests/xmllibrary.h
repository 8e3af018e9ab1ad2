// services/plugins/tests/xmllibrary.h — a Holdfast library on disk for the
// XML plug-ins' tests: logged in through the library manager with the real
// driver, classes of one document item type, documents with files, compound
// links, and the XML configuration (maps, profile updates, DTD
// configurations and components, export and import settings) in the
// library's cache as the designer leaves it.
#pragma once

#include "services/plugins/xmlcommon/xmlcommon.h"

#include "core/objects/lists/typedlists.h"
#include "core/util/safestring.h"
#include "core/util/textutil.h"
#include "platform/system.h"
#include "library/cache/vyxcache.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "library/libmg.h"
#include "server/commands/documents/tests/cdtwstest.h"
#include "server/repository/holdfast/holdfast.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace xmltest {

namespace fs = std::filesystem;

// Makes a library a test can use from nothing: it creates a repository, logs in to it, then writes
// configuration records and documents through the same session. A record starts as a Cfg, is
// filled field by field with put and goes out through store, which needs the driver that the login
// brings. Documents go in through add and link and are read back through titled, value and
// content, so a test sees what was really stored. Status texts of the plug-ins reach a StatusLog
// through a static pointer, because the callback is a plain function.
inline constexpr const char* kAdmin = "admin";
inline constexpr const char* kPassword = "xml-plugins-secret";
inline constexpr const char* kClassProperty = "DocClass";
inline constexpr const char* kCacheHost = "cachehost";
inline const ClientCheck kNeverCheck{0, 0, 0};

// The profile properties of the test documents.
inline const std::vector<std::string> kProperties = {"FileName", "DcTitle", kClassProperty, "Number",
                                                     "FirstName", "LastName", "Code"};

inline std::string readAll(const fs::path& path)
{
    return qantest::fileContent(path);
}

inline void writeText(const fs::path& path, const std::string& text)
{
    // The stream makes no folders, so the missing ones are made first. An existing file is
    // replaced, which lets a test write one path again and again.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Status texts as the callback receives them, formatted.
class StatusLog {
public:
    // The log that receives the texts of calls made with no context.
    static StatusLog*& current()
    {
        // A static inside the function needs no definition in a source file. It is handed out by
        // reference so that the constructor and destructor can set it.
        static StatusLog* log = nullptr;
        return log;
    }
    // One log at a time: a new log takes over the texts, and the destructor leaves null, not the
    // log before. A log declared around another gets nothing more once the inner one has ended.
    StatusLog() { current() = this; }
    ~StatusLog() { current() = nullptr; }
    StatusLog(const StatusLog&) = delete;
    StatusLog& operator=(const StatusLog&) = delete;

    static void callback(plat::HWND, const char* format, ...)
    {
        StatusLog* log = current();
        // Texts that arrive while no log lives are dropped.
        if (!log)
            return;
        va_list args;
        va_start(args, format);
        std::string line = format ? format : "";
        // The inserts are strings for the marks %1 to %3. The loop stops at the first mark that is
        // not in the text, so no argument is read that the text does not call for. "Copying %1 to
        // %2" with "a" and "b" becomes "Copying a to b"; a text without marks reads none.
        for (int i = 1; i <= 3; ++i) {
            const std::string mark = "%" + std::to_string(i);
            if (line.find(mark) == std::string::npos)
                break;
            const char* insert = va_arg(args, const char*);
            // Replaces the first place of the mark; a null insert leaves nothing there.
            line.replace(line.find(mark), mark.size(), insert ? insert : "");
        }
        va_end(args);
        // The text is made up in a local string, so the lock is held for the append alone.
        std::lock_guard lock(log->mutex_);
        log->lines.push_back(line);
    }
    // Finds the text anywhere within a line. It reads the lines without the lock, so it is asked
    // after the reporting call has returned.
    bool has(const std::string& text) const
    {
        for (const std::string& l : lines)
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }
    std::vector<std::string> lines;

private:
    std::mutex mutex_;
};

// A configuration record filled by the test and stored in the cache.
struct Cfg {
    // Owned by this record: allocated in the constructor, freed in the destructor. Copying is
    // deleted because two records would free one object.
    DmObj* object = nullptr;
    Cfg(LONG kind, const std::string& name)
    {
        vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, kind, nullptr);
        vyxutil_utlSafeStrcpy(object->hdr.achName, sizeof object->hdr.achName, name.c_str());
    }
    ~Cfg() { vyxdmobj_ObjectAllocFree(&object); }
    Cfg(const Cfg&) = delete;
    Cfg& operator=(const Cfg&) = delete;
    // Views the object as the structure of its kind. Nothing checks the match: T has to be the
    // structure that belongs to the kind given to the constructor, such as ClassCfg for
    // vyxDmObjTypeClassCfg.
    template <class T>
    T& as() const
    {
        return *reinterpret_cast<T*>(object);
    }
};

// The size comes from the array's own type, so the bound given to the copy is that of the field. A
// plain pointer does not compile here; such a field has to be cast to an array reference first, as
// add does.
template <std::size_t N>
void put(char (&field)[N], const std::string& text)
{
    vyxutil_utlSafeStrcpy(field, N, text.c_str());
}

// A mapping row: direction 1 import, 2 export, 3 both; value mode.
struct Mapping {
    std::string valueSpec;
    std::string nameSpec;
    DWORD direction = 3;
    DWORD mode = 0;
};

// The members with defaults come last, so a row can be written with three texts, as {"Sheet",
// "Sheet", "Out"}.
struct MapEntry {
    std::string className;
    std::string element;
    std::string update1;
    std::string update2 = {};
    LONG existing = 3;
    LONG descendants = 0;
    std::string docTemplate = {};
};

// Written with two texts, as {"Sheets", "Sheet"}, a component may occur from 0 to 9999 times.
struct ComponentSpec {
    std::string name;
    std::string className;
    LONG minimum = 0;
    LONG maximum = 9999;
};

// Owns one logged-in session for its whole life. The addX methods may be called once the
// constructor is done, and what they write refers to other records by name, so the names have to
// agree between the calls.
class XmlLibrary {
public:
    // A repository of its own, reached by the driver in this process, or
    // through the library service at the address when one is given; the
    // repository keeps the values of the properties named unique (two
    // documents with one value are refused by the repository itself).
    explicit XmlLibrary(const std::string& name, const std::string& serviceUrl = {},
                        const std::vector<std::string>& uniqueInRepository = {})
        : name_(name)
    {
        hf::Connection::createRepository(name, {kAdmin, kPassword});
        {
            // The item type is defined over a direct connection that ends with this block, before
            // the session of the tests logs in.
            hf::Connection repo;
            repo.connect(name, kAdmin, kPassword);
            auto defs = repo.definitions();
            hf::ItemTypeDef drawing;
            drawing.name = "Drawing";
            drawing.classification = 2;   // a document: its content in a part
            for (const std::string& p : kProperties) {
                // Each property is defined twice over: as an attribute of the repository, then as
                // a member of the item type. The last value of the member is true for a name found
                // in uniqueInRepository; with {"Code"} that is Code alone.
                defs.addAttribute({p, p, hf::kAttrVarChar, 254});
                drawing.attributes.push_back(
                    {p, true, std::find(uniqueInRepository.begin(), uniqueInRepository.end(), p) !=
                                  uniqueInRepository.end()});
            }
            defs.addItemType(drawing);
        }
        // Has to come before the first store, which writes through the driver.
        login(serviceUrl);

        Cfg library(vyxDmObjTypeLibCfg, xmlplg::kLibraryCfgName);
        // Names the property that holds a document's class. It is the one add fills and titled
        // reads.
        put(library.as<LibCfg>().properties.achClass, kClassProperty);
        store(library);

        // The property definitions, which a blank profile is made of.
        utlVyxList properties{};
        vyxdmobj_ObjectListCreate(&properties, 0);
        // These definitions carry just a name; the list of them is then passed to the library, and
        // what comes back is written to the cache.
        for (const std::string& p : kProperties) {
            Cfg definition(vyxDmObjTypeDocPropDef, p);
            vyxdmobj_ObjectListAddObject(&properties, definition.object);
        }
        EXPECT_EQ(vyxlbcmd_getMultiObjectListFromLibrary(&properties, lib_.get()), S_OK);
        EXPECT_EQ(vyxcache_serverWriteObjectList(&properties, name.c_str(), vyxDmObjTypeDocPropDef, nullptr,
                                                 &kNeverCheck, 0),
                  S_OK);
        vyxdmobj_ObjectListFree(&properties);
    }
    // The library that another process of the tests made and configured in
    // the same data home, logged in to.
    struct Existing {};
    // Only logs in. The repository, its item type and the cached configuration have to be there
    // already; the empty tag type picks this constructor.
    XmlLibrary(const std::string& name, Existing) : name_(name) { login({}); }
    ~XmlLibrary()
    {
        // Undoes the login in reverse: the library object is released while still logged in, then
        // the session ends, then the contents are freed. The ClientLib itself goes last, with
        // lib_.
        vyxlibmg_libraryObjectRelease(lib_.get());
        vyxlibmg_libraryLogout(lib_.get());
        vyxdmobj_ClientLibFree(lib_.get());
    }
    XmlLibrary(const XmlLibrary&) = delete;
    XmlLibrary& operator=(const XmlLibrary&) = delete;

    ClientLib* lib() const { return lib_.get(); }
    // Borrowed from the session: not to be used after this library is gone.
    IVyxDmsLibrary* driver() const { return lib_->pIVyxDmsLibrary.get(); }
    const std::string& name() const { return name_; }

private:
    void login(const std::string& serviceUrl)
    {
        // Loaded once for the program and never unloaded here, however many libraries a test
        // makes.
        static const plat::ModuleHandle pinned = plat::loadModule("QanCdTwS");
        EXPECT_TRUE(pinned) << plat::moduleErrorText();
        qantest::registerComServer("QanTrans");
        qantest::registerComServer("QanLibHf");
        lib_ = std::make_unique<ClientLib>();
        // Clears the whole structure, so it has to stand before the first field is set.
        std::memset(static_cast<void*>(lib_.get()), 0, sizeof *lib_);
        // Both session records get the same names and addresses; the user and password go into the
        // login record alone. An empty serviceUrl leaves the service address empty.
        for (LibSession* s : {&lib_->login, &lib_->session}) {
            vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(s), vyxLibTypeHoldfastMgr, vyxDmObjTypeSession,
                                      nullptr);
            put(s->hdr.achName, name_);
            put(s->achVyxLibraryMachine, plat::computerName());
            put(s->holdfast.achLibrarySystem, name_);
            put(s->achClientCacheServer, kCacheHost);
            put(s->achSOAPServerURL, serviceUrl);
        }
        vyxdmobj_SessionSetUserGroupPassword(&lib_->login, kAdmin, nullptr, kPassword, 0);
        EXPECT_EQ(vyxlibmg_libraryLogin(lib_.get(), 0, {}), S_OK);
        EXPECT_EQ(vyxlibmg_libraryObjectActivate(lib_.get(), 0, {}), S_OK);
        // Set once more after login and activation, so that the session names this cache host
        // whatever those two calls left in the field.
        put(lib_->session.achClientCacheServer, kCacheHost);
    }

public:
    // Written to the library and to its cache.
    void store(const Cfg& cfg)
    {
        cdtwstest::writeObject(driver(), cfg.object);
        // A failed assertion leaves this function and marks the test failed, but the caller goes
        // on with its next step.
        ASSERT_EQ(vyxcache_serverWriteObject(cfg.object, name_.c_str(), &kNeverCheck, 0), S_OK);
    }
    // Writes the list to the cache alone; the library gets the objects themselves through store.
    void storeNames(LONG kind, const std::vector<std::string>& names)
    {
        utlVyxList list{};
        for (const std::string& n : names) {
            // Zeroed anew for each name, so nothing of a longer name before it remains.
            PartialObject entry{};
            entry.hdr.objType = kind;
            entry.hdr.libType = vyxLibTypeHoldfastMgr;
            put(entry.hdr.achName, n);
            vyxdmobj_PartialObjectListAddObject(&list, &entry);
        }
        ASSERT_EQ(vyxcache_serverWriteObjectNamesList(nullptr, &list, name_.c_str(), kind, &kNeverCheck, 0), S_OK);
        vyxdmobj_PartialObjectListFree(&list);
    }

    void addClass(const std::string& cls, const std::vector<std::string>& unique = {})
    {
        Cfg c(vyxDmObjTypeClassCfg, cls);
        // Every class made here shares the one item type, so the class property is what tells
        // their documents apart.
        put(c.as<ClassCfg>().lib.achHoldfast, "Drawing");
        c.as<ClassCfg>().dwMode = 2;   // no lifecycle control
        // Takes the first six names at most; further ones are left out without notice.
        for (std::size_t i = 0; i < unique.size() && i < 6; ++i)
            put(c.as<ClassCfg>().aKeyProperties[i].achName, unique[i]);
        store(c);
    }

    void addUpdate(const std::string& name, const std::vector<Mapping>& rows, DWORD usage = 11 | (2u << 5))
    {
        Cfg u(vyxDmObjTypeProfUpdateCfg, name);
        auto& cfg = u.as<ProfUpdateCfg>();
        cfg.dwFlags = usage;
        // Rows past the fixed number of entries are left out without notice.
        for (std::size_t i = 0; i < rows.size() && i < kProfUpdateEntryCount; ++i) {
            // The direction takes the low bits and the mode starts at bit 3: direction 3 with mode
            // 0 gives 3, direction 1 with mode 2 gives 1 + 16 = 17.
            cfg.entries[i].dwFlags = rows[i].direction | (rows[i].mode << 3);
            put(cfg.entries[i].achText1, rows[i].valueSpec);
            put(cfg.entries[i].achText2, rows[i].nameSpec);
        }
        store(u);
    }
    void addMap(const std::string& name, const std::vector<MapEntry>& entries)
    {
        Cfg m(vyxDmObjTypeXMLMapCfg, name);
        for (const MapEntry& e : entries) {
            XmlMapEntry row{};
            put(row.achName, e.className);
            put(row.achText1, e.element);
            put(row.achText2, e.docTemplate);
            put(row.achText3, e.update1);
            put(row.achText4, e.update2);
            row.lValue1 = e.existing;
            row.lValue2 = e.descendants;
            // The list takes plain bytes, so the size of the row goes with it. Rows are added in
            // the order given.
            vyxutil_utlVyxListAdd(&m.as<XMLMapCfg>().maps, &row, sizeof row);
        }
        store(m);
    }
    void addComponents(const std::vector<ComponentSpec>& components)
    {
        std::vector<std::string> names;
        for (const ComponentSpec& c : components) {
            Cfg comp(vyxDmObjTypeDTDCompCfg, c.name);
            auto& cfg = comp.as<DTDCompCfg>();
            put(cfg.achText101, c.className);
            cfg.lValue100 = xmlplg::kClassObjectType;
            cfg.lValue110 = c.minimum;
            cfg.lValue111 = c.maximum;
            store(comp);
            names.push_back(c.name);
        }
        // The names list holds the components of this call alone, and is written after the
        // components it names.
        storeNames(vyxDmObjTypeDTDCompCfg, names);
    }
    // The record bears the name of the class and lists components by name, not by class. With the
    // component Sheets of class Sheet, addDtd("Sheet", {"Sheets"}) puts sheets within a sheet.
    void addDtd(const std::string& cls, const std::vector<std::string>& components)
    {
        Cfg d(vyxDmObjTypeDTDCfg, cls);
        for (const std::string& c : components) {
            DTDComponentEntry e{};
            put(e.achName, c);
            vyxutil_utlVyxListAdd(&d.as<DTDCfg>().components, &e, sizeof e);
        }
        store(d);
    }
    // Import settings: the stages that run (bit 0 of each flag word), the
    // XML map and the enforcement mode; plug-in names by stage (0 to 3).
    struct ImportSettings {
        DWORD stages[4] = {1, 1, 1, 1};
        std::string map;
        DWORD enforcement = 0;
        DWORD validation = 0;
        std::string processor[4];
        std::string before[4][3];
        std::string after[4][3];
    };
    void addImportSettings(const std::string& name, const ImportSettings& settings)
    {
        Cfg s(vyxDmObjTypeXMLImportCfg, name);
        auto& cfg = s.as<XMLImportCfg>();
        for (int stage = 0; stage < 4; ++stage) {
            // The first three stages are elements of an array and the fourth is a member of its
            // own; the reference lets one loop fill both.
            XmlImportGroup& g = stage == 3 ? cfg.lastGroup : cfg.groups[stage].group;
            g.dwFlags = settings.stages[stage];
            put(g.achName, settings.processor[stage]);
            for (int i = 0; i < 3; ++i) {
                put(g.names1[i], settings.before[stage][i]);
                put(g.names2[i], settings.after[stage][i]);
            }
        }
        // The validation value is kept beside the first stage's group, while the enforcement mode
        // belongs to the whole record.
        cfg.groups[0].lValue = static_cast<LONG>(settings.validation);
        put(cfg.achName, settings.map);
        cfg.lValue = static_cast<LONG>(settings.enforcement);
        store(s);
    }
    void addExportSettings(const std::string& name, const std::string& map)
    {
        Cfg s(vyxDmObjTypeXMLExportCfg, name);
        put(s.as<XMLExportCfg>().achText, map);
        store(s);
    }

    // A document of the class with the profile values and (when named) a
    // file of that content.
    DocId add(const std::string& cls, const std::map<std::string, std::string>& values,
              const std::string& fileName = {}, const std::string& content = {})
    {
        cdtwstest::Command add(4);
        // The command gives a bare pointer, so the cast tells put the room it may fill: 65
        // characters with the closing zero.
        put(reinterpret_cast<char(&)[65]>(*add.text(cdtwstest::kClassField)), cls);
        if (!fileName.empty()) {
            // A fresh folder for each file, so equal file names of two documents do not meet.
            const fs::path in = qantest::freshFolder("xml-input") / fileName;
            cdtwstest::writeFile(in, content);
            vyxutil_utlSafeStrcpy(add.text(kDmCmdLocalFile), 261, in.c_str());
        }
        // The class goes in twice, in the command's class field and as a profile value. values
        // should therefore not name the class property again.
        std::vector<std::pair<std::string, std::string>> profile{{kClassProperty, cls}};
        for (const auto& [k, v] : values)
            profile.emplace_back(k, v);
        cdtwstest::Profile attached(add, profile);
        EXPECT_EQ(vyxlbcmd_cmdProcessDocumentCmd(nullptr, add.cmd(), nullptr, 0, {}, lib_.get()), S_OK) << cls;
        return add.docId();
    }
    void link(const DocId& parent, const DocId& child, LONG sequence, bool primary = false)
    {
        EXPECT_EQ(xmlplg::linkChild(lib_.get(), parent, child, sequence, primary, 0, {}), S_OK);
    }

    // The items whose title is the text, their class taken from the profile.
    std::vector<DocId> titled(const std::string& title)
    {
        DocSearchResults rows{};
        std::vector<DocId> out;
        // A search that does not succeed gives an empty list, the same as one that finds nothing.
        if (cdtwstest::searchTitles(driver(), "Drawing", title.c_str(), &rows) == S_OK) {
            utlVyxList ids{};
            vyxdmobj_DocIdListFromDocSearchResults(&ids, &rows);
            for (DWORD i = 0; i < ids.dwNumInList; ++i) {
                // A copy, since its class field is changed below while the list keeps its own.
                DocId id = static_cast<const DocId*>(ids.pArray.get())[i];
                // The rows' columns are title and file name: the class comes
                // from the profile.
                std::memset(id.achDisplay2, 0, sizeof id.achDisplay2);
                // Keeps exact matches only, whatever else the search returned.
                if (value(id, "DcTitle") != title)
                    continue;
                vyxutil_utlSafeStrcpy(id.achDisplay2, sizeof id.achDisplay2, value(id, kClassProperty).c_str());
                out.push_back(id);
            }
            vyxdmobj_DocIdListFree(&ids);
        }
        // Stands outside the condition, so the rows are freed after a failed search too.
        vyxdmobj_DocSearchResultsFree(&rows);
        return out;
    }
    // Failure comes back as a text in angle brackets, one for a profile that cannot be read and
    // one for a property it lacks. A comparison then fails with the reason in its message.
    std::string value(const DocId& id, const std::string& property)
    {
        xmlplg::Record profile(vyxLibTypeHoldfastMgr, vyxDmObjTypeDocProfile);
        if (xmlplg::fetchProfile(profile, lib(), id, {}) != S_OK)
            return "<unreadable>";
        return xmlplg::profileValue(profile, property).value_or("<missing>");
    }
    // The item's content; "<none>" when it has none.
    std::string content(const DocId& id)
    {
        const fs::path into = qantest::freshFolder("xml-content-copy");
        std::string path;
        if (xmlplg::copyContent(path, lib(), id, into.string()) != S_OK)
            return "<none>";
        // Used when the copy succeeds but reports no path. The folder is fresh, so a file found in
        // it is the one just copied.
        for (const auto& entry : fs::directory_iterator(into))   // an id from a search names no file
            if (path.empty() && entry.is_regular_file())
                path = entry.path().string();
        if (path.empty() || !fs::is_regular_file(path))
            return "<none>";
        return readAll(path);
    }

private:
    std::string name_;
    std::unique_ptr<ClientLib> lib_;
};

} // namespace xmltest
