// server/commands/documents/tests/lifecycletest.h — a scratch library with
// lifecycles for the tests of transitions and votes: documents of the "Part"
// item type carry their class and state in properties that the library
// configuration names, configuration commands go through the configuration
// dispatcher (so requests and lifecycle histories are kept by their server),
// and commands go the client's way.
#pragma once

#include "server/commands/documents/tests/cdtwstest.h"
#include "server/commands/documents/tests/lnktest.h"

#include "server/commands/dispatch/cfgs/vyxcfgs.h"
#include "server/commands/tests/support/cfgtesting.h"

#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/entryrecords.h"
#include "core/objects/records/requestrecords.h"
#include "core/objects/records/wfpublishrecords.h"
#include "core/util/safestring.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace lifecycletest {

using cmdtest::Object;
using cmdtest::as;
using cmdtest::make;

// Offsets of the command records of the lifecycle commands.
inline constexpr std::size_t kTemplate = 3836;                     // command 40's request
inline constexpr std::size_t kVoteBlock = 3968;                    // command 200
inline constexpr std::size_t kVoteRecord = 4048;
inline constexpr std::size_t kLifecycleArgs = 3828;                // commands 221 and 222

// Document id flags: under a lifecycle, request kind, a declared record.
inline constexpr DWORD kUnderLifecycle = 1u << 4;
inline constexpr DWORD kDeclaredRecord = 1u << 12;

inline void setText(void* record, std::size_t offset, const std::string& value, std::size_t size = 65)
{
    vyxutil_utlSafeStrcpy(static_cast<char*>(record) + offset, size, value.c_str());
}

inline HRESULT resultOf(const DocId& id)
{
    HRESULT hr;
    std::memcpy(&hr, id.reserved, sizeof hr);
    return hr;
}

class Lifecycles : public cdtwstest::Documents {
protected:
    void SetUp() override
    {
        cdtwstest::Documents::SetUp();
        auto defs = setup.definitions();
        defs.addAttribute({"DocClass", "Class", hf::kAttrVarChar, 64});
        defs.addAttribute({"DocState", "State", hf::kAttrVarChar, 64});
        hf::ItemTypeDef part;
        part.name = "Part";
        part.classification = 2;
        part.attributes = {{"FileName"}, {"DcTitle"}, {"DocClass"}, {"DocState"}};
        defs.addItemType(part);

        Object library = make(vyxDmObjTypeLibCfg);
        auto* names = &as<LibCfg>(library)->properties;
        vyxutil_utlSafeStrcpy(names->achClass, sizeof names->achClass, "DocClass");
        vyxutil_utlSafeStrcpy(names->achState, sizeof names->achState, "DocState");
        ASSERT_EQ(driver->writeObject(library.get()), S_OK);

        lnktest::routeLinkSearches(driver.get());
        cmdtest::HoldfastDriver* through = driver.get();
        through->cfgServerWithFiles = [through](::CfgCmd* c, utlVyxList* objects, IUnknown** download,
                                                const char16_t* upload) {
            return VyxCfgServerListCmd(c, objects, download, upload, through);
        };
    }

    // A document of class "Drawing" in the state, its id as a search row
    // gives it (class and state filled in).
    DocId part(const std::string& name, const std::string& state, const std::string& klass = "Drawing")
    {
        DocId id = addDocument(name, "content of " + name, "Part");
        auto item = setup.itemFromPid(id.id.holdfast.achItemId);
        item->setAttribute("DocClass", hf::Value::text(klass));
        item->setAttribute("DocState", hf::Value::text(state));
        item->update();
        vyxutil_utlSafeStrcpy(id.achDisplay2, sizeof id.achDisplay2, klass.c_str());
        vyxutil_utlSafeStrcpy(id.achDisplay3, sizeof id.achDisplay3, state.c_str());
        return id;
    }

    // A state configuration: kind word bits 0-2, and a children rule (0: none).
    void state(const std::string& name, DWORD kind, DWORD childrenRule = 0, const std::string& display = {})
    {
        Object s = make(vyxDmObjTypeStateCfg, name.c_str());
        auto* cfg = as<StateCfg>(s);
        cfg->dwFlags3800 = kind;
        if (childrenRule)
            cfg->dwFlags3696 = (1u << 13) | (childrenRule << 14);
        vyxutil_utlSafeStrcpy(cfg->achStateName, sizeof cfg->achStateName, (display.empty() ? name : display).c_str());
        ASSERT_EQ(driver->writeObject(s.get()), S_OK) << name;
    }

    // Links the state below the class (the states of the class's lifecycle).
    void link(const char* klass, const char* stateName)
    {
        linkPath({{vyxDmObjTypeClassCfg, klass}, {vyxDmObjTypeStateCfg, stateName}});
    }
    // A configuration link down the path of kinds and names.
    void linkPath(std::initializer_list<std::pair<LONG, const char*>> nodes)
    {
        Object l = make(vyxDmObjTypeCfgLink);
        auto* cl = as<CfgLink>(l);
        for (const auto& [kind, name] : nodes) {
            cl->aNodes[cl->lNodeCount].objType = kind;
            cl->aNodes[cl->lNodeCount].libType = vyxLibTypeHoldfastMgr;
            vyxutil_utlSafeStrcpy(cl->aNodes[cl->lNodeCount].achName, sizeof cl->aNodes[0].achName, name);
            ++cl->lNodeCount;
        }
        ASSERT_EQ(driver->writeObject(l.get()), S_OK);
    }

    // A compound-document link from parent to child (relation type 0), added
    // with the link command; its status.
    HRESULT linkDocuments(const DocId& parent, const DocId& child)
    {
        DmObj* node = nullptr;
        vyxdmobj_ObjectAllocInitialize(&node, vyxLibTypeHoldfastMgr, vyxDmObjTypeCpDocLink, nullptr);
        reinterpret_cast<CpDoc*>(node)->parent = parent;
        reinterpret_cast<CpDoc*>(node)->child = child;
        cdtwstest::Command command(16);
        command.at<LONG>(kLifecycleArgs) = 1;   // add
        command.docId() = parent;
        command.cmd()->pCpDoc = plat::Slot<DmObj>::adopt(node);
        cdtwstest::Reply reply;
        cdtwstest::send(driver.get(), command, nullptr, reply);
        // The node is read back in place; it goes back to us.
        if (DmObj* back = command.cmd()->pCpDoc.get())
            node = back;
        command.cmd()->pCpDoc.release();
        vyxdmobj_ObjectAllocFree(&node);
        return reply.hr;
    }

    // The state words of every queued request, in the order of the queue.
    std::vector<DWORD> queuedStateWords()
    {
        std::vector<DWORD> words;
        for (const auto& item : setup.evaluate("/VYXQueue", hf::kQueryLanguage, {}))
            words.push_back(static_cast<DWORD>(item->attribute("VYXNumber2").asLong()));
        return words;
    }

    // The waiting request of the document by transition, if any.
    Object storedRequest(const DocId& doc)
    {
        Object r = make(vyxDmObjTypeWipRequest);
        as<WipRequest>(r)->docId = doc;
        return SUCCEEDED(driver->readObject(r.get())) ? std::move(r) : nullptr;
    }
};

} // namespace lifecycletest
