// The keyed texts of the publish configuration file, built into this
// program: the configuration's own tags and the document, search, folder and
// new-document entries.

#include "core/objects/keyed/publishforms.h"
#include "core/objects/tests/codectest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace codectest;

// Gives each number its own value, seed 7 yielding 700, 701 and so on, so that a lost or swapped
// field shows in the comparison of whole records.
PublishSettings settings(LONG seed)
{
    PublishSettings s{};
    s.dwFlags = 0x7FFF;   // every bit group of the form set
    fillText(s.achText, ("settings " + std::to_string(seed) + " ").c_str());
    for (std::size_t i = 0; i < std::size(s.lValues); ++i)
        s.lValues[i] = seed * 100 + static_cast<LONG>(i);
    return s;
}

FolderId repositoryFolder(const char* name, const char* id, LONG libType)
{
    FolderId f{};
    f.dwFlags = kFolderIdRepository;
    f.lLibType = libType;
    setText(f.achName, name);
    setText(f.achRepositoryId, id);
    // The folder test compares complete records, so the kind has to be the one a folder of this
    // library type has after reading.
    if (libType == vyxLibTypeVelcorDoc)
        f.dwKind = 2;
    return f;
}

// Stops at the first null character, so the writer must have terminated its text within the
// buffer.
std::string textOf(const std::vector<char>& buffer) { return std::string(buffer.data()); }

TEST(PublishEntryForms, FolderEntryCarriesItsPath)
{
    for (LONG libType : {1, 2, 3}) {
        SCOPED_TRACE(libType);
        auto entry = std::make_unique<PublishFolderEntry>();
        entry->folder = repositoryFolder("Reports", "F100", libType);
        setText(entry->achLinkText, "/Reports/2024");
        entry->lPathCount = 3;
        entry->path[0] = repositoryFolder("Root", "F1", libType);
        entry->path[1] = repositoryFolder("Reports", "F10", libType);
        // The third path folder is a local one, with a name and a local id but no repository flag,
        // so both kinds are mixed in one path.
        entry->path[2] = FolderId{};
        setText(entry->path[2].achName, "Local");
        setText(entry->path[2].achLocalId, "L77");
        entry->path[2].lLibType = libType;
        entry->settings = settings(7);
        entry->dwFlags = 1;

        // Filled with x so that the terminator has to come from the writer.
        std::vector<char> buffer(kPublishValueCapacity, 'x');
        ASSERT_EQ(publishFolderEntryWrite(buffer.data(), buffer.size(), *entry, libType), S_OK);
        std::vector<LONG> tags;
        // Collects the tags in the order written. 410 appears three times, once for each path
        // folder.
        dataObjForEachField(textOf(buffer), [&](LONG tag, std::string_view) { tags.push_back(tag); });
        const std::vector<LONG> expected = {407, 409, 410, 410, 410, 408, 390, 391, 392, 393,
                                            394, 395, 396, 397, 398, 399, 400, 401, 402};
        EXPECT_EQ(tags, expected);

        auto back = std::make_unique<PublishFolderEntry>();
        // A wrong count from before must not survive: the reader has to start the path anew, not
        // append behind nine folders.
        back->lPathCount = 9;
        publishFolderEntryRead(*back, textOf(buffer), libType);
        EXPECT_EQ(back->lPathCount, 3);
        EXPECT_EQ(std::memcmp(&back->folder, &entry->folder, sizeof(FolderId)), 0);
        EXPECT_EQ(std::memcmp(back->path, entry->path, 3 * sizeof(FolderId)), 0);
        EXPECT_STREQ(back->achLinkText, "/Reports/2024");
        EXPECT_EQ(std::memcmp(&back->settings, &entry->settings, sizeof(PublishSettings)), 0);
        EXPECT_EQ(back->dwFlags, 1u);
    }
}

TEST(PublishEntryForms, FolderPathIsBounded)
{
    // Twenty path folders are offered and the record holds fifteen. The first fifteen, id0 to
    // id14, are kept and the rest dropped.
    std::string text;
    for (int i = 0; i < 20; ++i)
        text += keyed({{410, "\x06" "P" + std::to_string(i) + "\x07" "1\x07" "id" + std::to_string(i) + "\x07"}});
    auto entry = std::make_unique<PublishFolderEntry>();
    publishFolderEntryRead(*entry, text, vyxLibTypeBrixomDS);
    EXPECT_EQ(entry->lPathCount, static_cast<LONG>(kPublishFolderPathCount));
    EXPECT_STREQ(entry->path[14].achRepositoryId, "id14");
    // The library type is not taken from the record, which started out cleared, but from the
    // argument of the read.
    EXPECT_EQ(entry->path[14].lLibType, vyxLibTypeBrixomDS);

    // A count the record cannot hold is not written past its path.
    entry->lPathCount = 1000;
    std::vector<char> buffer(kPublishValueCapacity);
    ASSERT_EQ(publishFolderEntryWrite(buffer.data(), buffer.size(), *entry, vyxLibTypeBrixomDS), S_OK);
    int paths = 0;
    // The comparison adds one for each 410 field. A count of 1000 still gives 15, because the
    // writer stops at the size of the path.
    dataObjForEachField(textOf(buffer), [&](LONG tag, std::string_view) { paths += tag == 410; });
    EXPECT_EQ(paths, 15);
}

TEST(PublishEntryForms, DocumentEntriesAndNewDocumentSettingsReadBack)
{
    for (LONG libType : {1, 2, 3}) {
        SCOPED_TRACE(libType);
        PublishDocEntry entry{};
        entry.document.lLibType = libType;
        fillText(entry.document.achDisplay2, "two ");
        fillText(entry.document.achDisplay3, "three ");
        vyxdmobj_DocIdSetIdAndVersion(&entry.document, libType, "ID42", libType == 1 ? "3.1" : "7");
        entry.settings = settings(libType);
        std::vector<char> buffer(kPublishValueCapacity, 'x');
        ASSERT_EQ(publishDocEntryWrite(buffer.data(), buffer.size(), entry, libType), S_OK);
        PublishDocEntry back{};
        publishDocEntryRead(back, textOf(buffer), libType);
        EXPECT_EQ(std::memcmp(&back, &entry, sizeof entry), 0) << textOf(buffer);
    }

    PublishNewDocSetting setting{};
    // Ten bits are set, and they come out as six fields of 3, 2, 1, 1, 2 and 1 bits, hence the
    // values 7, 3, 1, 1, 3 and 1 below.
    setting.dwFlags = 0x3FF;
    fillText(setting.achText426, "426 ");
    fillText(setting.achText427, "427 ");
    fillText(setting.achText428, "428 ");
    fillText(setting.achText429, "429 ");
    fillText(setting.achText430, "430 ");
    setting.settings = settings(9);
    std::vector<char> buffer(kPublishValueCapacity);
    ASSERT_EQ(publishNewDocSettingWrite(buffer.data(), buffer.size(), setting), S_OK);
    // Searching backwards from position 0 can match just at the start, so this tests a prefix.
    EXPECT_EQ(textOf(buffer).rfind(keyed({{420, "7"}, {421, "3"}, {422, "1"}, {423, "1"}, {424, "3"}, {425, "1"}}), 0),
              0u);
    PublishNewDocSetting back{};
    publishNewDocSettingRead(back, textOf(buffer));
    EXPECT_EQ(std::memcmp(&back, &setting, sizeof setting), 0);

    // The character \x06 is part of the format itself, as in the path folders above. The writer
    // refuses the value with its own code instead of dropping the character.
    setText(setting.achText428, "bad\x06");
    EXPECT_EQ(publishNewDocSettingWrite(buffer.data(), buffer.size(), setting), kDataObjControlCharRefused);
}

TEST(PublishEntryForms, ConfigurationTextTakesLongValues)
{
    auto cfg = std::make_unique<PublishCfg>();
    setText(cfg->hdr.achName, "Site");
    cfg->dwSource = 4;
    setText(cfg->aachList360[0], "a");
    // A count without entries: it travels in this text, but the entries do not. After the read it
    // is 12 while the array is empty, so it can't serve as an array bound until the entries are
    // loaded.
    cfg->documents.dwNumInList = 12;
    std::vector<char> buffer(kPublishValueCapacity);
    // Three functions append to one writer, and a single check of its result follows. Their order
    // fixes the order of the tags.
    KeyedTextWriter out(buffer.data(), buffer.size());
    dataObjHeaderFieldsAppend(out, cfg->hdr);
    dataObjCommonFieldsAppend(out, cfg->cfg);
    publishCfgFieldsAppend(out, *cfg);
    ASSERT_EQ(out.result(), S_OK);
    std::vector<LONG> tags;
    dataObjForEachField(textOf(buffer), [&](LONG tag, std::string_view) { tags.push_back(tag); });
    // The order is part of what is checked and is not simply ascending: 373 comes before 372. The
    // list with one filled text gives a single 360.
    const std::vector<LONG> expected = {1,   2,   9,   10,  11,  12,  13,  14,  20,  21,  330, 331, 332,
                                        333, 340, 341, 342, 343, 344, 345, 346, 347, 348, 349, 350, 360,
                                        370, 371, 373, 372, 380, 381, 382, 383, 384, 385, 404, 405, 406, 431};
    EXPECT_EQ(tags, expected);

    auto back = std::make_unique<PublishCfg>();
    // Tags 330 and 384 now occur twice, and the later values win. Each has 15000 characters and is
    // cut to what its field holds, 256 and 260.
    publishCfgTextRead(*back, textOf(buffer) + keyed({{330, std::string(15000, 'd')}, {384, std::string(15000, 'e')}}));
    EXPECT_STREQ(back->hdr.achName, "Site");
    EXPECT_EQ(back->documents.dwNumInList, 12u);
    EXPECT_TRUE(back->documents.pArray.empty());
    EXPECT_EQ(std::string(back->achDescription), std::string(256, 'd'));
    EXPECT_EQ(std::string(back->achText384), std::string(260, 'e'));
}

} // namespace
