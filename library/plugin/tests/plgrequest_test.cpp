// Reading a service request INI on the plug-in side.

#include "library/plugin/vyxdmplg.h"
#include "library/plugin/tests/fuzz/pluginfile_input.h"

#include "core/objects/records/cfgrecords2.h"
#include "core/objects/records/requestrecords.h"
#include "core/objects/session/docid.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;

namespace {

fs::path requestFile(const std::string& text)
{
    const fs::path path = qantest::freshFolder() / "request.ini";
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

template <class Record>
std::unique_ptr<Record> record(LONG kind)
{
    auto r = std::make_unique<Record>();
    std::memset(r.get(), 0, sizeof(Record));
    r->hdr.objType = kind;
    return r;
}

TEST(PluginRequestFiles, ServiceSectionAndDocuments)
{
    const fs::path file = requestFile("[Service]\r\nPluginCfgName=Stamp\r\nWorkingDir=/srv/work\r\n"
                                      "TempFileSpec=/srv/work/out.pdf\r\n[DocIdList]\r\nDocId_1=A1:1\r\nDocId_2=B2:3\r\n"
                                      "DocId_4=D4:1\r\n");
    char name[256] = "x", temp[256] = "x", work[256] = "x", log[256] = "x";
    LONG external = 0;
    utlVyxList ids{};
    auto lib = std::make_unique<ClientLib>();
    lib->session.hdr.libType = 2;
    ASSERT_EQ(vyxdmplg_servicePluginReadIniFile(nullptr, &ids, name, temp, work, log, lib.get(), &external,
                                                file.string().c_str()),
              S_OK);
    EXPECT_STREQ(name, "Stamp");
    EXPECT_STREQ(work, "/srv/work");
    EXPECT_STREQ(temp, "/srv/work/out.pdf");
    EXPECT_STREQ(log, "");
    EXPECT_EQ(external, 4);
    ASSERT_EQ(ids.dwNumInList, 2u);   // reading stops at the first missing number
    const auto* second = static_cast<const DocId*>(vyxutil_utlVyxListItem(&ids, 1, sizeof(DocId)));
    EXPECT_STREQ(second->id.brixom.achItemId, "B2");
    vyxdmobj_DocIdListFree(&ids);

    utlVyxList none{};
    const fs::path bare = requestFile("[Service]\r\n");
    EXPECT_EQ(vyxdmplg_servicePluginReadIniFile(nullptr, &none, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                bare.string().c_str()),
              S_OK);
    EXPECT_EQ(none.dwNumInList, 0u);
    EXPECT_EQ(vyxdmplg_servicePluginReadIniFile(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                (bare.parent_path() / "missing.ini").string().c_str()),
              E_FAIL);
    EXPECT_EQ(vyxdmplg_servicePluginReadIniFile(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                nullptr),
              E_FAIL);
}

TEST(PluginRequestFiles, RequestSectionsByKind)
{
    // Missing numbers read as 4: priority 4, the collective-move bit clear
    // (4 has bit 0 clear), process option 4.
    auto process = record<ProcessRequest>(vyxDmObjTypeProcessRequest);
    const fs::path bare = requestFile("[ProcessRequest]\r\nObjName=Drawing 7\r\nNumChildren=12\r\n");
    ASSERT_EQ(vyxdmplg_servicePluginReadIniFile(reinterpret_cast<DmObj*>(process.get()), nullptr, nullptr, nullptr,
                                                nullptr, nullptr, nullptr, nullptr, bare.string().c_str()),
              S_OK);
    const BYTE* raw = reinterpret_cast<const BYTE*>(process.get());
    DWORD flags = 0, children = 0, status = 0;
    std::memcpy(&flags, raw + 500, 4);
    std::memcpy(&children, raw + 2344, 4);
    std::memcpy(&status, raw + 1488, 4);
    EXPECT_EQ(flags & 0xF, 4u);
    EXPECT_EQ((flags >> 4) & 1, 0u);
    EXPECT_EQ((flags >> 7) & 7, 4u);
    EXPECT_EQ(children, 12u);
    EXPECT_EQ(status, 4u);
    EXPECT_STREQ(reinterpret_cast<const char*>(raw + 644), "Drawing 7");

    auto notify = record<NotifyRequest>(vyxDmObjTypeNotificationRequest);
    notify->lNotifyType = 2;
    const fs::path notifyFile = requestFile("[NotifyRequest]\r\nPriority=3\r\nProcessDelayed=1\r\nCfgName=Mail\r\n"
                                            "WipCurrentState=Released\r\nWipProcessStatus=9\r\n");
    ASSERT_EQ(vyxdmplg_servicePluginReadIniFile(reinterpret_cast<DmObj*>(notify.get()), nullptr, nullptr, nullptr,
                                                nullptr, nullptr, nullptr, nullptr, notifyFile.string().c_str()),
              S_OK);
    EXPECT_EQ(notify->dwFlags & 0xF, 3u);
    EXPECT_EQ((notify->dwFlags >> 4) & 1, 1u);
    EXPECT_STREQ(notify->achText1, "Mail");
    EXPECT_STREQ(notify->area.type2.achText5, "Released");
    EXPECT_EQ(notify->area.type2.alValues[3], 9);

    auto wip = record<WipRequest>(vyxDmObjTypeWipRequest);
    const fs::path wipFile = requestFile("[WipRequest]\r\nRequestType=1\r\nActionCmdId=300\r\nAction=Approve\r\n"
                                         "SourceState=ignored\r\n");
    ASSERT_EQ(vyxdmplg_servicePluginReadIniFile(reinterpret_cast<DmObj*>(wip.get()), nullptr, nullptr, nullptr, nullptr,
                                                nullptr, nullptr, nullptr, wipFile.string().c_str()),
              S_OK);
    EXPECT_EQ((wip->dwFlags >> 5) & 7, 1u);
    EXPECT_EQ((wip->dwFlags >> 8) & 0xFF, 300u & 0xFF);
    EXPECT_STREQ(wip->achSubText1, "Approve");
}

// The fuzzer's seeds and finds of the files plug-ins write back
// (tests/fuzz/pluginfile_input.h aborts on a wrong answer).
TEST(PluginFiles, EverySeedIsReadOrRefused)
{
    const fs::path folder = qantest::freshFolder();
    int seeds = 0;
    for (const auto& entry : fs::directory_iterator(QAN_PLG_FILE_SEEDS)) {
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        pluginfilefuzz::readFile(folder, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ++seeds;
    }
    EXPECT_GE(seeds, 5);
}

} // namespace
