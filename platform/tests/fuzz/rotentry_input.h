// One input of the running-object table's reading of the entry files that
// other processes of the user leave in its runtime folder: the first byte
// says whether the entry's process still holds it (locked) or has gone
// (stale), the rest is the entry file, named as a registration of the name
// looked up names it. Beside it stands a live entry of another name (the
// table's own format, held) and a file beside the folder. Nobody serves the
// socket an entry names, so the look-up finds nothing; a stale entry goes,
// a held one stays, and the other entry and the file beside the folder stay
// whatever the input says. A breach aborts, so libFuzzer and the seed replay
// of platform_tests report it alike.
#pragma once

#include "platform/rot.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace rotentryfuzz {

inline void must(bool holds)
{
    if (!holds)
        std::abort();
}

// The leading part of an entry's file name, as the table makes it of the
// key of a registration (FNV-1a).
inline std::string tagOf(std::string_view key)
{
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : key) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

class HeldFile {
public:
    HeldFile(const std::filesystem::path& path, const std::string& bytes)
    {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    }
    void hold() { must(fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0); }
    ~HeldFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

private:
    int fd_ = -1;
};

// Looks the name up with the input as its entry, in the table's folder of
// the data home (QAN_HOME), which the caller owns.
inline void lookUp(const std::uint8_t* data, std::size_t size)
{
    namespace fs = std::filesystem;
    if (size == 0)
        return;
    const fs::path folder = plat::runningObjectFolder();
    IUnknown* none = nullptr;
    (void)plat::getRunningObject(u"other", &none);   // makes the folder
    must(!none && fs::is_directory(folder));

    const fs::path beside = folder.parent_path() / "beside.sock";
    std::ofstream(beside) << "kept";
    const fs::path otherPath = folder / (tagOf("name:other") + ".1.entry");
    const fs::path path = folder / (tagOf("name:fuzz") + ".1.entry");
    {
        HeldFile other(otherPath, "qan-rot 1\nname:other\n1.x.sock\n1\n");
        other.hold();
        HeldFile entry(path, std::string(reinterpret_cast<const char*>(data + 1), size - 1));
        const bool held = (data[0] & 1) != 0;
        if (held)
            entry.hold();
        IUnknown* found = nullptr;
        must(plat::getRunningObject(u"fuzz", &found) == plat::MK_E_UNAVAILABLE && found == nullptr);
        must(fs::exists(path) == held);
        must(fs::exists(otherPath) && fs::exists(beside));
    }
    std::error_code ec;
    fs::remove(path, ec);
    fs::remove(otherPath, ec);
}

} // namespace rotentryfuzz
