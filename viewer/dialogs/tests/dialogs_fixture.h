// viewer/dialogs/tests/dialogs_fixture.h — what the dialog tests share: the
// viewer's strings, document files over real comment files, and the
// scripted outside servers of the fake automation module.
#pragma once

#include "viewer/dialogs/documentfile.h"
#include "viewer/document/dochost.h"

#include "platform/com.h"
#include "platform/dispatchdriver.h"
#include "platform/langlib.h"
#include "platform/module.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace dialogstest {

// A file of the document: its path, type and pages as the test gives them,
// its comment file a real compound file beside it.
struct TestFile final : viewer::DocumentFile {
    // Answers what the comment file asks about its document. The fields are plain so that a test
    // can change them later, such as setting readOnly once the comment file has been written.
    struct Owner final : viewer::CommentOwner {
        std::string path;
        bool readOnly = false;
        std::string FilePath() const override { return path; }
        bool ReadOnlyComment() const override { return readOnly; }
        bool HasEngineFile() const override { return false; }
        bool BuildEngineThumbnails(const std::string&) override { return false; }
    };

    TestFile(const std::filesystem::path& file, std::int32_t type, std::uint32_t pages) : type(type), pages(pages)
    {
        owner.path = file.string();
        // The comment file's name is the full document name plus the ending, so plan.tif gives
        // plan.tif.qzc. Neither file is created here.
        comment.SetFileName(file.string() + ".qzc");
    }
    std::string FilePath() override { return owner.path; }
    std::string Title() override { return std::filesystem::path(owner.path).filename().string(); }
    std::int32_t FileType() override { return type; }
    std::uint32_t PageCount() override { return pages; }
    viewer::CCommentFile& Comment() override { return comment; }

    std::int32_t type;
    std::uint32_t pages;
    Owner owner;
    // Gets the address of owner, which is therefore declared before it and destroyed after it. For
    // the same reason a TestFile must stay at one address.
    viewer::CCommentFile comment{&owner};
};

class DialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = qantest::freshFolder();
        resources = plat::loadModule("lumovire.dll");
        ASSERT_TRUE(resources);
        viewer::DocumentHost& host = viewer::documentHost();
        // The host is shared by the whole process, so it goes back to its defaults before this
        // test's values are set.
        host = viewer::DocumentHost{};
        host.resources = resources;
        host.profile = (folder / "lumoview.ini").string();
        // Messages are collected instead of shown. The callback holds this fixture's address and
        // must not outlive the test.
        host.message = [this](const std::string& text, plat::UINT) { messages.push_back(text); };
    }
    void TearDown() override
    {
        // Reset before the module is unloaded, because the host still holds the module's handle
        // and a callback into this fixture.
        viewer::documentHost() = viewer::DocumentHost{};
        if (resources)
            plat::unloadModule(resources);
    }

    // Only the pointers move when the vector grows, so references returned earlier stay valid. The
    // files list keeps the same objects in the order added, without owning them.
    TestFile& addFile(const char* name, std::int32_t type = 1, std::uint32_t pages = 1)
    {
        owned.push_back(std::make_unique<TestFile>(folder / name, type, pages));
        files.push_back(owned.back().get());
        return *owned.back();
    }

    std::filesystem::path folder;
    plat::ModuleHandle resources;
    std::vector<std::string> messages;
    std::vector<std::unique_ptr<TestFile>> owned;
    std::vector<viewer::DocumentFile*> files;
};

// Calls one of the fake servers' scripting members.
inline plat::Variant script(IDispatch* fake, const char* member, std::vector<plat::Variant> args = {})
{
    plat::DispatchDriver driver;
    // Attached without taking ownership: the caller's reference is still there when the driver
    // goes.
    driver.AttachDispatch(fake, false);
    return driver.Invoke(driver.IdOfName(member), std::move(args));
}
// Returns the calls made since the last reading and empties the log, which is why some tests call
// it and ignore the result. Each character is cut to one byte, so only plain ASCII text comes
// through unchanged.
inline std::string callLog(IDispatch* fake)
{
    plat::Variant log = script(fake, "CallLog");
    std::string out;
    for (char16_t c : plat::bstrView(log.bstrVal))
        out += static_cast<char>(c);
    return out;
}
// The key is a call's name, optionally with its arguments in brackets to limit the answer to that
// one call.
inline void answer(IDispatch* fake, const char* key, plat::Variant value)
{
    std::vector<plat::Variant> args;
    args.push_back(plat::Variant::ofText(key));
    args.push_back(std::move(value));
    script(fake, "ScriptAnswer", std::move(args));
}
// For the scripting members that take just a key, such as ScriptFail and ScriptForget.
inline void scriptKey(IDispatch* fake, const char* member, const char* key)
{
    std::vector<plat::Variant> args;
    args.push_back(plat::Variant::ofText(key));
    script(fake, member, std::move(args));
}

// Runs one of the fake module's registration entry points, as a setup program does.
inline HRESULT fakeRegistration(const char* entry)
{
    const plat::ModuleHandle module = plat::loadModule("QanTestAutomationFakes");
    if (!module)
        return plat::E_FAIL;
    auto function = plat::moduleFunction<plat::DllRegisterServerFunction>(module, entry);
    // A module without the entry point counts as a failure, like one that cannot be loaded. The
    // result is kept first, since the function is gone once the module is unloaded.
    const HRESULT hr = function ? function() : plat::E_FAIL;
    plat::unloadModule(module);
    return hr;
}

} // namespace dialogstest
