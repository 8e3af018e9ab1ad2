// designer/areas/application/tests/editorfixture.h — what the editor tests
// share: a Holdfast library on disk of their own, the headless view, and
// stored records read back by kind and name.
#pragma once

#include "designer/areas/application/editorbase.h"
#include "designer/core/tests/holdfastlib.h"

#include "core/objects/dmobj.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "platform/module.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace cfgtwtest {

// A record of a kind, allocated as the library's readers allocate it.
struct Record {
    DmObj* object = nullptr;
    Record(LONG kind, const std::string& name)
    {
        vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, kind, nullptr);
        cfgtw::putField(object->hdr.achName, name);
    }
    ~Record() { vyxdmobj_ObjectAllocFree(&object); }
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;
    template <class T> T& as() { return *reinterpret_cast<T*>(object); }
};

class EditorFixture : public ::testing::Test {
protected:
    explicit EditorFixture(std::string prefix) : prefix_(std::move(prefix)) {}
    void SetUp() override
    {
        static int repositories = 0;
        static const plat::ModuleHandle pinned = plat::loadModule("QanCdTwS");
        ASSERT_TRUE(pinned);
        designertest::holdfastLibrary(libraries, prefix_ + std::to_string(++repositories));
        lib = libraries.at(0);
    }
    std::unique_ptr<Record> read(LONG kind, const char* name)
    {
        auto r = std::make_unique<Record>(kind, name);
        EXPECT_EQ(vyxcfgutil_cfgobjRetrieveCfg(r->object, lib, {}), S_OK) << name;
        return r;
    }

    qantest::UiScript ui;
    designertest::LibraryList libraries;
    ClientLib* lib = nullptr;

private:
    std::string prefix_;
};

} // namespace cfgtwtest
