// server/repository/holdfast/objhf/tests/connectionpair.h — the user's and
// the administrator's connection records of the layer, cleared and linked
// to each other as the driver links them; for the tests and the benchmarks.
#pragma once

#include "server/repository/holdfast/objhf/objhfinternal.h"

#include <cstring>

namespace objhftest {

inline void linkConnectionRecords(HfConnection* user, HfConnection* admin)
{
    for (HfConnection* c : {user, admin}) {
        std::memset(static_cast<void*>(c), 0, sizeof *c);
        vyxdmobj_ObjectInitialize(asDmObj(&c->session), vyxLibTypeHoldfastMgr, vyxDmObjTypeSession, nullptr);
        c->userConnection = user;
        c->adminConnection = admin;
    }
    admin->lAdminRecord = 1;
}

// Logs both records out and frees their sessions (either may be null).
inline void releaseConnectionRecords(HfConnection* user, HfConnection* admin)
{
    for (HfConnection* c : {user, admin}) {
        if (!c)
            continue;
        vyxobjhf_ConnectionLogout(c);
        vyxdmobj_ObjectFree(asDmObj(&c->session));
    }
}

}  // namespace objhftest
