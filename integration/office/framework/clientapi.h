// integration/office/framework/clientapi.h — what a response object asks of
// the client: the integration API's calls and the two reads of the current
// library's configuration (the host's application-integration configuration
// and a menu configuration from the client's cache).
//
// One table of functions, bound to QanApInt and the client commands by
// default; the framework's tests put a recorder of their own in its place.
#pragma once

#include "integration/api/vyxapint.h"

struct AppIntegrationCfg;
struct MenuCfg;
struct ProfUpdateCfg;

namespace office {

// The library's names, as GetLibAndAppIntg copies them out.
struct LibraryNames {
    char library[65] = {};
    char cacheMachine[261] = {};
    char soapUrl[261] = {};
};

struct ClientApi {
    int32_t (*operationProcess)(VyxAppIntOperation* operation);
    void (*operationFree)(VyxAppIntOperation* operation);
    int32_t (*docListAddDoc)(VyxList* list, const VyxAppIntDoc* document);
    int32_t (*desktopIsRunning)();
    int32_t (*desktopWaitForLogin)(VyxHandle window, int32_t seconds, int32_t showMessage);
    int32_t (*desktopStart)(VyxHandle owner);
    int32_t (*appIntegrationGetCfg)(DmObj* cfg, const char* fileSpec, const char* library, int32_t appType);
    int32_t (*propertyExchangeGetList)(VyxList* names, const char* library, int32_t appType);
    int32_t (*propertyExchangeGetCfg)(DmObj* cfg, const char* library, const char* cfgName);
    void (*partialObjectListFree)(VyxList* list);
    void (*profileFree)(DmObj* profile);
    void (*buildValueFromProfile)(char* text, const DmObj* profile);
    int32_t (*assignValueToProfile)(int32_t* changed, DmObj* profile, const void* entry, int32_t appType,
                                    const char* value);
    int32_t (*objectAllocInitialize)(DmObj** object, int32_t libType, int32_t objType, void* initial);
    void (*objectAllocFree)(DmObj** object);
    // The current library of the desktop and, when cfg is given, its
    // application-integration configuration for the application type.
    int32_t (*libAndAppIntg)(LibraryNames* names, AppIntegrationCfg* cfg, int32_t appType);
    int32_t (*readMenuCfg)(MenuCfg* cfg, const LibraryNames* names, const char* menuName);
    // The element of a list (QanUtil's list reader).
    void* (*listItem)(const VyxList* list, uint32_t index, uint32_t elementSize);
    // 0 when the person logged in to the library may add a document there;
    // else the client has shown why not over the window.
    int32_t (*libraryTakesAdds)(const char* library, VyxHandle window);
};

// The table bound to the client.
const ClientApi& clientApi();

} // namespace office
