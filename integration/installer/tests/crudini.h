// integration/installer/tests/crudini.h — a settings file as another
// program reads it.
#pragma once

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace installertest {

// The settings file as another program reads it (crudini): "section/key"
// to value, an empty value as "".
inline std::map<std::string, std::string> crudini(const std::filesystem::path& ini)
{
    const std::string command = "crudini --get --format=lines '" + ini.string() + "' 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::map<std::string, std::string> out;
    char buffer[512];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe.get())) {
        std::string line(buffer);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        const std::size_t close = line.find(" ] ");
        if (line.rfind("[ ", 0) != 0 || close == std::string::npos)
            continue;
        const std::string section = line.substr(2, close - 2), rest = line.substr(close + 3);
        const std::size_t eq = rest.find(" = ");
        out[section + "/" + rest.substr(0, eq)] = eq == std::string::npos ? "" : rest.substr(eq + 3);
    }
    return out;
}

} // namespace installertest
