// The customer's program for the tests: started on an action file (its last
// argument), it keeps what it was given and writes the answers it is told.
//
//   acx_answer [--sleep <seconds>] [--update <item>:<label>=<value>]... <file>
//
// With ACX_ANSWER_RECORD set, its arguments go to "<record>.args", one a
// line, and a copy of the last argument's file to "<record>.copy", before
// anything else. --sleep waits first. Each --update adds the next section
// "ItemData_<m>_Update" to the action file: <item> is a number n (the id of
// the file's own ItemData_n) or an item id given as "#<id>".

#include "platform/profile.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string readKey(const std::string& file, const std::string& section, const std::string& key)
{
    char value[2048] = {};
    plat::profileGetString(section.c_str(), key.c_str(), "", value, sizeof value, file.c_str());
    return value;
}

void write(const std::string& file, const std::string& section, const std::string& key, const std::string& value)
{
    plat::profileWriteString(section.c_str(), key.c_str(), value.c_str(), file.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string file = argv[argc - 1];
    if (const char* record = std::getenv("ACX_ANSWER_RECORD")) {
        std::ofstream args(std::string(record) + ".args", std::ios::binary);
        for (int i = 1; i < argc; ++i)
            args << argv[i] << '\n';
        std::error_code ec;
        fs::copy_file(file, std::string(record) + ".copy", fs::copy_options::overwrite_existing, ec);
    }
    int section = 0;
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--sleep" && i + 2 < argc) {
            std::this_thread::sleep_for(std::chrono::seconds(std::atoi(argv[++i])));
        } else if (option == "--update" && i + 2 < argc) {
            const std::string answer = argv[++i];
            const auto colon = answer.find(':');
            const auto equals = answer.find('=', colon);
            if (colon == std::string::npos || equals == std::string::npos)
                return 3;
            const std::string item = answer.substr(0, colon);
            const std::string id = item[0] == '#' ? item.substr(1)
                                                  : readKey(file, "ItemData_" + item, "ItemData_" + item + "_Id");
            const std::string name = "ItemData_" + std::to_string(++section) + "_Update";
            write(file, name, name + "_Id", id);
            write(file, name, name + "_PropertyLabel_1", answer.substr(colon + 1, equals - colon - 1));
            write(file, name, name + "_PropertyValue_1", answer.substr(equals + 1));
        }
    }
    return 0;
}
