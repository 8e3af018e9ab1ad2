// integration/cad/tests/cadhost.h — an outside program's folder with a CAD
// module of the suite in it, as the program loads it: the module copied
// from the bin folder, and beside it what the case asks for (the fake of the
// program's own library, the scripted integration API). Each case gets a
// fresh copy, so the module's process-wide state starts anew.
#pragma once

#include "integration/cad/tests/fakeapint.h"
#include "integration/cad/tests/fakeustation.h"

#include "platform/module.h"
#include "platform/window.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace cadtest {

namespace fs = std::filesystem;

inline fs::path fake(const char* file) { return fs::path(QAN_CAD_FAKES) / file; }
inline fs::path built(const char* file) { return fs::path(plat::moduleFolder()) / file; }

struct HostOptions {
    bool scriptedApi = true;      // the scripted integration API beside the module
    bool editorLibrary = true;    // the fake MDL library beside the module
};

class Host {
public:
    Host(const char* moduleFile, HostOptions options = {}) : folder_(qantest::freshFolder("host"))
    {
        fs::copy_file(built(moduleFile), folder_ / moduleFile);
        if (options.editorLibrary)
            fs::copy_file(fake("libUSTATION.so"), folder_ / "libUSTATION.so");
        if (options.scriptedApi)
            fs::copy_file(fake("libQanApInt.so"), folder_ / "libQanApInt.so");
        module_ = plat::loadModule((folder_ / moduleFile).c_str());
        EXPECT_TRUE(module_) << plat::moduleErrorText();
        if (options.scriptedApi) {
            api_ = plat::loadModule((folder_ / "libQanApInt.so").c_str());
            api = plat::moduleFunction<FakeApiState>(api_, "fakeapint_state")();
            replace = plat::moduleFunction<FakeApiReplace>(api_, "fakeapint_replaceDocuments");
        }
        if (options.editorLibrary) {
            mdl_ = plat::loadModule((folder_ / "libUSTATION.so").c_str());
            editor = plat::moduleFunction<FakeUstationState>(mdl_, "fakeustn_state")();
        }
    }
    ~Host()
    {
        for (plat::ModuleHandle m : {mdl_, api_, module_})
            if (m)
                plat::unloadModule(m);
    }
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    template <class Function>
    Function call(const char* name) const
    {
        auto f = plat::moduleFunction<Function>(module_, name);
        EXPECT_TRUE(f) << name;
        return f;
    }
    const fs::path& folder() const { return folder_; }
    void write(const char* file, const std::string& text) const
    {
        std::ofstream(folder_ / file, std::ios::binary) << text;
    }

    FakeApi* api = nullptr;
    FakeApiReplace replace = nullptr;
    FakeUstation* editor = nullptr;

private:
    fs::path folder_;
    plat::ModuleHandle module_, api_, mdl_;
};

// The outside program's main window, which the module looks up by class.
class MainWindow : public plat::Window {
public:
    explicit MainWindow(const char* className)
    {
        setClassName(className);
        setTitle(className);
        create();
        show();
    }
    ~MainWindow() override { destroy(); }
};

// The last request of the operation the scripted API was sent, or null.
inline const FakeApiRequest* lastRequest(const FakeApi* api, int32_t opCmd)
{
    for (auto it = api->requests.rbegin(); it != api->requests.rend(); ++it)
        if (it->op.opCmd == opCmd)
            return &*it;
    return nullptr;
}

// The same, failing the test when there is none.
inline const FakeApiRequest& lastSent(const FakeApi* api, int32_t opCmd)
{
    static const FakeApiRequest none{};
    const FakeApiRequest* found = lastRequest(api, opCmd);
    if (!found)
        ADD_FAILURE() << "no request " << opCmd;
    return found ? *found : none;
}

inline fs::path touch(const fs::path& path, const std::string& text = "x")
{
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

} // namespace cadtest

// Binds an export of the host's module by its declaration.
#define CAD_CALL(host, function) ((host).call<decltype(&function)>(#function))
