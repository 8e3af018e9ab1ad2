// platform/tests/fuzz/own_desktop.h — the desktop's folders (and any other
// variables named) pointed at a folder of the fuzzer's own while one input is
// read, and the process's own put back after. Standalone: the fuzzers link
// no test library.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fuzzdesktop {

class OwnDesktop {
public:
    // XDG_DATA_HOME and XDG_CONFIG_HOME below folder, their search lists at a
    // folder that holds nothing; then each of more set (nullopt: removed).
    explicit OwnDesktop(const std::filesystem::path& folder,
                        std::initializer_list<std::pair<const char*, std::optional<std::string>>> more = {})
    {
        set("XDG_DATA_HOME", (folder / "data").string());
        set("XDG_DATA_DIRS", (folder / "none").string());
        set("XDG_CONFIG_HOME", (folder / "config").string());
        set("XDG_CONFIG_DIRS", (folder / "none").string());
        for (const auto& [name, value] : more)
            set(name, value);
    }
    ~OwnDesktop()
    {
        for (auto it = kept_.rbegin(); it != kept_.rend(); ++it)
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
    }
    OwnDesktop(const OwnDesktop&) = delete;
    OwnDesktop& operator=(const OwnDesktop&) = delete;

private:
    void set(const char* name, const std::optional<std::string>& value)
    {
        const char* old = std::getenv(name);
        kept_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> kept_;
};

}  // namespace fuzzdesktop
