// server/commands/documents/tests/declaretest.h — what the tests of the
// records declaration (command 65) need besides the document fixture: a
// records server (a Python HTTP server on 127.0.0.1, started once for the
// test program), the library and class configurations of a records library,
// and compound-document links stored through the link manager.
#pragma once

#include "server/commands/documents/tests/cdtwstest.h"
#include "server/commands/documents/tests/lnktest.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/cfgrecords2.h"
#include "core/objects/records/records.h"
#include "core/objects/commands/dmcmd.h"
#include "core/objects/files/dochistory.h"

#include "server/repository/holdfast/tests/hftest.h"
#include "tests/support/scriptserver.h"
#include "tests/support/textmatch.h"

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace declaretest {

// The records server: a child process that ends when its input closes.
class RecordsServer {
public:
    int port() const { return server_.port(); }
    std::string url() const { return server_.base() + "/records"; }

    void reset() const { server_.request("/__reset", &kEmpty); }
    // The answer of the requests whose path and query hold match (every
    // request when it is empty).
    void answer(long status, const std::string& body, const std::string& match = {}) const
    {
        server_.request("/__answer", &body, {"X-Status: " + std::to_string(status), "X-Match: " + match});
    }
    // The requests since the reset: path and query, decoded, and whether
    // they carried credentials.
    struct Logged {
        std::string path;
        bool authenticated;
    };
    std::vector<Logged> log() const
    {
        std::vector<Logged> lines;
        const std::string text = server_.request("/__log", nullptr);
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            const std::string line = text.substr(start, end - start);
            const std::size_t tab = line.rfind('\t');
            lines.push_back({line.substr(0, tab), tab != std::string::npos && line.substr(tab + 1) == "auth"});
            start = end + 1;
        }
        return lines;
    }

private:
    inline static const std::string kEmpty;
    qantest::ScriptServer server_{QAN_CDTWS_RECORDS_SERVER};
};

inline const RecordsServer& server()
{
    static RecordsServer instance;
    return instance;
}

// The library's class property and the records server of the declarations.
inline constexpr const char* kClassProperty = "DcTitle";

// The settings of a records class.
struct ClassSettings {
    std::vector<LONG> relations;   // relation types declared with the document
    LONG depth = 0;                // 0 every level, 1 one level
    bool declarePdf = false;
    bool pdfRequired = false;
    std::string rendition;         // the rendition configuration of a missing PDF
    bool history = false;
    std::string firstProperty, secondProperty;
};

inline ClassSettings settings(std::vector<LONG> relations, LONG depth = 0, bool declarePdf = false,
                              bool pdfRequired = false, std::string rendition = {})
{
    ClassSettings s;
    s.relations = std::move(relations);
    s.depth = depth;
    s.declarePdf = declarePdf;
    s.pdfRequired = pdfRequired;
    s.rendition = std::move(rendition);
    return s;
}

// A records library: documents whose title names their class, the library
// configuration naming the records server, the class configurations, and the
// links that the link listing (command 16, operation 5) answers with.
class Declarations : public cdtwstest::Documents {
protected:
    void SetUp() override
    {
        cdtwstest::Documents::SetUp();
        ASSERT_GT(server().port(), 0) << "the records server did not start";
        server().reset();
        writeLibraryConfiguration(kClassProperty);
        setRecordsServer(server().url());
        // Link searches go to the object layer; the link listings are watched.
        lnktest::routeLinkSearches(driver.get());
        auto route = driver->intercept;
        driver->intercept = [this, route](cmdtest::Call call, VARIANT* first,
                                          VARIANT* second) -> std::optional<HRESULT> {
            if (call == cmdtest::Call::DocIdCmd && first)
                noteLinkListing(first);
            return route(call, first, second);
        };
        driver->cfgServer = [this](::CfgCmd* command, utlVyxList* objects) -> HRESULT {
            LONG code = 0;
            std::memcpy(&code, reinterpret_cast<const BYTE*>(command) + kCfgCmdOperation, sizeof code);
            const DmObj* object = objects && objects->dwNumInList ? static_cast<const DmObj*>(objects->pArray.get()) : nullptr;
            if (object && object->hdr.objType == vyxDmObjTypeRendRequest) {
                RendRequest request;
                std::memcpy(&request, object, sizeof request);
                renditions.push_back(request);
            }
            // The history's own server stands aside: the events it gets are kept.
            if (object && object->hdr.objType == vyxDmObjTypeDocLifeCycle && code == kLifecycleUpdate) {
                DocHistoryEvent event;
                std::memcpy(&event, reinterpret_cast<const BYTE*>(command) + kLifecycleEvent, sizeof event);
                historyEvents.push_back(event);
                return failHistory ? E_FAIL : S_OK;
            }
            return driver->objectLayerCfgCmd(command, objects);
        };
    }

    void writeLibraryConfiguration(const char* classProperty)
    {
        DmObj* object = nullptr;
        vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, vyxDmObjTypeLibCfg, nullptr);
        auto* cfg = reinterpret_cast<LibCfg*>(object);
        std::snprintf(cfg->properties.achClass, sizeof cfg->properties.achClass, "%s", classProperty);
        EXPECT_EQ(driver->writeObject(object), S_OK);
        vyxdmobj_ObjectAllocFree(&object);
    }

    // The records engine's settings in the repository, which the library
    // configuration is read with: the records server's address.
    void setRecordsServer(const std::string& url)
    {
        if (recordsEngine)
            recordsEngine->del();
        recordsEngine = hftest::installRecordsEngine(setup, {"OstraClientServletURL#@#" + url});
    }

    void writeClass(const std::string& name, const ClassSettings& s)
    {
        DmObj* object = nullptr;
        vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, vyxDmObjTypeClassCfg, nullptr);
        auto* cfg = reinterpret_cast<ClassCfg*>(object);
        std::snprintf(cfg->hdr.achName, sizeof cfg->hdr.achName, "%s", name.c_str());
        static const LONG kOrder[] = {0, 1, 2, 3, 4, 5, 6, 10, 20, 21, 25};
        for (LONG relation : s.relations)
            for (int i = 0; i < 11; ++i)
                if (kOrder[i] == relation)
                    cfg->alValues[i] = 1;
        if (s.declarePdf)
            cfg->alValues[9] = 1;
        cfg->lValue2944 = s.depth;
        cfg->lValue2828 = s.pdfRequired ? 1 : 0;
        std::snprintf(cfg->achText2832, sizeof cfg->achText2832, "%s", s.rendition.c_str());
        cfg->dwLifeCycle = s.history ? 2u : 0u;
        if (!s.firstProperty.empty() || !s.secondProperty.empty())
            cfg->lMapMode = 2;   // the record's texts from two properties
        std::snprintf(cfg->map.texts.achText1, sizeof cfg->map.texts.achText1, "%s", s.firstProperty.c_str());
        std::snprintf(cfg->map.texts.achText2, sizeof cfg->map.texts.achText2, "%s", s.secondProperty.c_str());
        EXPECT_EQ(driver->writeObject(object), S_OK) << name;
        vyxdmobj_ObjectAllocFree(&object);
    }

    // A document of the class (its title).
    DocId addRecordDocument(const std::string& file, const std::string& cls)
    {
        const DocId id = addDocument(file, "content of " + file);
        auto item = setup.itemFromPid(id.id.holdfast.achItemId);
        item->retrieve();
        item->setAttribute(kClassProperty, hf::Value::text(cls));
        item->update();
        return id;
    }

    // A link stored through the link manager (command 16, operation 1).
    void link(const DocId& parent, const DocId& child, LONG relation)
    {
        lnktest::Link added(parent, child, relation);
        EXPECT_EQ(lnktest::sendLink(driver.get(), lnktest::kLinkManager, 1, added), S_OK) << "link " << relation;
        driver->resetCalls();
    }

    // Command 65 on the documents.
    HRESULT declare(std::vector<DocId*> ids, LONG mode, LONG oneRecord = 0, LONG recordType = 0, LONG parent = 0,
                    const char* first = "", const char* second = "")
    {
        cdtwstest::Command command(65);
        command.at<LONG>(kArgs) = mode;
        command.at<LONG>(kArgs + 4) = oneRecord;
        std::snprintf(command.text(kArgs + 8), 261, "%s", first);
        std::snprintf(command.text(kArgs + 265), 257, "%s", second);
        command.at<LONG>(kArgs + 524) = parent;
        command.at<LONG>(kArgs + 528) = recordType;
        cdtwstest::DocIds list;
        for (DocId* id : ids)
            list.add(*id);
        cdtwstest::Reply reply;
        cdtwstest::send(driver.get(), command, &list, reply);
        for (std::size_t i = 0; i < ids.size() && i < list.size(); ++i)
            *ids[i] = list[static_cast<DWORD>(i)];
        errorBlock = *reinterpret_cast<VyxErrorBlock*>(command.cmd()->errorDesc);
        return reply.hr;
    }

    static HRESULT resultOf(const DocId& id)
    {
        HRESULT r;
        std::memcpy(&r, reinterpret_cast<const BYTE*>(&id) + 464, sizeof r);
        return r;
    }

    // The items of the declaration requests the records server received,
    // each request's items in order.
    std::vector<std::vector<std::string>> declaredItems()
    {
        std::vector<std::vector<std::string>> requests;
        for (const auto& logged : server().log()) {
            if (logged.path.find("Cmd=OstraDeclare&") == std::string::npos)
                continue;
            std::vector<std::string> items;
            for (const auto& item : qantest::allMatches(logged.path, "<Item>([^<]*)</Item>"))
                items.push_back(item[1]);
            requests.push_back(items);
        }
        return requests;
    }

    static constexpr std::size_t kArgs = 3828;
    // The lifecycle command of a history: its code and the event it adds.
    static constexpr LONG kLifecycleUpdate = 22;
    static constexpr std::size_t kLifecycleEvent = 1680;
    std::vector<DWORD> linkMasks;   // the relation masks the link listings asked for
    std::vector<RendRequest> renditions;
    std::vector<DocHistoryEvent> historyEvents;   // the events added to lifecycle histories
    bool failHistory = false;
    VyxErrorBlock errorBlock{};
    hf::ItemPtr recordsEngine;

private:
    // The relation mask of a link listing (command 16, operation 5).
    void noteLinkListing(const VARIANT* command)
    {
        DmObj* object = nullptr;
        if (SUCCEEDED(vyxdmobj_DmCmdAllocCreateFromVariant(&object, command))) {
            auto* cmd = reinterpret_cast<DmCmd*>(object);
            LONG operation = 0;
            std::memcpy(&operation, cmd->commandData, sizeof operation);
            DWORD mask = 0;
            if (cmd->cmdId == lnktest::kLinkManager && operation == 5 && cmd->pBlock.get()) {
                std::memcpy(&mask, cmd->pBlock.get() + lnktest::kFilterMask, sizeof mask);
                linkMasks.push_back(mask);
            }
        }
        vyxdmobj_DmCmdAllocFree(&object);
    }
};

} // namespace declaretest
