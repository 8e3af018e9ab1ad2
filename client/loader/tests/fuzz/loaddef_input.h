// client/loader/tests/fuzz/loaddef_input.h — one input as a load definition
// file a person opens in the loader (the first byte picks the library's type
// and whether the file names the library the loader is logged in to; the
// rest is the file). The file is read; every text stays inside its field and,
// from a well-formed file, is well-formed; what was read, written as the
// loader saves a definition and read again, is the same definition. The
// document profile's section is left out: it needs a library's properties.
// Shared by loaddef_fuzzer and the seed replay of client_loader_tests
// (LoadDefinitionFile.EverySeedIsReadAsItsKeysSay).
#pragma once

#include "client/loader/loaddef.h"
#include "core/objects/dmobj.h"
#include "platform/utf8check.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace loaddeffuzz {

[[noreturn]] inline void wrong(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "load definition: %s: %s\n", what, detail.c_str());
    std::abort();
}

template <std::size_t N>
std::string fieldOf(const char (&field)[N])
{
    if (!std::memchr(field, '\0', N))
        wrong("a text without its end inside its field", std::string(field, N));
    return field;
}

// The definition's texts and numbers in one list, in-use actions in order
// (the writer numbers them again from 1), so two readings compare whole.
inline std::vector<std::string> texts(const loader::LoadDefinition& d, LONG libType)
{
    std::vector<std::string> out = {d.logFile, d.dateFormat, d.timeFormat, d.timeStampFormat, d.docTemplate,
                                    d.numberingCfg, d.numberingProperty, d.renditionCfg, d.printCfg};
    for (const LONG n : {d.numberThreads, d.generateLogFile, d.useCompression, d.deleteFiles, d.rename,
                         d.submitTrigger, d.cpdoc.processMode, d.cpdoc.notFoundMode, d.cpdoc.notInListMode,
                         d.cpdoc.resolveMode, d.unique.processMode, d.unique.newVersionProperties,
                         d.unique.newVersionSecurity, d.unique.newVersionFolders, d.unique.newVersionRequests})
        out.push_back(std::to_string(n));
    for (const auto& property : d.unique.property)
        if (!fieldOf(property).empty())
            out.push_back("property " + fieldOf(property));
    for (const CfgFolderAction& f : d.folders)
        if (loader::folderActionInUse(f))
            out.push_back("folder " + fieldOf(f.achText) + "|" + fieldOf(f.achFolderId) + "|" +
                          std::to_string(f.dwFlags));
    for (const CfgSecurityAction& s : d.security)
        if (loader::securityActionInUse(s) && !fieldOf(s.achName).empty()) {
            // The level's name of a Holdfast library is written as the list shows it.
            const std::string second = libType == vyxLibTypeHoldfastMgr ? fieldOf(s.achName2).substr(0, 29) : "";
            out.push_back("security " + fieldOf(s.achName) + "|" + second + "|" + std::to_string(s.dwFlags));
        }
    return out;
}

inline void readDefinition(const std::filesystem::path& folder, const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return;
    const std::string file(reinterpret_cast<const char*>(data) + 1, size - 1);
    loader::DefinitionContext context;
    context.libType = (data[0] & 1) ? vyxLibTypeHoldfastMgr : vyxLibTypeBrixomDS;
    // The folder actions are read only from a file of the library logged in to.
    context.libraryName = (data[0] & 2) ? "Main Library" : "";
    const auto first = folder / "first.def", again = folder / "again.def";
    std::ofstream(first, std::ios::binary | std::ios::trunc) << file;
    loader::LoadDefinition read;
    loader::DefinitionHeader header;
    if (loader::readDefinitionFile(first.string(), &read, context, &header) != S_OK)
        wrong("a file there refused", "");
    const std::vector<std::string> got = texts(read, context.libType);
    if (plat::firstMalformedUtf8(file) == std::string::npos)
        for (const std::string& text : got)
            if (plat::firstMalformedUtf8(text) != std::string::npos)
                wrong("a text cut inside a character", text);
    // Saved as the loader saves it: for the library it is logged in to.
    if (loader::writeDefinitionFile(again.string(), read, context) != S_OK)
        wrong("a definition read not written", "");
    loader::LoadDefinition back;
    if (loader::readDefinitionFile(again.string(), &back, context, &header) != S_OK)
        wrong("a definition written not read", "");
    const std::vector<std::string> gotBack = texts(back, context.libType);
    if (gotBack != got)
        for (std::size_t i = 0; i < std::max(got.size(), gotBack.size()); ++i)
            if (i >= got.size() || i >= gotBack.size() || got[i] != gotBack[i])
                wrong("read back otherwise", (i < got.size() ? got[i] : "-") + " became " +
                                                 (i < gotBack.size() ? gotBack[i] : "-"));
}

} // namespace loaddeffuzz
