// imaging/datastreams/tests/dstesting.h — what the data-stream tests share:
// a memory source that tells when it is destroyed, a parser that owns its
// source and plays a script, and the manager's tables made fresh.
#pragma once

#include "imaging/api/bytesrc.h"
#include "imaging/datastreams/builtin.h"
#include "imaging/datastreams/dsmgr.h"
#include "imaging/model/tests/scriptpipe.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace vexa::test {

using Bytes = std::vector<std::uint8_t>;

// A copy of the bytes that sets *gone when it is destroyed.
class TrackedSrc : public BuffSrc {
public:
    TrackedSrc(const Bytes& bytes, bool* gone) : BuffSrc(copyOf(bytes), std::int32_t(bytes.size()), true), gone_(gone) {}
    ~TrackedSrc() override
    {
        if (gone_)
            *gone_ = true;
    }

private:
    static void* copyOf(const Bytes& b)
    {
        void* block = nullptr;
        vexamem_Allocate(std::uint32_t(b.size()), &block, __LINE__, "test");
        if (!b.empty())
            std::memcpy(block, b.data(), b.size());
        return block;
    }
    bool* gone_;
};

// A parser as a format's maker makes it: it owns the source and answers
// with one end metaobject.
class OwningPipe : public ScriptPipe {
public:
    explicit OwningPipe(ByteSrc* source) : ScriptPipe({}), source_(source) {}
    ~OwningPipe() override { delete source_; }
    MOPipe* clone() override { return new OwningPipe(source_ ? source_->clone() : nullptr); }
    ByteSrc* source() const { return source_; }

private:
    ByteSrc* source_;
};

// A file name in the program's own temporary folder (TMPDIR, which each
// test program gets to itself).
inline std::string scratchPath(const std::string& name)
{
    return (std::filesystem::temp_directory_path() / name).string();
}

// The code of the record that raised a failure somewhere in a chain, with
// its detail.
inline std::uint32_t detailOf(Error chain, std::uint16_t code)
{
    VexaErrorRecord rec{};
    return vexamem_FindError(chain, code, &rec) ? rec.detail : 0xFFFFFFFFu;
}

// The manager's tables rebuilt for a test and released after it, with the
// setting of further modules as given.
class FreshTables {
public:
    explicit FreshTables(const char* modules = nullptr, const char* fontMap = nullptr)
    {
        DSMgr::shutdown();
        if (modules)
            setenv(kFormatModulesSetting, modules, 1);
        else
            unsetenv(kFormatModulesSetting);
        status = DSMgr::initialize(fontMap);
    }
    ~FreshTables()
    {
        DSMgr::shutdown();
        unsetenv(kFormatModulesSetting);
    }
    Error status = 0;
};

} // namespace vexa::test
