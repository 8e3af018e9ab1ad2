// tests/support/library_documents.h — a walk's look at the library it drives,
// through the repository as another program of the person's would reach it.
#pragma once

#include "server/repository/holdfast/holdfast.h"

#include <string>

namespace qantest {

// The latest version, with its attributes, of the first document whose file
// name is file; none when the library holds no such document.
inline hf::ItemPtr latestDocumentNamed(hf::Connection& repository, const std::string& file)
{
    for (const hf::ItemPtr& item : repository.evaluate("/Document", hf::kQueryLanguage, {})) {
        item->retrieve(hf::kRetrieveAttributes);
        if (item->attribute("FileName").isNull() || item->attribute("FileName").asText() != file)
            continue;
        const hf::ItemPtr latest = repository.itemFromPid(item->pid().itemId);
        latest->retrieve(hf::kRetrieveAttributes);
        return latest;
    }
    return nullptr;
}

}  // namespace qantest
