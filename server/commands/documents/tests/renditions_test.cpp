// server/commands/documents/tests/renditions_test.cpp — renditions (52) the
// client's way (driver → QanCmdS → QanCdTwS → the Holdfast object layer on a
// scratch repository): stored renditions kept by the object layer, and
// renditions that are documents of their own, linked to their source.

#include "server/commands/documents/tests/lnktest.h"
#include "server/commands/documents/tests/storetest.h"

#include "core/objects/records/requestrecords.h"
#include "core/objects/session/docprofile.h"
#include "core/util/safestring.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace cdtwstest;

namespace {

constexpr LONG kCmdRendition = 52;
constexpr LONG kStored = 20, kPdf = 21, kAll = -100;
constexpr LONG kRenditionAdd = 1, kRenditionDownload = 2, kRenditionDelete = 3, kRenditionLookUp = 4;
constexpr const char* kRenderedClass = "Rendered";
constexpr const char* kRenditionItemType = "Rendition";

struct RenditionOutcome {
    HRESULT hr = E_FAIL;
    HRESULT failure = E_FAIL;
    DocId current{};
    DocId found{};                                  // the look-up's answer
    std::map<std::string, std::string> files;       // what a download delivers
};

// On the real driver (Renditions), or on the double where the test makes
// the repository refuse (RefusingRenditions).
template <class Base>
class RenditionsOn : public ClassDocumentsOn<Base> {
protected:
    using ClassDocumentsOn<Base>::d;
    using ClassDocumentsOn<Base>::addClassValue;
    using ClassDocumentsOn<Base>::download;
    using ClassDocumentsOn<Base>::exists;
    RenditionsOn() : ClassDocumentsOn<Base>(kRenderedClass, kRenditionItemType) {}

    // Command 52 on the source (the current document) or on the list.
    RenditionOutcome run(LONG type, LONG operation, const DocId& source, Upload* upload = nullptr,
                std::initializer_list<DocId> list = {})
    {
        Command command(kCmdRendition);
        command.at<LONG>(kArgs) = type;
        command.at<LONG>(kArgs + 4) = operation;
        command.docId() = source;
        std::memset(&command.at<DocId>(kArgs + 8), 0, sizeof(DocId));
        std::strcpy(command.at<DocId>(kArgs + 8).achDisplay1, "untouched");
        // A rendition document of its own gets the class of rendition documents.
        TitleProfile profile(command, "rendition");
        addClassValue(command);
        DocIds ids;
        for (const DocId& id : list)
            ids.add(id);
        Reply reply;
        reply.transfer = upload ? upload->transfer : nullptr;
        if (reply.transfer)
            reply.transfer->AddRef();
        send(d(), command, list.size() ? &ids : nullptr, reply);
        RenditionOutcome out;
        out.hr = reply.hr;
        out.failure = command.failure();
        out.current = command.docId();
        out.found = command.at<DocId>(kArgs + 8);
        if (operation == kRenditionDownload)
            out.files = download(reply.transfer);
        return out;
    }

    RenditionOutcome addRendition(LONG type, const DocId& source, const std::string& name, const std::string& content)
    {
        Upload upload(name, content);
        return run(type, kRenditionAdd, source, &upload);
    }
    std::map<std::string, std::string> files(LONG type, const DocId& source)
    {
        return run(type, kRenditionDownload, source, nullptr, {source}).files;
    }

    // A hold request on the document, as the hold service stores it.
    void hold(const DocId& id, const char* name)
    {
        DmObj* request = nullptr;
        ASSERT_EQ(vyxdmobj_ObjectAllocInitialize(&request, vyxLibTypeHoldfastMgr, vyxDmObjTypeHoldRequest, nullptr),
                  S_OK);
        auto* record = reinterpret_cast<HoldRequest*>(request);
        record->docId = id;
        record->lHoldType = 4;
        std::strcpy(record->achHoldText4, "litigation");
        std::strcpy(record->achHoldName, name);
        std::strcpy(request->hdr.achName, name);
        EXPECT_EQ(d()->writeObject(request), S_OK);
        vyxdmobj_ObjectAllocFree(&request);
    }
};

using Renditions = RenditionsOn<RealDocuments>;
using RefusingRenditions = RenditionsOn<Documents>;

} // namespace

TEST_F(Renditions, AStoredRenditionIsAddedReplacedFoundAndDeletedWithTheOthers)
{
    const DocId source = addDocument("plan.dwg", "drawing");
    ASSERT_EQ(addRendition(kStored, source, "plan.png", "first look").hr, S_OK);
    EXPECT_EQ(files(kStored, source), (std::map<std::string, std::string>{{"plan.png", "first look"}}));

    // A second add replaces the first.
    ASSERT_EQ(addRendition(kStored, source, "plan.png", "second look").hr, S_OK);
    const auto replaced = files(kStored, source);
    ASSERT_EQ(replaced.size(), 1u);
    EXPECT_EQ(replaced.begin()->second, "second look");

    const RenditionOutcome found = run(kStored, kRenditionLookUp, source);
    EXPECT_EQ(found.hr, S_OK);
    EXPECT_NE(found.found.id.holdfast.achItemId[0], '\0') << "the rendition's own id";

    // Every type deleted: the stored one and a linked one; the source stays.
    const RenditionOutcome pdf = addRendition(kPdf, source, "plan.pdf", "pdf");
    ASSERT_EQ(pdf.hr, S_OK);
    EXPECT_EQ(run(kAll, kRenditionDelete, source, nullptr, {source}).hr, S_OK);
    EXPECT_TRUE(files(kStored, source).empty());
    EXPECT_FALSE(exists(pdf.current, kRenditionItemType));
    EXPECT_TRUE(exists(source, "Drawing"));
}

TEST_F(Renditions, RefusalsAndDocumentsWithoutRenditions)
{
    const DocId source = addDocument("plan.dwg", "drawing");
    // No upload: nothing is stored.
    const RenditionOutcome noUpload = run(kStored, kRenditionAdd, source);
    EXPECT_EQ(noUpload.hr, E_FAIL);
    EXPECT_EQ(noUpload.failure, E_FAIL);
    EXPECT_TRUE(files(kStored, source).empty()) << "a document without a rendition is missing from the download";
    EXPECT_EQ(run(kStored, kRenditionDownload, source, nullptr, {source}).hr, S_OK);
    // An operation of no meaning, and a delete of no document.
    EXPECT_EQ(run(kStored, 9, source).hr, E_FAIL);
    EXPECT_EQ(run(kStored, kRenditionDelete, source).hr, E_FAIL);
}

TEST_F(Renditions, ALinkedRenditionIsAddedThenReplacedByItsNextVersion)
{
    const DocId source = addDocument("plan.dwg", "drawing");
    // Nothing linked yet: the look-up leaves the answer as it was.
    EXPECT_STREQ(run(kPdf, kRenditionLookUp, source).found.achDisplay1, "untouched");

    const RenditionOutcome added = addRendition(kPdf, source, "plan.pdf", "pdf one");
    ASSERT_EQ(added.hr, S_OK);
    const DocId first = added.current;
    ASSERT_TRUE(exists(first, kRenditionItemType)) << "a document of its own";
    EXPECT_STREQ(run(kPdf, kRenditionLookUp, source).found.id.holdfast.achItemId, first.id.holdfast.achItemId);
    EXPECT_EQ(files(kPdf, source), (std::map<std::string, std::string>{{"plan.pdf", "pdf one"}}));

    const RenditionOutcome replaced = addRendition(kPdf, source, "plan.pdf", "pdf two");
    ASSERT_EQ(replaced.hr, S_OK);
    EXPECT_STREQ(replaced.current.id.holdfast.achItemId, first.id.holdfast.achItemId) << "the same document";
    EXPECT_STRNE(replaced.current.id.holdfast.achVersion, first.id.holdfast.achVersion) << "a new version";
    const RenditionOutcome found = run(kPdf, kRenditionLookUp, source);
    EXPECT_STREQ(found.found.id.holdfast.achVersion, replaced.current.id.holdfast.achVersion)
        << "the link follows the new version";
    EXPECT_EQ(files(kPdf, source), (std::map<std::string, std::string>{{"plan.pdf", "pdf two"}}));
}

TEST_F(Renditions, AHoldOnTheSecondOfThreeRefusesItsDelete)
{
    DocId sources[3];
    DocId renditions[3];
    for (int i = 0; i < 3; ++i) {
        sources[i] = addDocument("plan" + std::to_string(i) + ".dwg", "drawing");
        const RenditionOutcome added = addRendition(kPdf, sources[i], "plan" + std::to_string(i) + ".pdf", "pdf");
        ASSERT_EQ(added.hr, S_OK) << i;
        renditions[i] = added.current;
    }
    hold(renditions[1], "HOLD1");

    const RenditionOutcome removed =
        run(kAll, kRenditionDelete, sources[0], nullptr, {sources[0], sources[1], sources[2]});
    EXPECT_EQ(removed.hr, kOnHold) << "the third document's success does not hide the refusal";
    EXPECT_EQ(removed.failure, kOnHold);
    EXPECT_FALSE(exists(renditions[0], kRenditionItemType));
    EXPECT_TRUE(exists(renditions[1], kRenditionItemType)) << "the held rendition stays";
    EXPECT_FALSE(exists(renditions[2], kRenditionItemType)) << "the documents after the refusal are still done";
    for (const DocId& source : sources)
        EXPECT_TRUE(exists(source, "Drawing"));
}

// Command 18 on the documents; its result and the command's failure field.
std::pair<HRESULT, HRESULT> deleteDocuments(IVyxDmsLibrary* driver, std::initializer_list<DocId> list)
{
    Command command(18);
    DocIds ids;
    for (const DocId& id : list)
        ids.add(id);
    Reply reply;
    send(driver, command, &ids, reply);
    return {reply.hr, command.failure()};
}

TEST_F(RefusingRenditions, ADeletedDocumentTakesItsLinkedRenditionAndMarkupAlong)
{
    const DocId source = addDocument("plan.dwg", "drawing");
    const RenditionOutcome pdf = addRendition(kPdf, source, "plan.pdf", "pdf");
    ASSERT_EQ(pdf.hr, S_OK);
    const DocId markup = addDocument("plan.red", "red lines");
    lnktest::Link link(source, markup, 3);
    ASSERT_EQ(lnktest::sendLink(d(), lnktest::kLinkManager, 1, link), S_OK);

    // A delete the repository refuses leaves the document and all it links.
    d()->intercept = [&](cmdtest::Call call, VARIANT* first, VARIANT*) -> std::optional<HRESULT> {
        if (call != cmdtest::Call::DocCmd || !first)
            return std::nullopt;
        DmObj* record = nullptr;
        vyxdmobj_ObjectAllocInitialize(&record, vyxLibTypeHoldfastMgr, vyxDmObjTypeDocCmd, nullptr);
        vyxdmobj_ObjectCreateFromVariant(record, first);
        const auto* doc = reinterpret_cast<DocCmd*>(record);
        const bool refused = doc->docCmd == vyxDmDocCmdDelete &&
                             std::strcmp(doc->docId.id.holdfast.achItemId, source.id.holdfast.achItemId) == 0;
        vyxdmobj_ObjectAllocFree(&record);
        return refused ? std::optional<HRESULT>(E_ACCESSDENIED) : std::nullopt;
    };
    EXPECT_EQ(deleteDocuments(d(), {source}).first, E_ACCESSDENIED);
    EXPECT_TRUE(exists(source, "Drawing"));
    EXPECT_TRUE(exists(pdf.current, kRenditionItemType));
    EXPECT_TRUE(exists(markup, "Drawing"));
    EXPECT_EQ(lnktest::storedLinks(d(), source).size(), 2u) << "the rendition's and the markup's links stay";

    // Accepted: the rendition and the markup go with it.
    d()->intercept = nullptr;
    EXPECT_EQ(deleteDocuments(d(), {source}), std::make_pair(S_OK, S_OK));
    EXPECT_FALSE(exists(source, "Drawing"));
    EXPECT_FALSE(exists(pdf.current, kRenditionItemType)) << "the linked rendition";
    EXPECT_FALSE(exists(markup, "Drawing")) << "the markup";
}

// The library's administrator passes over a hold only when the command says
// so, judged from the real driver's login.
TEST_F(Renditions, TheAdministratorDeletesADocumentOnHoldOnlyWhenHeSaysSo)
{
    const DocId held = addDocument("held.dwg", "drawing");
    hold(held, "HOLD2");
    auto remove = [&](LONG override) {
        Command command(18);
        command.at<LONG>(kArgs + 12) = override;   // "also documents on hold"
        DocIds ids;
        ids.add(held);
        Reply reply;
        send(d(), command, &ids, reply);
        return reply.hr;
    };
    EXPECT_EQ(remove(0), kOnHold);
    EXPECT_TRUE(exists(held, "Drawing"));
    EXPECT_EQ(remove(1), S_OK);
    EXPECT_FALSE(exists(held, "Drawing"));
}
