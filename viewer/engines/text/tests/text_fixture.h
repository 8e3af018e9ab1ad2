// The text engine loaded as the engine manager loads it, over the test
// stand-in of the outside viewer (or the real one), with its entry points
// called by name.
#pragma once

#include "platform/windowclass.h"
#include "tests/support/testing.h"
#include "viewer/engines/manager/imageeng.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <fstream>
#include <optional>
#include <string>

namespace texttest {

// The viewer library of the folder (the module folder when none) makes the
// viewer windows from now on: a library of the same name loaded before and
// kept in the process gives its class up.
inline void useViewerOf(const std::optional<std::string>& folder)
{
    const std::string path = folder ? *folder + "/libSCCVW.so" : std::string(QAN_MODULE_FOLDER) + "/libSCCVW.so";
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_TRUE(library) << path;
    plat::unregisterWindowClass("SCCVIEWER");
    auto reg = reinterpret_cast<int (*)()>(dlsym(library, "SccVwRegisterViewer"));
    ASSERT_TRUE(reg && reg() == 1) << path;
    dlclose(library);
}

class TextEngineTest : public ::testing::Test {
protected:
    // The folder the viewer library is taken from: the tests' stand-in unless
    // a test wants the real one beside the modules.
    virtual std::optional<std::string> viewerFolder() const { return std::string(QAN_FAKE_VIEWER_DIR); }

    void SetUp() override
    {
        vadi_.emplace("VADI", viewerFolder());
        library_ = dlopen(QAN_LUMOTEXT_ENGINE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_TRUE(library_) << dlerror();
        instance_ = fn<std::uint32_t (*)(std::uint32_t)>("ImageEngInit")(qzimg::kEngineVersion);
        ASSERT_NE(instance_, 0u) << std::hex << error();
        useViewerOf(viewerFolder());
        folder_ = qantest::freshFolder();
        viewerLog();
    }
    void TearDown() override
    {
        if (instance_)
            fn<std::int32_t (*)(std::uint32_t)>("ImageEngDeInit")(instance_);
        if (library_)
            dlclose(library_);
    }

    template <class F>
    F fn(const char* name) const
    {
        auto f = reinterpret_cast<F>(dlsym(library_, name));
        EXPECT_NE(f, nullptr) << name;
        return f;
    }
    std::uint32_t error() const { return fn<std::uint32_t (*)(std::uint16_t*)>("ImageEngGetError")(nullptr); }
    std::string errorString(std::uint32_t code, std::uint16_t size = 2048) const
    {
        std::string buffer(size, '\x7F');
        fn<std::int32_t (*)(std::uint32_t, char*, std::uint16_t)>("ImageEngGetErrorString")(code, buffer.data(), size);
        return buffer.c_str();
    }

    // A document file for the stand-in: its script lines.
    std::string script(const std::string& name, const std::string& lines)
    {
        const std::string path = (folder_ / name).string();
        std::ofstream(path) << lines;
        return path;
    }
    std::uint32_t openFile(const std::string& path, const char* words = nullptr)
    {
        return fn<std::uint32_t (*)(std::uint32_t, const char*, const char*)>("ImageEngInitFile")(instance_,
                                                                                                path.c_str(), words);
    }
    void closeFile(std::uint32_t file) { fn<std::int32_t (*)(std::uint32_t)>("ImageEngDeInitFile")(file); }
    std::uint32_t newDocument() { return fn<std::uint32_t (*)(std::uint32_t)>("ImageEngInitDocument")(instance_); }
    std::int32_t addFile(std::uint32_t doc, std::uint32_t file)
    {
        return fn<std::int32_t (*)(std::uint32_t, std::uint32_t)>("ImageEngAddFileToDocument")(doc, file);
    }
    std::uint32_t initPage(std::uint32_t doc, std::uint16_t n)
    {
        return fn<std::uint32_t (*)(std::uint32_t, std::uint16_t)>("ImageEngInitPage")(doc, n);
    }
    void deInitPage(std::uint32_t page) { fn<std::int32_t (*)(std::uint32_t)>("ImageEngDeInitPage")(page); }
    void deInitDocument(std::uint32_t doc) { fn<std::int32_t (*)(std::uint32_t)>("ImageEngDeInitDocument")(doc); }
    QzSizeRecord pageSize(std::uint32_t page) { return fn<QzSizeRecord (*)(std::uint32_t)>("ImageEngGetPageSize")(page); }

    // What the stand-in was asked since the last call.
    std::string viewerLog() const
    {
        void* fake = dlopen((std::string(QAN_FAKE_VIEWER_DIR) + "/libSCCVW.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (!fake)
            return {};
        auto take = reinterpret_cast<const char* (*)()>(dlsym(fake, "FakeViewerLog"));
        std::string text = take ? take() : "";
        dlclose(fake);
        return text;
    }

    std::optional<qantest::ScopedEnvironment> vadi_;
    void* library_ = nullptr;
    std::uint32_t instance_ = 0;
    std::filesystem::path folder_;
};

} // namespace texttest
