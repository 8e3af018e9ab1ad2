// integration/office/word/word9.h — the word processor's response object.
#pragma once

#include "integration/office/framework/appresponse.h"

namespace office {

// Supplies the word processor's answers to the steps AppResponse leaves open. Storing a property
// leads to refreshPropertyFields, which walks the main text, headers and footers and hands each
// one to refreshStoryFields. The document and its fields belong to the caller and are used by
// reference only.
class WordResponse : public AppResponse {
public:
    explicit WordResponse(const ClientApi& api = clientApi());

    bool fileClose(Document& document, bool closing) override;
    bool oleInsert(Document& document, bool link) override;
    HRESULT appPropertyStore(Document& document, const ExchangeEntry& entry, Property& property,
                             const std::string& value, int& refreshAnswer) override;
    HRESULT refreshPropertyFields(const std::string& name, Document& document);
    HRESULT refreshStoryFields(const std::string& name, Fields& fields, int storyKind);

protected:
    bool skipClose(Document& document) override;
    uint32_t extraOperationFlags(int op) const override;
    void readEntryOptions(const ProfileUpdateEntry& source, ExchangeEntry& entry) const override;
    void afterQueryIntegrate() override;
};

} // namespace office
