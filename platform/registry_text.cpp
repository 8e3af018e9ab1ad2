// platform/registry_text.cpp — REG_SZ values as texts, over the registry calls.

#include "platform/registry.h"
#include "platform/winerror.h"

#include <vector>

namespace plat {

std::optional<std::string> regReadText(RegistryKey root, const char* subKey, const char* name)
{
    RegistryKey key;
    if (regOpenKey(root, subKey, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return std::nullopt;
    DWORD type = 0, size = 0;
    std::optional<std::string> text;
    if (regQueryValue(key, name, &type, nullptr, &size) == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ)) {
        std::vector<char> data(size + 1, '\0');
        if (regQueryValue(key, name, &type, data.data(), &size) == ERROR_SUCCESS) {
            std::string value(data.data(), size);
            while (!value.empty() && value.back() == '\0')
                value.pop_back();
            text = std::move(value);
        }
    }
    regCloseKey(key);
    return text;
}

std::optional<DWORD> regReadDword(RegistryKey root, const char* subKey, const char* name)
{
    RegistryKey key;
    if (regOpenKey(root, subKey, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return std::nullopt;
    DWORD type = 0, value = 0, size = sizeof value;
    std::optional<DWORD> number;
    if (regQueryValue(key, name, &type, &value, &size) == ERROR_SUCCESS && type == REG_DWORD && size == sizeof value)
        number = value;
    regCloseKey(key);
    return number;
}

} // namespace plat
