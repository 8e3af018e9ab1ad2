// server/drivers/plgns/tests/plgns_test.cpp — the plug-in base object through
// the COM stand-in: its registration keys, its names in the running-object
// table, and its calls by name.

#include "interfaces/vyxplugin.h"

#include "platform/com.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "platform/rot.h"
#include "platform/variant.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Hands the caller one reference, which the caller must release. A failed creation is recorded
// without stopping the test and leaves the pointer null, so callers assert on it before use.
IVyxDmsPlugin* newPlugin()
{
    qantest::registerComServer("QanPlgnS");
    IVyxDmsPlugin* plugin = nullptr;
    EXPECT_EQ(plat::CoCreateInstance(CLSID_VyxDmsPlugin, nullptr, plat::CLSCTX_INPROC_SERVER, IID_IVyxDmsPlugin,
                                     reinterpret_cast<void**>(&plugin)),
              S_OK);
    return plugin;
}

// The getter returns its own copy of the name, freed here. A plug-in that has never registered
// gives a null name, which becomes "(null)" so that it can be compared as text.
std::string nameOf(IVyxDmsPlugin* plugin)
{
    BSTR name = nullptr;
    EXPECT_EQ(plugin->get__ROTName(&name), S_OK);
    std::string text = name ? plat::bstrToUtf8(name) : std::string("(null)");
    plat::SysFreeString(name);
    return text;
}

// Only S_OK counts as running. The reference that the lookup hands out is dropped at once, so the
// probe itself does not keep the object alive.
bool running(const std::string& name)
{
    BSTR text = plat::bstrFromUtf8(name);
    IUnknown* object = nullptr;
    const HRESULT hr = plat::getRunningObject(text, &object);
    plat::SysFreeString(text);
    if (object)
        object->Release();
    return hr == S_OK;
}

// Any failure to open counts as absent, not only a missing key.
bool keyExists(const char* key)
{
    plat::RegistryKey opened{};
    if (plat::regOpenKey(plat::HKEY_CLASSES_ROOT, key, plat::KEY_READ, &opened) != 0)
        return false;
    plat::regCloseKey(opened);
    return true;
}

}  // namespace

TEST(PluginBase, RegistrationWritesAndRemovesTheClassKeys)
{
    qantest::registerComServer("QanPlgnS");
    for (const char* key : {"ORV.TLXQAN.Plugin\\CurVer", "ORV.TLXQAN.Plugin.1\\CLSID",
                            "CLSID\\{51414E81-524B-11D3-A495-00104BF94A28}\\InprocServer32",
                            "CLSID\\{51414E81-524B-11D3-A495-00104BF94A28}\\Programmable",
                            "TypeLib\\{51414E80-524B-11D3-A495-00104BF94A28}\\1.0"})
        EXPECT_TRUE(keyExists(key)) << key;
    const plat::ModuleHandle module = plat::loadModule("QanPlgnS");
    auto unregisterServer = plat::moduleFunction<HRESULT (*)()>(module, "DllUnregisterServer");
    auto registerServer = plat::moduleFunction<HRESULT (*)()>(module, "DllRegisterServer");
    ASSERT_TRUE(unregisterServer && registerServer);
    ASSERT_EQ(unregisterServer(), S_OK);
    EXPECT_FALSE(keyExists("ORV.TLXQAN.Plugin\\CurVer"));
    EXPECT_FALSE(keyExists("CLSID\\{51414E81-524B-11D3-A495-00104BF94A28}\\InprocServer32"));
    // The type library key is already gone here; DllUnregisterServer accepts "file not found" from
    // that delete, so a repeat still succeeds.
    EXPECT_EQ(unregisterServer(), S_OK) << "twice";
    // Puts back the keys that the test has just removed.
    ASSERT_EQ(registerServer(), S_OK);
    plat::unloadModule(module);
}

TEST(PluginBase, EachRegistrationIsANewNameAndOnlyTheNewestStands)
{
    IVyxDmsPlugin* plugin = newPlugin();
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(nameOf(plugin), "(null)") << "no name before the first registration";
    // The cookie is still 0, so the call returns before it reaches the running-object table.
    EXPECT_EQ(plugin->_ROTUnregister(), S_OK) << "nothing to revoke";

    ASSERT_EQ(plugin->_ROTRegister(), S_OK);
    const std::string first = nameOf(plugin);
    // The slash shows that a folder precedes the prefix, and the brace opens the GUID that makes
    // each name differ.
    EXPECT_NE(first.find("/VYXDMSPLUGIN_{"), std::string::npos) << first;
    EXPECT_TRUE(running(first));
    // The stored name is replaced before the old registration is revoked; that works because
    // revoking goes by cookie, not by name.
    ASSERT_EQ(plugin->_ROTRegister(), S_OK);
    const std::string second = nameOf(plugin);
    EXPECT_NE(first, second);
    EXPECT_FALSE(running(first)) << "the earlier registration is revoked";
    EXPECT_TRUE(running(second));

    EXPECT_EQ(plugin->_ROTUnregister(), S_OK);
    EXPECT_FALSE(running(second));
    // The first call zeroed the cookie before revoking, so this one has nothing left to revoke.
    EXPECT_EQ(plugin->_ROTUnregister(), S_OK) << "a revoked cookie is not kept";
    plugin->Release();
}

TEST(PluginBase, FlagVersionAndGreetingAlsoByName)
{
    IVyxDmsPlugin* plugin = newPlugin();
    ASSERT_NE(plugin, nullptr);
    // Starts as -1, which is VARIANT_TRUE, so reading VARIANT_FALSE proves that the getter wrote
    // the value.
    VARIANT_BOOL connected = -1;
    EXPECT_EQ(plugin->get_Connected(&connected), S_OK);
    EXPECT_EQ(connected, VARIANT_FALSE);
    // 1 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so reading 1 back shows that the
    // setter does not normalise.
    EXPECT_EQ(plugin->put_Connected(1), S_OK);
    EXPECT_EQ(plugin->get_Connected(&connected), S_OK);
    EXPECT_EQ(connected, 1) << "stored as given";

    ULONG v[4] = {};
    EXPECT_EQ(plugin->_GetVersion(&v[0], &v[1], &v[2], &v[3]), S_OK);
    // Requires just one non-zero part, so the test does not depend on a particular version number.
    EXPECT_GT(v[0] + v[1] + v[2] + v[3], 0u);
    EXPECT_EQ(plugin->_GetVersion(nullptr, &v[1], &v[2], &v[3]), E_POINTER);

    // Through the dispatch interface, as a script or another process calls it.
    OLECHAR name[] = u"HelloWorld";
    LPOLESTR names[] = {name};
    DISPID id = 0;
    ASSERT_EQ(plugin->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), S_OK);
    DISPPARAMS none{};
    plat::Variant result;
    // No arguments are passed: the dispatch table marks the method's BSTR out parameter as its
    // result, so the text arrives in the variant.
    ASSERT_EQ(plugin->Invoke(id, GUID_NULL, 0, plat::DISPATCH_METHOD, &none, &result, nullptr, nullptr), S_OK);
    ASSERT_EQ(result.vt, plat::VT_BSTR);
    EXPECT_EQ(plat::bstrToUtf8(result.bstrVal), "Hello World!");
    plugin->Release();
}
