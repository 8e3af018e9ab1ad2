// viewer/document/tests/engines.h — the engine list of a test's data home
// (VUZozaro.ini) and the documents' engine server started over it, for the
// test programs that open real pages through the documents.
#pragma once

#include "viewer/document/docapp.h"

#include "platform/profile.h"
#include "viewer/engines/manager/lumoieng.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qantest {

// The engines, in order, as the manager loads them; then the English texts
// and the server.
inline void startDocumentEngines(const std::vector<std::string>& engines)
{
    const std::string count = std::to_string(engines.size());
    std::vector<plat::ProfileWrite> entries{{"QZIMG", "EnginesTotal", count}, {"QZIMG", "EnginesToLoad", count}};
    for (std::size_t k = 1; k <= engines.size(); ++k) {
        const std::string engine = "Engine_" + std::to_string(k);
        entries.push_back({"QZIMG", engine, std::to_string(k)});
        entries.push_back({engine, "FileName", engines[k - 1]});
    }
    ASSERT_EQ(plat::profileWriteStrings(entries, "VUZozaro.ini"), 0u);
    qzImgInitResource("ENU");
    ASSERT_NE(viewer::documentApp().EngineServer(), 0u);
}

} // namespace qantest
