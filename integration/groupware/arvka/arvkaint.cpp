// integration/groupware/arvka/arvkaint.cpp — the archive-store integration
// object: its identity, its methods and the module's entry points.

#include "integration/groupware/arvka/archive.h"

#include "integration/groupware/kestoint.h"

#include "platform/comserver.h"
#include "platform/dispatch.h"
#include "platform/errorinfo.h"

namespace arvka {
namespace {

using groupware::IVyxDmArvkInt;

const plat::DispatchTable& arvkIntTable();

class ArvkInt : public plat::DualDispatch<IVyxDmArvkInt, arvkIntTable>, public plat::ISupportErrorInfo {
public:
    void* findInterface(REFIID iid) noexcept
    {
        return plat::interfaceOf(iid, {{&groupware::IID_IVyxDmArvkInt, static_cast<IVyxDmArvkInt*>(this)},
                                       {&plat::IID_IDispatch, static_cast<IVyxDmArvkInt*>(this)},
                                       {&plat::IID_ISupportErrorInfo, static_cast<plat::ISupportErrorInfo*>(this)}});
    }
    HRESULT InterfaceSupportsErrorInfo(REFIID iid) override
    {
        return iid == groupware::IID_IVyxDmArvkInt ? S_OK : S_FALSE;
    }
    HRESULT ConfigCurDB(LONG w) override { return guarded([&] { return configureCurrentDatabase(window(w)); }); }
    HRESULT DelCurConfig(LONG w) override { return guarded([&] { return removeCurrentConfiguration(window(w)); }); }
    HRESULT ConfigAllDB(LONG w) override { return guarded([&] { return configureAllDatabases(window(w)); }); }
    HRESULT ArchiveDoc(LONG w, VARIANT ids) override { return run(w, ids, Operation::kArchive); }
    HRESULT RetrieveDocById(LONG w, VARIANT ids) override { return run(w, ids, Operation::kRetrieve); }
    HRESULT DeleteDocById(LONG w, VARIANT ids) override { return run(w, ids, Operation::kDelete); }
    HRESULT UpdateDocById(LONG w, VARIANT ids) override { return run(w, ids, Operation::kUpdate); }

private:
    static HWND window(LONG w) { return HWND{static_cast<std::uint32_t>(w)}; }
    template <class F>
    static HRESULT guarded(F step)
    {
        try {
            return step();
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }
    static HRESULT run(LONG w, const VARIANT& ids, Operation operation)
    {
        return guarded([&] { return documentCall(window(w), ids, operation); });
    }
};

const plat::DispatchTable& arvkIntTable()
{
    using T = plat::DispatchTableOf<IVyxDmArvkInt>;
    static const plat::DispatchTable table(groupware::IID_IVyxDmArvkInt,
                                           {
                                               T::method<&IVyxDmArvkInt::ConfigCurDB>("ConfigCurDB", 1),
                                               T::method<&IVyxDmArvkInt::DelCurConfig>("DelCurConfig", 2),
                                               T::method<&IVyxDmArvkInt::ConfigAllDB>("ConfigAllDB", 3),
                                               T::method<&IVyxDmArvkInt::ArchiveDoc>("ArchiveDoc", 4),
                                               T::method<&IVyxDmArvkInt::RetrieveDocById>("RetrieveDocById", 5),
                                               T::method<&IVyxDmArvkInt::DeleteDocById>("DeleteDocById", 6),
                                               T::method<&IVyxDmArvkInt::UpdateDocById>("UpdateDocById", 7),
                                           });
    return table;
}

const plat::ComClassRegistration kRegistration = {groupware::CLSID_VyxDmArvkInt,
                                                  "ORV TLXQAN HollexStore",
                                                  "ORV.TLXQAN.HollexStore.1",
                                                  "ORV.TLXQAN.HollexStore",
                                                  "Apartment",
                                                  "{51414EE6-524B-11D3-A495-00104BF94A28}",
                                                  true,
                                                  false};
const plat::ComClassEntry kClasses[] = {{kRegistration, plat::createComObject<ArvkInt>}};

}  // namespace
}  // namespace arvka

using arvka::kClasses;
QAN_COM_SERVER_ENTRY_POINTS(kClasses)
QAN_COM_SERVER_REGISTRATION(kClasses)
