// server/repository/holdfast/tests/fuzz/reposettings_input.h — one input as
// a repository's settings file (repository.conf), read as a request reads it
// at its start: either refused as damaged, or settings whose file was whole
// (its last line ended, no zero byte), naming PostgreSQL only with its
// connection and always a schema. Shared by reposettings_fuzzer and the seed
// replay of holdfast_tests.
#pragma once

#include "server/repository/holdfast/exception.h"
#include "server/repository/holdfast/holdfast.h"
#include "server/repository/holdfast/session.h"
#include "server/repository/holdfast/sqlbackend.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace reposettingsfuzz {

[[noreturn]] inline void wrong(const char* what)
{
    std::fprintf(stderr, "repository settings: %s\n", what);
    std::abort();
}

// Reads the bytes as the settings of the repository of that name, under
// the data home; true when they were taken.
inline bool readSettings(const std::string& name, const std::uint8_t* data, std::size_t size)
{
    const std::filesystem::path folder = hf::Connection::repositoryFolder(name);
    std::filesystem::create_directories(folder);
    {
        std::ofstream out(folder / "repository.conf", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    hf::sql::StoreLocation location;
    try {
        location = hf::detail::repositoryLocation(name);
    } catch (const hf::Exception&) {
        return false;
    }
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (text.empty() || text.back() != '\n' || text.find('\0') != std::string::npos)
        wrong("a file cut short or holding a zero byte was taken");
    if (location.engine == hf::sql::Engine::PostgreSQL && location.connection.empty())
        wrong("PostgreSQL without its connection");
    if (location.schema.empty())
        wrong("no schema");
    return true;
}

} // namespace reposettingsfuzz
