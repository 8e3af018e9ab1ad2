// csvlookup_fuzzer — libFuzzer's entry for the attribute modification's CSV
// lookup (tests/fuzz/csvlookup_input.h), the command library's sources
// compiled in: the value is built into a profile by the handler the command
// runs. Seeds: tests/data/csv-seeds/; an input found wrong belongs there,
// where server_commands_documents_tests replays it as a command
// (RealHoldfastDocData.EveryCsvSeedBuildsAValueOfItsFile).

#include "server/commands/documents/tests/fuzz/csvlookup_input.h"

#include "core/objects/dmobj.h"
#include "core/objects/records/repocfgrecords.h"
#include "core/objects/session/docprofile.h"
#include "server/commands/documents/docdata.h"
#include "tests/support/fuzz_folder.h"

#include <cstdlib>
#include <memory>

namespace {

// A profile of the two properties the lookup reads and writes.
DmObj* profileOf(const std::string& key)
{
    DmObj* profile = nullptr;
    if (FAILED(vyxdmobj_ObjectAllocInitialize(&profile, vyxLibTypeHoldfastMgr, vyxDmObjTypeDocProfile, nullptr)))
        std::abort();
    for (const auto& [name, size] : {std::pair{"Key", 256}, std::pair{"Target", 2056}}) {
        DmObj* definition = nullptr;
        vyxdmobj_ObjectAllocInitialize(&definition, vyxLibTypeHoldfastMgr, vyxDmObjTypeDocPropDef, nullptr);
        auto* d = reinterpret_cast<DocPropDef*>(definition);
        vyxutil_utlSafeStrcpy(d->hdr.achName, sizeof d->hdr.achName, name);
        d->lValueSize = size;
        if (FAILED(vyxdmobj_DocProfileAddAttrFromDefinition(profile, definition)))
            std::abort();
        vyxdmobj_ObjectAllocFree(&definition);
    }
    vyxdmobj_DocProfileSetAttrValue(key.c_str(), "Key", profile);
    return profile;
}

void lookupInProfile(const csvlookupfuzz::Lookup& l)
{
    DmObj* profile = profileOf(l.key);
    auto cfg = std::make_unique<PropModCfg>();
    vyxutil_utlSafeStrcpy(cfg->achText761, sizeof cfg->achText761, "Target");
    vyxutil_utlSafeStrcpy(cfg->achText1018, sizeof cfg->achText1018, csvlookupfuzz::kTemplate);
    cfg->aEntries[0] = csvlookupfuzz::segmentOf(l, "Key");
    vyxcdtws_attributemodifyBuildString(profile, cfg.get(), nullptr);
    char built[2100] = {};
    vyxdmobj_DocProfileGetAttrValue(built, sizeof built, "Target", profile);
    csvlookupfuzz::checkBuilt(l, built);
    vyxdmobj_ObjectAllocFree(&profile);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 14))
        return 0;
    static const qantest::FuzzFolder work("csvlookup_fuzzer");
    static const bool home = setenv("QAN_HOME", work.path.c_str(), 1) == 0;
    (void)home;
    const csvlookupfuzz::Lookup l = csvlookupfuzz::lookupOf(data, size);
    csvlookupfuzz::writeFile(work.path, l);
    lookupInProfile(l);
    return 0;
}
