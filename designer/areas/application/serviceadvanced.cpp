// designer/areas/application/serviceadvanced.cpp — the lifecycle service's
// advanced settings: which document classes the service processes. Only
// the classes switched off are stored; a class without an entry is
// processed.

#include "designer/areas/application/editorbase.h"

#include "core/objects/session/session.h"

namespace cfgtw {
namespace {

constexpr LONG kLifecycleService = 9;

const cfgarea::ServiceAdvancedTexts kAdvancedTexts{31100, "Lifecycle Service", 31100, 31270, 31271, 31272, 31273,
                                                   31274};

} // namespace
} // namespace cfgtw

extern "C" QAN_EXPORT int VyxCfgServiceAdvanced(utlVyxList* processes, int objectType, void* library,
                                                plat::HWND parent)
{
    try {
        if (objectType == cfgtw::kLifecycleService)
            cfgarea::runServiceAdvanced(processes, static_cast<ClientLib*>(library), parent, vyxDmObjTypeClassCfg,
                                        cfgtw::kAdvancedTexts);
    } catch (...) {
    }
    return 0;
}
