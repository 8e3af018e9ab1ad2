// server/repository/velcor/tests/module_test.cpp — the two classes created by
// their class ids from the module, as the document-library driver creates them.

#include "server/repository/velcor/tests/vctest.h"
#include "server/repository/velcor/velcor.h"

#include "platform/com.h"

using namespace vctest;

TEST(VelcorModule, BothClassesComeFromTheModuleByClassId)
{
    Fixture f;
    qantest::registerComServer("velcorstore");
    IDispatch* made = nullptr;
    ASSERT_EQ(plat::CoCreateInstance(velcor::CLSID_VelcorBridge, nullptr, plat::CLSCTX_INPROC_SERVER, velcor::IID_VelcorBridge,
                                     reinterpret_cast<void**>(&made)),
              S_OK);
    Ref bridge(made);
    Ref session = get(bridge, "getSession", vars(text(f.server), text(kUser), text(kPassword)));
    EXPECT_EQ(call(session, "getUserName").text(), kCanonical);

    made = nullptr;
    ASSERT_EQ(plat::CoCreateInstance(velcor::CLSID_VelcorDocLibrary, nullptr, plat::CLSCTX_INPROC_SERVER,
                                     plat::IID_IDispatch, reinterpret_cast<void**>(&made)),
              S_OK);
    Ref api(made);
    ASSERT_TRUE(call(api, "SetHttpLogin", vars(text(kUser), text(kPassword))).ok());
    Ref library = get(api, "GetLibrary", vars(text("http://" + f.server + "/veldoc/EngLib.znq")));
    EXPECT_EQ(call(get(library, "Cabinets"), "Count").number(), 1);
    EXPECT_EQ(call(api, "Shutdown").hr, DISP_E_UNKNOWNNAME);
}
