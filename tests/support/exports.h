// tests/support/exports.h — the entry points a module offers by name.
//
// Programs bind the suite's entry points at run time by their plain names,
// so each must be exported with C linkage under exactly that name.
#pragma once

#include "platform/module.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace qantest {

struct EntryPoint {
    const char* name;
    const void* linked;   // the function as this program linked it
};

// An entry point named as it is written: QAN_ENTRY_POINT(vyxutil_utlStricmp).
#define QAN_ENTRY_POINT(function) \
    ::qantest::EntryPoint { #function, reinterpret_cast<const void*>(&function) }

// Loads the module by its Windows name and expects every entry point to be
// found under its plain name as the very function this program linked.
inline void expectFoundByPlainName(const char* module, std::initializer_list<EntryPoint> entryPoints)
{
    const plat::ModuleHandle handle = plat::loadModule(module);
    ASSERT_TRUE(handle) << module << ": " << plat::moduleErrorText();
    for (const EntryPoint& entry : entryPoints)
        EXPECT_EQ(plat::moduleSymbol(handle, entry.name), entry.linked) << module << " " << entry.name;
    plat::unloadModule(handle);
}

// The module file (found by its Windows name) that the loader would load.
inline std::filesystem::path moduleFile(const char* module)
{
    const plat::ModuleHandle handle = plat::loadModule(module);
    const std::string path = plat::moduleFileName(handle);
    plat::unloadModule(handle);
    return path;
}

} // namespace qantest
