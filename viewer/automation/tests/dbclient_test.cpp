// The repository client against a scripted repository model.
#include "viewer/automation/dbclient.h"

#include "viewer/automation/tests/scripted_server.h"

#include "platform/gdisurface.h"
#include "platform/safearray.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using automationtest::ScriptedServer;
using namespace viewer::automation;

// A model object that answers IsItem, and lets go of nothing the test holds.
ScriptedServer* modelNode(bool item)
{
    // A new ScriptedServer starts with one reference, and it belongs to the caller: either a
    // wrapper made with auto-release takes it over, or the test calls Release itself.
    auto* node = new ScriptedServer;
    node->answerBool("IsItem", item);
    return node;
}

// Replaces the array the by-reference argument points to.
void replaceArray(VARIANT* argument, SAFEARRAY* array)
{
    // The pointer is overwritten next, so the array the caller passed in has to be destroyed first
    // or it would leak. The new array then belongs to whoever owns the argument.
    plat::SafeArrayDestroy(*argument->pparray);
    *argument->pparray = array;
}

TEST(RepositoryClient, NodeFactoryMakesItemsAndContainersAndOwnsTheReference)
{
    // Both answers of IsItem are tried, because that answer alone decides which of the two classes
    // the factory makes.
    for (bool item : {true, false}) {
        ScriptedServer* model = modelNode(item);
        // The count runs 1 from new, 2 here, and 3 in the wrapper, since the second argument true
        // makes the factory add a reference. The third argument true makes the wrapper release one
        // when it goes, which leaves 2 for the two Release calls below.
        model->AddRef();   // the test's own
        std::unique_ptr<CDBNode> node(CreateDBNode(model, true, true));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(dynamic_cast<CDBItem*>(node.get()) != nullptr, item);
        EXPECT_EQ(dynamic_cast<CDBContainer*>(node.get()) != nullptr, !item);
        EXPECT_EQ(node->itemFlag(), item ? 1 : 0);
        EXPECT_EQ(model->refs(), 3u);
        node.reset();
        EXPECT_EQ(model->refs(), 2u) << "the wrapper let its reference go, the probe none";
        model->Release();
        model->Release();
    }
    // A model that cannot say what it is: the failure is the caller's.
    auto* mute = new ScriptedServer;
    // No IsItem is scripted here, so the probe throws before a wrapper exists. The count stays at
    // 1, so the caller still owns the reference after the exception and must release it.
    EXPECT_THROW(CreateDBNode(mute, false, false), DispatchError);
    EXPECT_EQ(mute->refs(), 1u);
    mute->Release();
    // A null model is no error: the result is null, whatever the two flags say.
    EXPECT_EQ(CreateDBNode(nullptr, true, true), nullptr);
}

TEST(RepositoryClient, CachesWhatTheModelSaysOnceAndLooksNamesUpOnce)
{
    ScriptedServer* model = modelNode(true);
    // The handlers capture these two variables by reference, so changing them later changes what
    // the model answers without scripting it again.
    plat::LONG version = 0;
    std::string system;
    // The comma expression fills in the type and the value, then returns its last operand, S_OK.
    model->on("Version", [&](auto&, VARIANT* r) { return r->vt = plat::VT_I4, r->lVal = version, plat::S_OK; });
    model->on("GetSystemString", [&](auto&, VARIANT* r) {
        return r->vt = plat::VT_BSTR, r->bstrVal = plat::bstrFromUtf8(system), plat::S_OK;
    });
    // With false and true the wrapper takes over the model's only reference, so the test has no
    // Release of its own and may use model only while node lives.
    std::unique_ptr<CDBNode> node(CreateDBNode(model, false, true));
    ASSERT_NE(node, nullptr);
    // A zero is not kept. The first call gets 0, the second asks again and gets 7, and the third
    // answers 7 from the cache although the model now says 8. That makes two calls in all.
    EXPECT_EQ(node->Version(), 0);
    version = 7;
    EXPECT_EQ(node->Version(), 7) << "0 is asked again";
    version = 8;
    EXPECT_EQ(node->Version(), 7);
    // The empty string plays the part of 0 here: it is asked for again, while "Vault" stays once
    // it has been seen.
    EXPECT_STREQ(node->GetSystemString(), "");
    system = "Vault";
    EXPECT_STREQ(node->GetSystemString(), "Vault");
    system = "Other";
    EXPECT_STREQ(node->GetSystemString(), "Vault");
    EXPECT_EQ(model->calls("Version"), 2);
    // Two calls but one lookup: the id found for a name is kept even while the value is still
    // being asked for.
    EXPECT_EQ(model->lookups("Version"), 1);

    // An unknown name is looked up again on each call, and its call fails.
    EXPECT_THROW(node->CanEdit(), DispatchError);
    // A failed lookup is not remembered, so a member the model gains later is found by the same
    // wrapper, as the last call shows.
    EXPECT_THROW(node->CanEdit(), DispatchError);
    EXPECT_EQ(model->lookups("CanEdit"), 2);
    model->answerBool("CanEdit", true);
    EXPECT_TRUE(node->CanEdit());
}

TEST(RepositoryClient, SameObjectAndModifiedFlagAnswerLocallyWhenTheyCan)
{
    ScriptedServer* model = modelNode(true);
    // The model would deny being the same object, so a true below can only come from comparing
    // locally.
    model->answerBool("IsSame", false);
    model->answerBool("IsModified", false);
    model->answerBool("SetProperty", true);
    model->answerBool("SetProperties", true);
    std::unique_ptr<CDBNode> node(CreateDBNode(model, false, true));
    // The twin wraps the same model but adds a reference of its own, because node already owns the
    // first one. Each wrapper releases one.
    std::unique_ptr<CDBNode> twin(CreateDBNode(model, true, true));
    std::unique_ptr<CDBNode> other(CreateDBNode(modelNode(false), false, true));
    EXPECT_TRUE(node->IsSame(node.get()));
    EXPECT_TRUE(node->IsSame(twin.get()));
    EXPECT_EQ(model->calls("IsSame"), 0);
    // Only a different model object makes the wrapper ask, which is the one call counted next.
    EXPECT_FALSE(node->IsSame(other.get()));
    EXPECT_EQ(model->calls("IsSame"), 1);

    // SetProperties leaves no local mark, so IsModified goes to the model and returns its false.
    EXPECT_TRUE(twin->SetProperties({"Title"}, {"x"}));
    EXPECT_FALSE(twin->IsModified()) << "a set of several asks the model";
    EXPECT_EQ(model->calls("IsModified"), 1);
    // After SetProperty the wrapper answers true by itself: the model still says false, and its
    // call count stays at 1.
    EXPECT_TRUE(node->SetProperty("Title", "New"));
    EXPECT_TRUE(node->IsModified());
    EXPECT_EQ(model->calls("IsModified"), 1);
}

TEST(RepositoryClient, StringResultsLiveInTheirBuffersAndFailuresCarryTheModelsText)
{
    ScriptedServer* model = modelNode(true);
    model->answerText("GetFileName", "/cache/doc.tif");
    model->answerText("BeginExport", "/export/doc.tif");
    // The handler returns only the error code; the text that goes with it comes from the server's
    // failure member, set next.
    model->on("GetCommentFile", [](auto&, VARIANT*) { return plat::DISP_E_EXCEPTION; });
    model->failure = "the item is checked out";
    std::unique_ptr<CDBNode> node(CreateDBNode(model, false, true));
    auto* item = dynamic_cast<CDBItem*>(node.get());
    ASSERT_NE(item, nullptr);
    // The pointer leads into a buffer of the item and is no copy. BeginExport writes to the same
    // buffer, so a caller that needs the first path for longer must copy it.
    const char* file = item->GetFileName(true);
    EXPECT_STREQ(file, "/cache/doc.tif");
    item->BeginExport();
    EXPECT_STREQ(file, "/export/doc.tif") << "one buffer serves both";
    try {
        // This call has to throw; if it returns, the next line records the failure, since an empty
        // try block would otherwise pass unnoticed.
        item->GetCommentFile(false);
        ADD_FAILURE() << "no error";
    } catch (const DispatchError& e) {
        EXPECT_EQ(e.code(), plat::DISP_E_EXCEPTION);
        EXPECT_STREQ(e.what(), "the item is checked out");
    }
}

TEST(RepositoryClient, ArraysComeBackAsTheModelFillsThem)
{
    ScriptedServer* model = modelNode(true);
    // Both arrays arrive by reference and already made by the client: the handler reads names from
    // the first and puts each value at the same index of the second.
    model->on("GetProperties", [](std::vector<VARIANT*>& args, VARIANT* r) {
        SAFEARRAY* names = *args[0]->pparray;
        SAFEARRAY* values = *args[1]->pparray;
        for (plat::LONG i = 0; i < 2; ++i) {
            plat::BSTR name = nullptr;
            // SafeArrayGetElement hands out a copy of the string, which the handler must free.
            // SafeArrayPutElement copies as well, so value keeps its own string.
            plat::SafeArrayGetElement(names, &i, &name);
            plat::Bstr value = plat::Bstr::fromUtf8(plat::bstrToUtf8(name) + "=v");
            plat::SafeArrayPutElement(values, &i, value.get());
            plat::SysFreeString(name);
        }
        return r->vt = plat::VT_BOOL, r->boolVal = plat::VARIANT_TRUE, plat::S_OK;
    });
    // A model that leaves an array of another type: nothing is read from it.
    model->on("GetAvailableProperties", [](std::vector<VARIANT*>& args, VARIANT* r) {
        // Three integers stand where strings are expected. Read as strings they would be taken for
        // pointers, so the client has to check the element type; the call still succeeds, with an
        // empty list.
        replaceArray(args[0], plat::SafeArrayCreateVector(plat::VT_I4, 0, 3));
        return r->vt = plat::VT_BOOL, r->boolVal = plat::VARIANT_TRUE, plat::S_OK;
    });
    std::unique_ptr<CDBNode> node(CreateDBNode(model, false, true));
    std::vector<std::string> values;
    ASSERT_TRUE(node->GetProperties({"Title", "Author"}, values));
    EXPECT_EQ(values, (std::vector<std::string>{"Title=v", "Author=v"}));
    std::vector<std::string> names;
    EXPECT_TRUE(node->GetAvailableProperties(names));
    EXPECT_TRUE(names.empty());
}

TEST(RepositoryClient, ListOfObjectsWrapsEachAsItemOrContainer)
{
    auto* list = new ScriptedServer;
    ScriptedServer* item = modelNode(true);
    ScriptedServer* folder = modelNode(false);
    // Captured by reference, so that the same handler gives two objects first and an empty array
    // later.
    int returned = 2;
    list->on("GetListOfObjects", [&](std::vector<VARIANT*>& args, VARIANT* r) {
        // The start 0 and the count -1 must reach the model unchanged.
        EXPECT_EQ(args[0]->lVal, 0);
        EXPECT_EQ(args[1]->lVal, -1);
        SAFEARRAY* objects = plat::SafeArrayCreateVector(plat::VT_DISPATCH, 0, static_cast<plat::ULONG>(returned));
        // Putting an object into a VT_DISPATCH array adds a reference, so item and folder each
        // stand at 2 while the array lives: the test's and the array's.
        plat::IDispatch* each[] = {item, folder};
        for (plat::LONG i = 0; i < returned; ++i)
            plat::SafeArrayPutElement(objects, &i, each[i]);
        replaceArray(args[2], objects);
        return r->vt = plat::VT_BOOL, r->boolVal = plat::VARIANT_TRUE, plat::S_OK;
    });
    std::unique_ptr<CDBObjectList> wrapper(CreateDBObjectList(list, false, false));
    ASSERT_NE(wrapper, nullptr);
    // The nodes come back as plain pointers that the caller owns and must delete. Each deletion
    // drops one model reference, taking item from 2 to 1.
    std::vector<CDBNode*> nodes;
    ASSERT_TRUE(wrapper->GetListOfObjects(0, -1, nodes));
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_NE(dynamic_cast<CDBItem*>(nodes[0]), nullptr);
    EXPECT_NE(dynamic_cast<CDBContainer*>(nodes[1]), nullptr);
    EXPECT_EQ(item->refs(), 2u) << "the wrapper holds the reference the array gave";
    for (CDBNode* n : nodes)
        delete n;
    EXPECT_EQ(item->refs(), 1u);

    // An empty array is a success with no nodes, not a failure.
    returned = 0;
    nodes.clear();
    EXPECT_TRUE(wrapper->GetListOfObjects(0, -1, nodes));
    EXPECT_TRUE(nodes.empty());
    wrapper.reset();
    EXPECT_EQ(list->refs(), 1u) << "a list wrapped without auto-release leaves the caller's reference";
    for (ScriptedServer* s : {list, item, folder})
        s->Release();
}

TEST(RepositoryClient, BitmapIsBuiltOnlyFromBytesTheModelSent)
{
    auto* icon = new ScriptedServer;
    // The handler copies whatever is in here at the time of the call, so each case must fill it
    // before asking for the bitmap.
    std::vector<std::uint8_t> bytes;
    icon->on("GetBitmap", [&](std::vector<VARIANT*>& args, VARIANT* r) {
        SAFEARRAY* array = plat::SafeArrayCreateVector(plat::VT_UI1, 0, static_cast<plat::ULONG>(bytes.size()));
        void* data = nullptr;
        plat::SafeArrayAccessData(array, &data);
        std::copy(bytes.begin(), bytes.end(), static_cast<std::uint8_t*>(data));
        plat::SafeArrayUnaccessData(array);
        replaceArray(args[1], array);
        return r->vt = plat::VT_BOOL, r->boolVal = plat::VARIANT_TRUE, plat::S_OK;
    });
    std::unique_ptr<CDBIcon> wrapper(CreateDBIcon(icon, false, true));
    ASSERT_NE(wrapper, nullptr);
    // type, width 16, height 2, 2 bytes a line, 1 plane, 1 bit, pointer; bits
    auto header = [](std::int32_t height, std::int32_t lineBytes) {
        // The four 32-bit words fill bytes 0 to 15, planes and bits per pixel start at 16 and 18,
        // and the 4-byte pointer at 20 stays zero. The bits follow from byte 24.
        std::vector<std::uint8_t> h(24, 0);
        const std::int32_t words[] = {0, 16, height, lineBytes};
        std::memcpy(h.data(), words, sizeof words);
        h[16] = 1;
        h[18] = 1;
        return h;
    };
    // The bits needed are height times bytes a line. For header(2, 2) that is 4, and only the
    // second case brings them; 1000 lines would need 2000 bytes where 2 are there.
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool made;
    } cases[] = {
        {"the header alone", header(2, 2), false},
        {"header and bits", [&] { auto b = header(2, 2); b.insert(b.end(), {0xFF, 0x00, 0x0F, 0xF0}); return b; }(), true},
        {"more lines than bytes", [&] { auto b = header(1000, 2); b.insert(b.end(), {0xFF, 0x00}); return b; }(), false},
        {"a negative line", [&] { auto b = header(2, -2); b.insert(b.end(), {0xFF, 0x00}); return b; }(), false},
    };
    for (Case& c : cases) {
        bytes = c.bytes;
        plat::gdi::Bitmap* bitmap = wrapper->GetBitmap(false);
        EXPECT_EQ(bitmap != nullptr, c.made) << c.what;
        // A wrong result is only recorded above and the loop goes on, so null must be kept from
        // the calls below. A bitmap that was made belongs to the caller and is deleted here.
        if (bitmap) {
            std::int32_t w = 0, h = 0;
            plat::gdi::bitmapSize(bitmap, w, h);
            EXPECT_EQ(w, 16);
            EXPECT_EQ(h, 2);
            plat::gdi::deleteObject(bitmap);
        }
    }
    icon->failure = "no icon";
    // Scripting the name again replaces the earlier handler. Unlike GetCommentFile, GetBitmap
    // turns the model's failure into null and lets no DispatchError out.
    icon->on("GetBitmap", [](auto&, VARIANT*) { return plat::DISP_E_EXCEPTION; });
    EXPECT_EQ(wrapper->GetBitmap(true), nullptr) << "a failing model gives no bitmap";
}

} // namespace
