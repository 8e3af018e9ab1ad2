// The engine manager's tests: fake engines copied under the names a test
// needs into a fresh folder, each with its script; the engine list written
// for them; and the manager's errors as a caller reads them.
#pragma once

#include "platform/profile.h"
#include "tests/support/testing.h"
#include "viewer/engines/manager/lumoieng.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace mgrtest {

// Gives each test an empty folder, no engine list and a known message language, and releases the
// servers that are still running at its end. A test copies engines and writes the list before it
// starts a server, since both are read during start-up. The helpers go through the same exported
// functions as any caller and keep the started handles in one vector that start, stop and TearDown
// share.
inline constexpr const char* kIni = "VUZozaro.ini";

struct LastError {
    std::int32_t code = 0;
    std::uint16_t detail = 0;
    std::string text;
};

inline LastError lastError(QZIMG_HANDLE h)
{
    LastError e;
    // The code has to be read first, because the text is asked for by that code. Handle 0 reads
    // the default record.
    e.code = qzImgGetLastError(h, &e.detail);
    e.text = qzImgGetErrorString(h, e.code);
    return e;
}

// A file that does not exist reads as an empty string, so an engine that never wrote a log simply
// counts 0 lines.
inline std::string readFile(const std::filesystem::path& p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Matches only at the start of a line: "InitPage" does not count "DeInitPage", but "DeInit" counts
// every line that begins with it, page and file releases included.
inline int countLines(const std::string& text, const std::string& start)
{
    int n = 0;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);)
        n += line.rfind(start, 0) == 0 ? 1 : 0;
    return n;
}

class ManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::remove(plat::profilePath(kIni));
        folder_ = qantest::freshFolder();
        ASSERT_EQ(qzImgInitResource("ENU"), 1);
    }

    void TearDown() override
    {
        // Servers ended by stop() are no longer in the vector, so none is released twice.
        for (QZIMG_HANDLE h : servers_)
            qzImgDeInit(h);
        std::filesystem::remove(plat::profilePath(kIni));
    }

    // A fake engine under a name, answering from the script lines.
    std::string engine(const std::string& name, const std::string& script = "accept=.fka",
                       const char* variant = "fakeeng")
    {
        const std::filesystem::path path = folder_ / name;
        std::filesystem::copy_file(std::filesystem::path(QAN_FAKE_ENGINE_DIR) / (std::string(variant) + ".ENG"), path,
                                   std::filesystem::copy_options::overwrite_existing);
        // Must be written before the server starts, as the engine reads it only in its init call.
        // Several settings go into one string with line breaks between them.
        std::ofstream(path.string() + ".script") << script << "\n";
        return path.string();
    }

    std::string engineLog(const std::string& path) const { return readFile(path + ".log"); }

    // A document file of the fake engines with n pages.
    std::string document(const std::string& name, int pages)
    {
        const std::filesystem::path path = folder_ / name;
        std::ofstream(path) << pages << "\n";
        return path.string();
    }

    void writeList(const std::vector<std::string>& paths, int toLoad = -1)
    {
        std::vector<plat::ProfileWrite> w;
        w.push_back({"QZIMG", "EnginesTotal", std::to_string(paths.size())});
        // The default -1 means all paths; 0 is a real value that loads none.
        w.push_back({"QZIMG", "EnginesToLoad", std::to_string(toLoad < 0 ? paths.size() : toLoad)});
        // Engine numbers start at 1 while the vector starts at 0, so the first path goes to
        // section Engine_1.
        for (std::size_t i = 1; i <= paths.size(); ++i) {
            w.push_back({"QZIMG", "Engine_" + std::to_string(i), std::to_string(i)});
            w.push_back({"Engine_" + std::to_string(i), "FileName", paths[i - 1]});
        }
        ASSERT_EQ(plat::profileWriteStrings(w, kIni), 0u);
    }

    QZIMG_HANDLE start(bool quiet = true)
    {
        const QZIMG_HANDLE h = qzImgInit(0, quiet ? 1 : 0);
        // A failed start returns 0, which is left for the test to check and must not reach
        // TearDown.
        if (h)
            servers_.push_back(h);
        return h;
    }

    void stop(QZIMG_HANDLE h)
    {
        qzImgDeInit(h);
        // Forgets the handle, or TearDown would release it a second time.
        servers_.erase(std::remove(servers_.begin(), servers_.end(), h), servers_.end());
    }

    // A manager file opened and added to the document; the file handle.
    std::uint32_t addFile(QZIMG_HANDLE server, QZIMG_HANDLE doc, const std::string& path, std::intptr_t value = 0)
    {
        const auto file = static_cast<std::uint32_t>(qzImgDo(server, qzimg::QZIMG_DO_INIT_FILE, 0,
                                                             const_cast<char*>(path.c_str())));
        EXPECT_NE(file, 0u) << path << ": " << lastError(server).text;
        // The file handle travels in the pointer argument as a plain number. The value's upper 16
        // bits ask for a first page number; 0 leaves the numbering to the manager.
        EXPECT_NE(qzImgSet(doc, qzimg::QZDSP_SET_DOC_ADDFILE, value, reinterpret_cast<void*>(std::uintptr_t{file})), 0)
            << path << ": " << lastError(doc).text;
        return file;
    }

    // The engine list as Python's configparser reads it: "section.key=value" lines.
    std::string listAsPythonReadsIt() const
    {
        // Keeps the case of the keys, which configparser would otherwise turn to lower case, so
        // searches for "EnginesTotal" work. A second, independent parser also shows that the file
        // is well-formed.
        return qantest::commandOutput(
            "/usr/bin/python3 -c \"import configparser,sys; c=configparser.ConfigParser(); c.optionxform=str; "
            "c.read(sys.argv[1]); [print(s+'.'+k+'='+v) for s in c.sections() for k,v in c[s].items()]\" '" +
            plat::profilePath(kIni) + "'");
    }

    std::filesystem::path folder_;
    std::vector<QZIMG_HANDLE> servers_;
};

} // namespace mgrtest
