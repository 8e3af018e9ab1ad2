// integration/groupware/tests/groupware_control_test.cpp — the groupware form
// control: its persisted properties, its button and click through the
// integration object, and its property pages.

#include "integration/groupware/kestox/kestoctrl.h"
#include "integration/groupware/kestox/kestoxint.h"
#include "integration/groupware/tests/gwfixture.h"

#include "platform/bstr.h"
#include "platform/com.h"
#include "platform/comserver.h"
#include "platform/dispatch.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "tests/support/testing.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

namespace gwcontrol {
namespace {

using namespace kestox;

TEST(GroupwareControl, PropertiesPersistByTheirNamesAndZeroExtentsTakeTheDefaults)
{
    KestoControl c;
    EXPECT_EQ(c.properties().width, 1800u);
    c.setWidth(0);
    c.setHeight(0);
    EXPECT_EQ(c.properties().width, 1800u);
    EXPECT_EQ(c.properties().height, 700u);
    EXPECT_TRUE(c.changed());
    c.setCaption("Save in\nLibrary");
    c.setItemApplied("Body");
    c.setType(kButtonSave);
    c.setEnabled(false);
    c.setWidth(2540);
    const std::string text = writeProperties(c.properties());
    EXPECT_EQ(text, "_cx=2540\n_cy=700\nCaption=Save in Library\nEnabled=0\nItemApplied=Body\nType=1\n");
    KestoControl loaded;
    ASSERT_TRUE(loaded.load(text));
    EXPECT_FALSE(loaded.changed());
    EXPECT_EQ(writeProperties(loaded.properties()), text);

    const struct {
        const char* text;
        bool read;
    } inputs[] = {
        {"Type=7\r\nUnknown=kept out\n\n", true},  // a type out of range is kept: a click does nothing
        {"_cx=0\n", true},
        {"Caption\n", false},
        {"_cx=12cm\n", false},
        {"_cy=-1\n", false},
        {"Enabled=yes\n", false},
        {"", true},
    };
    for (const auto& in : inputs) {
        ControlProperties p;
        p.caption = "before";
        EXPECT_EQ(readProperties(in.text, &p), in.read) << in.text;
        if (!in.read) {
            EXPECT_EQ(p.caption, "before") << "a refused text changes nothing";
        }
        EXPECT_GT(p.width, 0u);
    }
    ControlProperties seven;
    ASSERT_TRUE(readProperties("Type=7\n", &seven));
    EXPECT_EQ(seven.type, 7);
}

// A click creates the integration object and asks it by the button type:
// attach with no owner and an omitted id argument, save owned by the form's
// window; the item as the third argument.
TEST(GroupwareControl, AClickAsksTheIntegrationObjectByTheButtonsType)
{
    qantest::UiScript ui;
    const plat::ModuleHandle fake = plat::loadModule(QAN_GROUPWARE_FAKE_INTEGRATION);
    ASSERT_EQ(plat::moduleFunction<HRESULT (*)()>(fake, "DllRegisterServer")(), S_OK);
    auto takeCalls = plat::moduleFunction<const char* (*)()>(fake, "fakeintegration_takeCalls");
    takeCalls();
    plat::Window host;
    ASSERT_TRUE(host.create());
    KestoControl c;
    c.setCaption("A caption far wider than the little button it is on");
    c.setItemApplied("Body");
    ASSERT_TRUE(c.create(host, {0, 0, 40, 20}));
    ASSERT_NE(c.button(), nullptr);
    EXPECT_EQ(c.button()->text(), c.properties().caption);
    const plat::ControlRect r = *c.button()->placement();
    EXPECT_GT(r.right - r.left, 40) << "at least as wide as its caption";
    c.resize(10, 10);
    EXPECT_EQ(c.button()->placement()->right - c.button()->placement()->left, r.right - r.left) << "measured once";

    const struct {
        int32_t type;
        std::string calls;
    } clicks[] = {
        {kButtonAttach, "AttachDoc 0 missing bstr Body\n"},
        {kButtonSave, "SaveDoc " + std::to_string(host.handle().id) + " missing bstr Body\n"},
        {kButtonCheckin, ""},
        {9, ""},
    };
    for (const auto& k : clicks) {
        c.setType(k.type);
        c.click();
        EXPECT_EQ(std::string(takeCalls()), k.calls) << k.type;
    }
    c.setCaption("Later");
    EXPECT_NE(c.button()->text(), "Later") << "the button keeps what it was made with";
}

TEST(GroupwareControl, TheDisplayPageOverTwoControlsOpensEmptyAndWritesBoth)
{
    qantest::UiScript ui;
    KestoControl a, b;
    a.setCaption("A");
    b.setType(kButtonSave);
    ui.answerOnce(kDisplayPage, [](plat::DialogDriver& d) {
        EXPECT_EQ(d.text(kCaptionEdit), "");
        EXPECT_EQ(d.text(kWidthEdit), "");
        EXPECT_EQ(d.items(kTypeList).size(), 5u);
        d.selectText(kTypeList, d.items(kTypeList)[1]);
        d.type(kCaptionEdit, "  Save  ");
        d.type(kWidthEdit, "2.54");
        d.type(kHeightEdit, "x");
        d.press(kDisabledCheck);
        d.press(kPageApply);
        d.press(kPageClose);
    });
    DisplayPage page({&a, &b});
    page.doModal();
    for (KestoControl* c : {&a, &b}) {
        EXPECT_EQ(c->properties().type, kButtonSave);
        EXPECT_EQ(c->properties().caption, "Save");
        EXPECT_EQ(c->properties().width, 2540u);
        EXPECT_EQ(c->properties().height, 700u) << "no number: the default";
        EXPECT_FALSE(c->properties().enabled);
    }
    EXPECT_FALSE(page.isDirty()) << "applied";

    KestoControl one;
    one.setItemApplied("Notes");
    one.setWidth(1800);
    ui.answerOnce(kGeneralPage, [](plat::DialogDriver& d) {
        EXPECT_EQ(d.text(kItemEdit), "Notes");
        d.type(kItemEdit, " Body ");
        d.press(kPageApply);
        d.press(kPageClose);
    });
    GeneralPage general({&one});
    general.doModal();
    EXPECT_EQ(one.properties().itemApplied, "Body");
    ui.answerOnce(kDisplayPage, [](plat::DialogDriver& d) {
        EXPECT_EQ(d.text(kWidthEdit), "1.80");
        EXPECT_EQ(d.checked(kDisabledCheck), 0);
        d.press(kPageClose);
    });
    DisplayPage single({&one});
    single.doModal();
}

// The container's font object, as the form designer hands one over.
class TestFont : public IFont {
public:
    TestFont(std::string name, LONGLONG size, BOOL bold) : name_(std::move(name)), size_(size), bold_(bold) {}
    void* findInterface(REFIID iid) noexcept { return plat::interfaceOf(iid, {{&IID_IFont, static_cast<IFont*>(this)}}); }
    HRESULT get_Name(BSTR* name) override
    {
        *name = plat::bstrFromUtf8(name_);
        return S_OK;
    }
    HRESULT put_Name(BSTR name) override
    {
        name_ = plat::bstrToUtf8(name);
        return S_OK;
    }
    HRESULT get_Size(LONGLONG* size) override
    {
        *size = size_;
        return S_OK;
    }
    HRESULT put_Size(LONGLONG size) override
    {
        size_ = size;
        return S_OK;
    }
    HRESULT get_Bold(BOOL* bold) override
    {
        *bold = bold_;
        return S_OK;
    }
    HRESULT put_Bold(BOOL bold) override
    {
        bold_ = bold;
        return S_OK;
    }
    HRESULT Clone(IFont** copy) override
    {
        return plat::ComObject<TestFont>::create(nullptr, IID_IFont, reinterpret_cast<void**>(copy), name_, size_, bold_);
    }

private:
    std::string name_;
    LONGLONG size_;
    BOOL bold_;
};

template <class I>
struct Held {
    I* p = nullptr;
    ~Held()
    {
        if (p)
            p->Release();
    }
    void** out() { return reinterpret_cast<void**>(&p); }
    I* operator->() const { return p; }
};

std::string textOf(BSTR b)
{
    std::string t = plat::bstrToUtf8(b);
    plat::SysFreeString(b);
    return t;
}

std::string classValue(const std::string& key)
{
    return plat::regReadText(plat::HKEY_CLASSES_ROOT, key.c_str(), nullptr).value_or("(none)");
}

// The module registers the control, its pages and its type library; the
// control answers its dual interface (by dispatch too) and names its pages;
// Font put keeps a copy, put by reference the object, and the button made
// afterwards takes the font's description.
TEST(GroupwareControl, TheModulesClassesAreRegisteredAndTheControlKeepsItsFont)
{
    qantest::UiScript ui;
    const plat::ModuleHandle module = plat::loadModule(QAN_KESTOX_MODULE);
    ASSERT_TRUE(module);
    ASSERT_EQ(plat::moduleFunction<HRESULT (*)()>(module, "DllRegisterServer")(), S_OK);
    const std::string control = "CLSID\\{51414EC4-524B-11D3-A495-00104BF94A28}";
    const std::pair<std::string, std::string> keys[] = {
        {control, "ORV TLXQAN Kesto Control"},
        {control + "\\MiscStatus", "0"},
        {control + "\\MiscStatus\\1", "135569"},
        {control + "\\TypeLib", "{51414EC3-524B-11D3-A495-00104BF94A28}"},
        {control + "\\Version", "1.0"},
        {control + "\\Insertable", ""},
        {control + "\\Control", ""},
        {control + "\\InprocServer32", QAN_KESTOX_MODULE},
        {"ORV.TLXQAN.Kesto.Control.1\\Insertable", ""},
        {"ORV.TLXQAN.Kesto.Control\\CurVer", "ORV.TLXQAN.Kesto.Control.1"},
        {"ORV.TLXQAN.Kesto.PropertyPage.General\\CLSID", "{51414EC7-524B-11D3-A495-00104BF94A28}"},
        {"ORV.TLXQAN.Kesto.PropertyPage.Display.1\\CLSID", "{51414EC8-524B-11D3-A495-00104BF94A28}"},
        {"CLSID\\{51414EC8-524B-11D3-A495-00104BF94A28}", "ORV TLXQAN Kesto PropertyPage Display"},
    };
    for (const auto& [key, value] : keys)
        EXPECT_EQ(classValue(key), value) << key;
    EXPECT_EQ(classValue(control + "\\ToolboxBitmap32"), std::string(QAN_KESTOX_MODULE) + ", 101");

    plat::CLSID clsid{};
    ASSERT_EQ(plat::CLSIDFromProgID(u"ORV.TLXQAN.Kesto.Control", &clsid), S_OK);
    Held<IVyxDmKestoCtrl> c;
    ASSERT_EQ(plat::CoCreateInstance(clsid, nullptr, plat::CLSCTX_INPROC_SERVER, IID_IVyxDmKestoCtrl, c.out()), S_OK);
    ULONG width = 0;
    ASSERT_EQ(c->put_Width(0), S_OK);
    ASSERT_EQ(c->get_Width(&width), S_OK);
    EXPECT_EQ(width, 1800u);
    // By name, as a form's script sets them.
    DISPID id = 0;
    LPOLESTR name = const_cast<LPOLESTR>(u"ItemApplied");
    ASSERT_EQ(c->GetIDsOfNames(plat::IID{}, &name, 1, 0, &id), S_OK);
    EXPECT_EQ(id, 0);
    plat::Variant value = plat::Variant::ofText("Body");
    DISPID put = plat::DISPID_PROPERTYPUT;
    DISPPARAMS params{&value, &put, 1, 1};
    ASSERT_EQ(c->Invoke(id, plat::IID{}, 0, plat::DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr), S_OK);
    BSTR item = nullptr;
    ASSERT_EQ(c->get_ItemApplied(&item), S_OK);
    EXPECT_EQ(textOf(item), "Body");
    VARIANT_BOOL on = 0;
    ASSERT_EQ(c->put_Enabled(VARIANT_FALSE), S_OK);
    ASSERT_EQ(c->get_Enabled(&on), S_OK);
    EXPECT_EQ(on, VARIANT_FALSE);

    Held<ISpecifyPropertyPages> pages;
    ASSERT_EQ(c->QueryInterface(IID_ISpecifyPropertyPages, pages.out()), S_OK);
    CAUUID named{};
    ASSERT_EQ(pages->GetPages(&named), S_OK);
    ASSERT_EQ(named.cElems, 2u);
    EXPECT_EQ(named.pElems[0], CLSID_VyxKestoPPGen);
    EXPECT_EQ(named.pElems[1], CLSID_VyxKestoPPDisp);
    plat::CoTaskMemFree(named.pElems);

    Held<IFont> given, kept, copy;
    ASSERT_EQ(plat::ComObject<TestFont>::create(nullptr, IID_IFont, given.out(), "DejaVu Sans", 120000, 1), S_OK);
    ASSERT_EQ(c->put_Font(given.p), S_OK);
    ASSERT_EQ(c->get_Font(&copy.p), S_OK);
    ASSERT_NE(copy.p, nullptr);
    EXPECT_NE(copy.p, given.p) << "put keeps a copy";
    given->put_Name(plat::Bstr::fromUtf8("Changed later").get());
    BSTR face = nullptr;
    copy->get_Name(&face);
    EXPECT_EQ(textOf(face), "DejaVu Sans");
    ASSERT_EQ(c->putref_Font(given.p), S_OK);
    ASSERT_EQ(c->get_Font(&kept.p), S_OK);
    EXPECT_EQ(kept.p, given.p) << "put by reference keeps the object";

    // The page a control names serves it: the font's description persisted,
    // the control's properties from the page's fields on Apply.
    Held<IUnknown> object;
    ASSERT_EQ(c->QueryInterface(plat::IID_IUnknown, object.out()), S_OK);
    Held<IPropertyPage> general;
    ASSERT_EQ(plat::CoCreateInstance(CLSID_VyxKestoPPGen, nullptr, plat::CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                                     general.out()),
              S_OK);
    PROPPAGEINFO info{};
    ASSERT_EQ(general->GetPageInfo(&info), S_OK);
    EXPECT_EQ(plat::toUtf8(std::u16string_view(info.pszTitle)), kestoi::rscText(14460));
    for (plat::LPOLESTR t : {info.pszTitle, info.pszDocString, info.pszHelpFile})
        plat::CoTaskMemFree(t);
    IUnknown* objects[] = {object.p};
    ASSERT_EQ(general->SetObjects(1, objects), S_OK);
    plat::Window frame;
    ASSERT_TRUE(frame.create());
    const PageRect inside{0, 0, 360, 120};
    ASSERT_EQ(general->Activate(static_cast<LONG>(frame.handle().id), &inside, 1), S_OK);
    const plat::WindowHandle shown = ui.liveWindow(kGeneralPage);
    ASSERT_TRUE(shown);
    std::unique_ptr<plat::DialogDriver> d = ui.driver(shown);
    EXPECT_EQ(d->text(kItemEdit), "Body");
    EXPECT_EQ(general->IsPageDirty(), S_FALSE);
    d->type(kItemEdit, " Subject ");
    EXPECT_EQ(general->IsPageDirty(), S_OK);
    ASSERT_EQ(general->Apply(), S_OK);
    EXPECT_EQ(general->IsPageDirty(), S_FALSE) << "unchanged after Apply";
    ASSERT_EQ(c->get_ItemApplied(&item), S_OK);
    EXPECT_EQ(textOf(item), "Subject");
    EXPECT_EQ(general->Deactivate(), S_OK);
    EXPECT_FALSE(ui.liveWindow(kGeneralPage));
    Held<IUnknown> stranger;
    ASSERT_EQ(plat::ComObject<TestFont>::create(nullptr, plat::IID_IUnknown, stranger.out(), "x", 0, 0), S_OK);
    IUnknown* wrong[] = {stranger.p};
    EXPECT_EQ(general->SetObjects(1, wrong), E_NOINTERFACE) << "a page serves controls only";
    frame.destroy();

    ASSERT_EQ(plat::moduleFunction<HRESULT (*)()>(module, "DllUnregisterServer")(), S_OK);
    EXPECT_EQ(classValue(control + "\\MiscStatus\\1"), "(none)");
    EXPECT_EQ(classValue("ORV.TLXQAN.Kesto.Control.1\\Insertable"), "(none)");
}

// The font a control keeps is persisted with it and reaches the button made.
// The integration module registers its class with the type library that
// describes its dual interface, and takes both away again.
TEST(GroupwareControl, TheIntegrationModuleRegistersItsTypeLibrary)
{
    const plat::ModuleHandle module = plat::loadModule(QAN_KESTOI_MODULE);
    ASSERT_TRUE(module);
    const std::string cls = "CLSID\\{51414EC1-524B-11D3-A495-00104BF94A28}";
    const std::string library = "TypeLib\\{51414EC0-524B-11D3-A495-00104BF94A28}\\1.0";
    const std::string dual = "Interface\\{51414EC2-524B-11D3-A495-00104BF94A28}";
    ASSERT_EQ(plat::moduleFunction<HRESULT (*)()>(module, "DllRegisterServer")(), S_OK);
    const std::pair<std::string, std::string> keys[] = {
        {cls, "ORV TLXQAN Kesto Integration"},
        {cls + "\\TypeLib", "{51414EC0-524B-11D3-A495-00104BF94A28}"},
        {cls + "\\InprocServer32", QAN_KESTOI_MODULE},
        {library, "ORV TLXQAN Kesto Integration Type Library"},
        {library + "\\0\\win32", QAN_KESTOI_MODULE},
        {dual, "IVyxDmKestoInt"},
        {dual + "\\TypeLib", "{51414EC0-524B-11D3-A495-00104BF94A28}"},
    };
    for (const auto& [key, value] : keys)
        EXPECT_EQ(classValue(key), value) << key;
    ASSERT_EQ(plat::moduleFunction<HRESULT (*)()>(module, "DllUnregisterServer")(), S_OK);
    for (const std::string& key : {cls, library, dual})
        EXPECT_EQ(classValue(key), "(none)") << key;
}

TEST(GroupwareControl, TheFontIsPersistedAndTakenByTheButton)
{
    qantest::UiScript ui;
    KestoControl c;
    c.setFont(ControlFontSpec{"DejaVu Sans, Bold", -16, 700});
    const std::string text = writeProperties(c.properties());
    EXPECT_NE(text.find("\nFont=-16,700,DejaVu Sans, Bold\n"), std::string::npos) << text;
    KestoControl loaded;
    ASSERT_TRUE(loaded.load(text));
    ASSERT_TRUE(loaded.properties().font);
    EXPECT_EQ(*loaded.properties().font, *c.properties().font);
    for (const char* bad : {"Font=16\n", "Font=a,700,Sans\n", "Font=-16,0,Sans\n", "Font=-16,400,A face name far longer than thirty-one\n"}) {
        ControlProperties p;
        EXPECT_FALSE(readProperties(bad, &p)) << bad;
    }
    plat::Window host;
    ASSERT_TRUE(host.create());
    ASSERT_TRUE(loaded.create(host, {0, 0, 80, 24}));
    EXPECT_EQ(loaded.button()->font(), (plat::ControlFont{"DejaVu Sans, Bold", -16, 700}));
    host.destroy();
}

}  // namespace
}  // namespace gwcontrol
