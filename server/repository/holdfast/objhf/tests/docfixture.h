// server/repository/holdfast/objhf/tests/docfixture.h — documents of a
// document item type in a fresh, initially configured repository, made
// through the repository directly, for the document operations' tests.
#pragma once

#include "server/repository/holdfast/objhf/tests/objhftest.h"

#include "core/objects/records/cfgrecords.h"

#include <string>

namespace objhftest {

inline constexpr const char* kDocType = "Drawing";

class Documents : public ObjectLayer {
protected:
    void SetUp() override
    {
        ObjectLayer::SetUp();
        auto defs = setup.definitions();
        if (!defs.attribute("Title"))
            defs.addAttribute({"Title", "Title", hf::kAttrVarChar, 64});
        if (!defs.attribute("FileName"))
            defs.addAttribute({"FileName", "FileName", hf::kAttrVarChar, 260});
        hf::ItemTypeDef type;
        type.name = kDocType;
        type.classification = 2;
        type.textSearchable = 1;
        type.attributes = {{"Title"}, {"FileName"}};
        defs.addItemType(type);
    }

    // A stored document of the document item type, by the setup connection.
    hf::ItemPtr addDoc(const std::string& title)
    {
        auto item = setup.createItem(kDocType, hf::kSemanticDocument);
        item->setAttribute("Title", hf::Value::text(title));
        item->add();
        return item;
    }

    // The document stored again as a new version.
    void newVersion(const hf::ItemPtr& item)
    {
        item->checkOut();
        item->update(hf::kUpdateNewVersion | hf::kUpdateCheckIn);
    }

    static void setDocId(DocId* id, const hf::ItemPtr& item, const std::string& version = {})
    {
        *id = DocId{};
        vyxdmobj_DocIdSetIdAndVersion(id, vyxLibTypeHoldfastMgr, item->pid().itemId.c_str(),
                                      (version.empty() ? item->pid().versionId : version).c_str());
    }
};

}  // namespace objhftest
