// server/commands/documents/tests/viewdata_test.cpp — the view rows of a list
// of documents (command 210) the client's way (driver → QanCmdS → QanCdTwS →
// the Holdfast object layer on a scratch repository): by searches of at most
// ten ids, or one document at a time when the command asks for it.

#include "server/commands/documents/tests/cdtwstest.h"

#include "core/objects/session/searchresults.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace cmdtest;
using namespace cdtwstest;

namespace {

constexpr LONG kViewData = 210;
constexpr std::size_t kViewField = kArgs + 68;
constexpr std::size_t kFetchEach = kArgs + 412;
constexpr HRESULT kNoIdList = plat::hresult(0x80044808);

class ViewData : public Documents {
protected:
    // The command with a view of one column, the file name, at the offsets
    // of the client's search view.
    static void setView(Command& command)
    {
        char* view = command.text(kViewField);
        *reinterpret_cast<DWORD*>(view + 348) = 1;
        std::strcpy(view + 352, "FileName");
        *reinterpret_cast<DWORD*>(view + 2952) = 1;
        std::strcpy(view + 2956, "FileName");
        *reinterpret_cast<LONG*>(view + 2956 + 68) = 64;
        *reinterpret_cast<LONG*>(view + 6652) = 64;
    }

    // Sends the command for the ids; the result and the rows' first column
    // after the fixed ones.
    HRESULT rows(Command& command, DocIds& ids, std::vector<std::string>* texts, DWORD* columns = nullptr)
    {
        Reply reply;
        send(driver.get(), command, &ids, reply);
        DocSearchResults results{};
        EXPECT_EQ(vyxdmobj_DocSearchResultsCreateFromVariant(&results, &reply.extra), S_OK);
        if (columns)
            *columns = results.dwNumPropColumns;
        for (DWORD row = 0; row < results.dwNumRows; ++row) {
            const char* text = nullptr;
            vyxdmobj_DocSearchResultsGetDocFieldString(&text, nullptr, row, 0, 1, &results, nullptr);
            texts->push_back(text ? text : "");
        }
        vyxdmobj_DocSearchResultsFree(&results);
        return reply.hr;
    }
};

} // namespace

TEST_F(ViewData, RowsComeBySearchesOfTenIdsOrOneDocumentAtATime)
{
    const DocId a = addDocument("a.txt", "a"), b = addDocument("b.txt", "b"), c = addDocument("c.txt", "c");

    for (const bool eachDocument : {false, true}) {
        Command command(kViewData);
        setView(command);
        command.at<LONG>(kFetchEach) = eachDocument ? 1 : 0;
        DocIds ids;
        for (const DocId* id : {&a, &b, &c})
            ids.add(*id);
        driver->resetCalls();
        std::vector<std::string> texts;
        EXPECT_EQ(rows(command, ids, &texts), S_OK) << eachDocument;
        EXPECT_EQ(texts, (std::vector<std::string>{"a.txt", "b.txt", "c.txt"})) << "a row per document; "
                                                                              << eachDocument;
        EXPECT_EQ(driver->calls(Call::VyxSearch), eachDocument ? 0 : 1) << eachDocument;
        EXPECT_EQ(driver->calls(Call::DocCmd), eachDocument ? 3 : 0) << eachDocument;
    }

    // 25 ids: three searches, of 10, 10 and 5 ids.
    Command many(kViewData);
    setView(many);
    DocIds ids;
    for (int i = 0; i < 25; ++i)
        ids.add(i % 3 == 0 ? a : i % 3 == 1 ? b : c);
    driver->resetCalls();
    std::vector<std::string> texts;
    EXPECT_EQ(rows(many, ids, &texts), S_OK);
    EXPECT_EQ(driver->calls(Call::VyxSearch), 3);
}

TEST_F(ViewData, AnEmptyListStillGivesTheViewsColumns)
{
    Command command(kViewData);
    setView(command);
    DocIds none;
    std::vector<std::string> texts;
    DWORD columns = 0;
    EXPECT_EQ(rows(command, none, &texts, &columns), kNoIdList);
    EXPECT_TRUE(texts.empty());
    EXPECT_EQ(columns, 1u);
}
