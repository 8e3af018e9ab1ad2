// integration/groupware/arvka/rules.cpp — the ten archive rules out of an
// application-integration configuration record.

#include "integration/groupware/arvka/rules.h"

#include "core/objects/records/clientcfgrecords.h"

#include <cstring>
#include <memory>

namespace arvka {
namespace {

template <std::size_t N>
std::string fieldOf(const char (&field)[N])
{
    std::size_t n = 0;
    while (n < N && field[n])
        ++n;
    return std::string(field, n);
}

}  // namespace

bool readArchiveRules(const void* record, std::size_t size, Rules* rules)
{
    if (record == nullptr || size < sizeof(AppIntegrationCfg))
        return false;
    auto cfg = std::make_unique<AppIntegrationCfg>();
    std::memcpy(static_cast<void*>(cfg.get()), record, sizeof *cfg);
    for (std::size_t i = 0; i < kRuleCount; ++i) {
        const AppIntSettingsD& d = cfg->area.settings.settingsD[i];
        ArchiveRule& r = (*rules)[i];
        r.matchName = fieldOf(d.achText1);
        r.matchValue = fieldOf(d.achText2);
        r.jobServer = fieldOf(d.achText3);
        r.jobDatabase = fieldOf(d.achText4);
        r.matchKind = d.dwFlags1;
        r.archiveOptions = d.dwFlags2;
        r.requestType = d.lValue1;
        r.rasterOption = d.lValue2;
        r.rasterFormat = d.lValue3;
        r.rasterFlags = d.lValue4;
        r.retrieveOptions = d.dwFlags3;
        r.targetFolder = fieldOf(d.achText5);
        r.targetField = fieldOf(d.achText6);
        r.deleteOptions = d.dwFlags4;
    }
    return true;
}

}  // namespace arvka
