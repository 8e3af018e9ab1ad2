// services/framework/servicekeys.h — where a service's settings live in the
// registry: its key below HKEY_LOCAL_MACHINE, and the key of its earlier
// name that is read when the service's own key is missing. Shared by the
// framework, which reads a service's libraries, and the console, which
// edits them.
#pragma once

#include <strings.h>

namespace servc {

inline constexpr const char* kServiceRoot = "SOFTWARE\\ORV\\Tq5 Corvane\\";
inline constexpr const char* kLegacyRoot = "SOFTWARE\\Marlpond Software, Inc.\\";

struct LegacyName {
    const char* name;
    const char* legacy;
};
inline constexpr LegacyName kLegacyNames[] = {
    {"ORVDMAlarmManager", "Quorl_AlarmManager"},
    {"ORVDMCacheManager", "Quorl_CacheManager"},
    {"ORVDMLifeCycleManager", "Quorl_LifeCycleManager"},
    {"ORVDMNotificationManager", "Quorl_NotificationManager"},
    {"ORVDMPrintPlotManager", "Quorl_PrintPlotManager"},
    {"ORVDMProcessManager", "Quorl_ProcessManager"},
    {"ORVDMRenditionManager", "Quorl_RenditionManager"},
};

// The earlier name of a service (ignoring case); null when it has none.
inline const char* legacyNameOf(const char* service)
{
    for (const LegacyName& row : kLegacyNames)
        if (strcasecmp(row.name, service) == 0)
            return row.legacy;
    return nullptr;
}

} // namespace servc
