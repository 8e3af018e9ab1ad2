// integration/groupware/kestox/kestoxcom.cpp — the form control and its two
// property pages as COM classes, their registration and the module's entry
// points.

#include "integration/groupware/kestox/kestoctrl.h"
#include "integration/groupware/kestox/kestoxint.h"

#include "core/util/langdll.h"
#include "platform/comserver.h"
#include "platform/connpoint.h"
#include "platform/dispatch.h"
#include "platform/errorinfo.h"
#include "platform/langlib.h"
#include "platform/registry.h"
#include "platform/typelib.h"

#include <cmath>
#include <cstring>
#include <memory>

// Wraps the form control and its two property pages as COM objects and writes the registry entries
// that let containers find them. A container sets properties on the control object, directly or
// through its dispatch table, and they land in the KestoControl inside it. A property frame asks
// that object for its page classes, creates the pages and hands them the control objects; each
// page reaches the KestoControl through a private interface and writes to it on Apply. Pages hold
// references to the objects while they use the raw control pointers.
QAN_INTERFACE_ID(kestox::IFont, kestox::IID_IFont)

namespace kestox {
namespace {

// How the classes of this module reach the control behind an object a
// page is given.
inline constexpr plat::IID IID_KestoControlAccess = plat::guidLiteral("{3F0C6E21-8B4D-4E2A-9C51-1D7A2B4C5E60}");
// Hands out a plain C++ pointer, so it works only inside one process. The pointer is borrowed: it
// is good for as long as the caller holds a reference to the object that gave it.
struct IKestoControlAccess : IUnknown {
    virtual KestoControl* control() = 0;
};

constexpr double kPointsPerInch = 72, kPixelsPerInch = 96;
// OLE currency is an integer scaled by 10,000, so a font of 8.25 points arrives as 82500.
constexpr LONGLONG kCurrencyUnit = 10000;

// The description a button takes from a font object (its handle's font on a
// screen of 96 pixels an inch); none when the object gives none.
std::optional<ControlFontSpec> specOf(IFont* font)
{
    // No font object gives no description, and the button then keeps its default font.
    if (font == nullptr)
        return std::nullopt;
    BSTR name = nullptr;
    LONGLONG size = 0;
    BOOL bold = 0;
    // The calls run in order and stop at the first failure, so the name may already be allocated
    // when the size or weight fails. Freeing a null string is allowed, which covers a failure of
    // the first call.
    if (FAILED(font->get_Name(&name)) || FAILED(font->get_Size(&size)) || FAILED(font->get_Bold(&bold))) {
        plat::SysFreeString(name);
        return std::nullopt;
    }
    ControlFontSpec spec;
    // The face is cut to 31 bytes of UTF-8.
    spec.face = plat::bstrToUtf8(name).substr(0, 31);
    plat::SysFreeString(name);
    const double points = static_cast<double>(size) / kCurrencyUnit;
    // A size of 120000 is 12 points, and 12 * 96 / 72 = 16 pixels, stored as -16. In Windows fonts
    // a negative height means character height, not cell height. Sizes above 750 points are held
    // at 750, which gives -1000.
    spec.height = -static_cast<int>(std::lround(std::min(points, 750.0) * kPixelsPerInch / kPointsPerInch));
    spec.weight = bold ? 700 : 400;
    return spec;
}

BSTR copyOf(const std::string& text) { return plat::bstrFromUtf8(text); }

// ---- The control ----------------------------------------------------------------------------

const plat::DispatchTable& controlTable();

// Holds the KestoControl by value, so the control lives exactly as long as this COM object. Most
// property methods only convert between COM types and the control's own; the font is the
// exception, kept here as an object and in the control as a description.
class CVyxDmKestoCtrl : public plat::DualDispatch<IVyxDmKestoCtrl, controlTable>,
                        public plat::ISupportErrorInfo,
                        public plat::IConnectionPointContainer,
                        public ISpecifyPropertyPages,
                        public IKestoControlAccess {
public:
    ~CVyxDmKestoCtrl()
    {
        if (font_)
            font_->Release();
    }
    // The result is an untyped pointer, so each cast must pick the right base first: the bases
    // have separate method tables. IDispatch is answered with the dual interface, which derives
    // from it.
    void* findInterface(REFIID iid) noexcept
    {
        return plat::interfaceOf(
            iid, {{&IID_IVyxDmKestoCtrl, static_cast<IVyxDmKestoCtrl*>(this)},
                  {&plat::IID_IDispatch, static_cast<IVyxDmKestoCtrl*>(this)},
                  {&plat::IID_ISupportErrorInfo, static_cast<plat::ISupportErrorInfo*>(this)},
                  {&plat::IID_IConnectionPointContainer, static_cast<plat::IConnectionPointContainer*>(this)},
                  {&IID_ISpecifyPropertyPages, static_cast<ISpecifyPropertyPages*>(this)},
                  {&IID_KestoControlAccess, static_cast<IKestoControlAccess*>(this)}});
    }

    // S_OK tells a caller that rich error information may be asked for after a failed call; this
    // holds for the dual interface alone.
    HRESULT InterfaceSupportsErrorInfo(REFIID iid) override { return iid == IID_IVyxDmKestoCtrl ? S_OK : S_FALSE; }

    // The control fires no events: its event interface has no members.
    HRESULT EnumConnectionPoints(plat::IEnumConnectionPoints** points) override
    {
        // Cleared although the call fails, so the caller is not left with an unset pointer.
        if (points)
            *points = nullptr;
        return E_NOTIMPL;
    }
    HRESULT FindConnectionPoint(REFIID, plat::IConnectionPoint** point) override
    {
        if (point == nullptr)
            return E_POINTER;
        *point = nullptr;
        return plat::CONNECT_E_NOCONNECTION;
    }

    HRESULT GetPages(CAUUID* pages) override
    {
        if (pages == nullptr)
            return E_POINTER;
        // The count stays 0 until both ids are written, so a failed allocation leaves an empty
        // list.
        pages->cElems = 0;
        // Task memory, because by COM's rules the caller frees the array with CoTaskMemFree.
        pages->pElems = static_cast<plat::GUID*>(plat::CoTaskMemAlloc(2 * sizeof(plat::GUID)));
        if (pages->pElems == nullptr)
            return E_OUTOFMEMORY;
        pages->pElems[0] = CLSID_VyxKestoPPGen;
        pages->pElems[1] = CLSID_VyxKestoPPDisp;
        pages->cElems = 2;
        return S_OK;
    }

    // Points into this object, so a page must keep its reference while it uses the control.
    KestoControl* control() override { return &control_; }

    // Put keeps a copy of the container's font, put by reference the object
    // itself; the button takes its description when it is made.
    HRESULT putref_Font(IFont* font) override
    {
        // The object is shared with the container, but its description is read only at this
        // moment; later changes inside the font object do not reach the control until a font is
        // put again.
        keepFont(font);
        return S_OK;
    }
    HRESULT put_Font(IFont* font) override
    {
        IFont* copy = nullptr;
        if (font) {
            // A failed copy returns before anything changes, so the former font stays in use.
            if (const HRESULT hr = font->Clone(&copy); FAILED(hr))
                return hr;
        }
        keepFont(copy);
        // keepFont has taken its own reference, so the one that came with the copy is given back
        // here. Without this the copy would never be freed.
        if (copy)
            copy->Release();
        return S_OK;
    }
    HRESULT get_Font(IFont** font) override
    {
        if (font == nullptr)
            return E_POINTER;
        *font = font_;
        // The caller receives its own reference and must release it. With no font set the result
        // is null and still S_OK.
        if (font_)
            font_->AddRef();
        return S_OK;
    }
    HRESULT put_Enabled(VARIANT_BOOL on) override
    {
        // Any value other than VARIANT_FALSE counts as true, so a caller that passes 1 instead of
        // VARIANT_TRUE also enables the control.
        control_.setEnabled(on != VARIANT_FALSE);
        return S_OK;
    }
    HRESULT get_Enabled(VARIANT_BOOL* on) override
    {
        if (on == nullptr)
            return E_POINTER;
        *on = control_.properties().enabled ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT put_Caption(BSTR caption) override
    {
        control_.setCaption(plat::bstrToUtf8(caption));
        return S_OK;
    }
    HRESULT get_Caption(BSTR* caption) override { return giveText(caption, control_.properties().caption); }
    HRESULT put_ItemApplied(BSTR item) override
    {
        control_.setItemApplied(plat::bstrToUtf8(item));
        return S_OK;
    }
    HRESULT get_ItemApplied(BSTR* item) override { return giveText(item, control_.properties().itemApplied); }
    HRESULT put_Type(LONG type) override
    {
        control_.setType(type);
        return S_OK;
    }
    HRESULT get_Type(LONG* type) override { return give(type, control_.properties().type); }
    HRESULT put_Width(ULONG width) override
    {
        // A width of 0 is replaced by the default in the control, so get_Width may return another
        // value than the one put. Height works the same way.
        control_.setWidth(width);
        return S_OK;
    }
    HRESULT get_Width(ULONG* width) override { return give(width, control_.properties().width); }
    HRESULT put_Height(ULONG height) override
    {
        control_.setHeight(height);
        return S_OK;
    }
    HRESULT get_Height(ULONG* height) override { return give(height, control_.properties().height); }

private:
    // Every change of font passes through here, which keeps the font object and the control's
    // description in step.
    void keepFont(IFont* font)
    {
        // The new reference is taken before the old one is dropped. If the same font is put again,
        // releasing first could destroy it while it is still needed.
        if (font)
            font->AddRef();
        if (font_)
            font_->Release();
        font_ = font;
        control_.setFont(specOf(font_));
    }
    static HRESULT giveText(BSTR* out, const std::string& text)
    {
        if (out == nullptr)
            return E_POINTER;
        *out = copyOf(text);
        // A null BSTR is a valid empty string in COM, so null means lack of memory only when there
        // was text to copy. The caller owns the string.
        return *out || text.empty() ? S_OK : E_OUTOFMEMORY;
    }
    template <class T, class V>
    static HRESULT give(T* out, V value)
    {
        // Shared by the number getters; the cast turns the control's fixed-width integers into the
        // COM type of the out parameter.
        if (out == nullptr)
            return E_POINTER;
        *out = static_cast<T>(value);
        return S_OK;
    }

    KestoControl control_;
    // A counted reference or null; released in keepFont and in the destructor.
    IFont* font_ = nullptr;
};

const plat::DispatchTable& controlTable()
{
    using T = plat::DispatchTableOf<IVyxDmKestoCtrl>;
    using M = IVyxDmKestoCtrl;
    // The get and put of one property share an id, and callers may have stored these ids, so they
    // must not change. The negative ones are OLE's stock ids for font, enabled and caption; 0
    // marks ItemApplied as the default property. Enabled names VT_BOOL because COM's boolean is a
    // plain 16-bit integer in C++ and its type alone would not tell.
    static const plat::DispatchTable table(IID_IVyxDmKestoCtrl,
                                           {
                                               T::propputref<&M::putref_Font>("Font", -512),
                                               T::propput<&M::put_Font>("Font", -512),
                                               T::propget<&M::get_Font>("Font", -512),
                                               T::propput<&M::put_Enabled>("Enabled", -514, {.types = {VT_BOOL}}),
                                               T::propget<&M::get_Enabled>("Enabled", -514, {.types = {VT_BOOL}}),
                                               T::propput<&M::put_Caption>("Caption", -518),
                                               T::propget<&M::get_Caption>("Caption", -518),
                                               T::propput<&M::put_ItemApplied>("ItemApplied", 0),
                                               T::propget<&M::get_ItemApplied>("ItemApplied", 0),
                                               T::propput<&M::put_Type>("Type", 1),
                                               T::propget<&M::get_Type>("Type", 1),
                                               T::propput<&M::put_Width>("Width", 2),
                                               T::propget<&M::get_Width>("Width", 2),
                                               T::propput<&M::put_Height>("Height", 3),
                                               T::propget<&M::get_Height>("Height", 3),
                                           });
    return table;
}

// ---- The property pages ---------------------------------------------------------------------

plat::LPOLESTR taskText(const std::string& text)
{
    BSTR b = plat::bstrFromUtf8(text);
    const std::u16string_view view = plat::bstrView(b);
    // One more character for the terminating zero: "General" has 7 characters and takes 8 * 2 = 16
    // bytes.
    auto* out = static_cast<plat::LPOLESTR>(plat::CoTaskMemAlloc((view.size() + 1) * sizeof(plat::OLECHAR)));
    if (out) {
        std::memcpy(out, view.data(), view.size() * sizeof(plat::OLECHAR));
        out[view.size()] = 0;
    }
    plat::SysFreeString(b);
    return out;
}

// Returns the string of the given id from the language module, used for a page's title, help file
// and description.
std::string resourceText(UINT id)
{
    std::string text;
    plat::loadString(vyxutil_utilGetLanguageDllHandle("QanRscs"), id, text);
    return text;
}

// One implementation for both pages; the dialog class and three string ids are all that differ.
// The frame is expected to call SetObjects before Activate, then Move, Show and Apply, and at last
// Deactivate.
template <class Page, UINT Title, UINT HelpFile, UINT DocString>
class CKestoPropertyPage : public IPropertyPage {
public:
    ~CKestoPropertyPage()
    {
        // The page goes first because it holds pointers to controls that live inside the objects
        // released next.
        Deactivate();
        dropObjects();
        if (site_)
            site_->Release();
    }
    void* findInterface(REFIID iid) noexcept
    {
        return plat::interfaceOf(iid, {{&IID_IPropertyPage, static_cast<IPropertyPage*>(this)}});
    }

    HRESULT SetPageSite(IUnknown* site) override
    {
        // Taking the new reference first keeps the site alive when the same one is set again. A
        // null site just drops the old one.
        if (site)
            site->AddRef();
        if (site_)
            site_->Release();
        site_ = site;
        return S_OK;
    }
    // The page's window inside the frame's, over the objects given.
    HRESULT Activate(LONG parentWindow, const PageRect* rect, BOOL) override
    {
        // A second Activate without Deactivate is refused, so a live page window is never
        // replaced.
        if (page_)
            return E_UNEXPECTED;
        // The page gets its own copy of the control list, so objects set after this point do not
        // reach a page that is already open.
        page_ = std::make_unique<Page>(controls_);
        if (!page_->createModeless(plat::WindowHandle{static_cast<std::uint32_t>(parentWindow)})) {
            // Resetting keeps the rule the other methods rely on: a non-null page_ has a window.
            page_.reset();
            return E_FAIL;
        }
        // Without a rectangle the page stays where its own initialisation put it.
        return rect ? Move(rect) : S_OK;
    }
    HRESULT Deactivate() override
    {
        // The window is destroyed before the object behind it. With no page open the call does
        // nothing, so the destructor can make it after the frame already has.
        if (page_)
            page_->destroy();
        page_.reset();
        return S_OK;
    }
    HRESULT GetPageInfo(PROPPAGEINFO* info) override
    {
        if (info == nullptr)
            return E_POINTER;
        // Zeroes the whole structure so that fields not filled below do not hold leftover values.
        std::memset(info, 0, sizeof *info);
        info->cb = sizeof *info;
        info->pszTitle = taskText(resourceText(Title));
        info->pszHelpFile = taskText(resourceText(HelpFile));
        info->pszDocString = taskText(resourceText(DocString));
        // A frame may ask for the size before the page is activated; with no window to measure,
        // 360 by 200 is reported.
        const plat::Rect r = page_ ? page_->rect() : plat::Rect{0, 0, 360, 200};
        info->size = {r.width, r.height};
        return S_OK;
    }
    // The controls behind the objects; an object of another kind is refused.
    HRESULT SetObjects(ULONG count, IUnknown** objects) override
    {
        // A count of 0 may come with a null array; it empties the page's list.
        if (count > 0 && objects == nullptr)
            return E_POINTER;
        // New references are gathered here before the current list is touched. If the third of
        // three objects is refused, the two already held are released and the former objects stay
        // in place.
        std::vector<IKestoControlAccess*> held;
        for (ULONG i = 0; i < count; ++i) {
            void* access = nullptr;
            if (objects[i] == nullptr || FAILED(objects[i]->QueryInterface(IID_KestoControlAccess, &access))) {
                for (IKestoControlAccess* h : held)
                    h->Release();
                return E_NOINTERFACE;
            }
            // QueryInterface has added a reference for this pointer, which now belongs to the
            // list. The cast is valid because the untyped pointer was asked for as this very
            // interface.
            held.push_back(static_cast<IKestoControlAccess*>(access));
        }
        // The old references are dropped only after the new ones are taken, so an object in both
        // lists is not destroyed in between.
        dropObjects();
        objects_ = std::move(held);
        // controls_ follows objects_ entry by entry; its pointers are borrowed and rest on the
        // references held in objects_.
        for (IKestoControlAccess* o : objects_)
            controls_.push_back(o->control());
        return S_OK;
    }
    HRESULT Show(UINT showCommand) override
    {
        if (!page_)
            return E_UNEXPECTED;
        // Any command but 0 shows the page; finer distinctions such as maximised are not made.
        page_->show(showCommand != 0);
        return S_OK;
    }
    HRESULT Move(const PageRect* rect) override
    {
        if (rect == nullptr)
            return E_POINTER;
        if (!page_)
            return E_UNEXPECTED;
        // Turns edges into a size: left 10, top 20, right 370, bottom 220 becomes 360 by 200 at
        // 10, 20.
        page_->move({rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top});
        return S_OK;
    }
    // S_FALSE also answers when no page is open, since nothing can then be waiting to be applied.
    HRESULT IsPageDirty() override { return page_ && page_->isDirty() ? S_OK : S_FALSE; }
    HRESULT Apply() override
    {
        // applyNow also lowers the dirty flag, so IsPageDirty answers S_FALSE afterwards. With no
        // page open this succeeds and changes nothing.
        if (page_)
            page_->applyNow();
        return S_OK;
    }
    HRESULT Help(plat::LPCOLESTR) override { return E_NOTIMPL; }
    // S_FALSE tells the frame that the key was not used here, so it can handle it itself.
    HRESULT TranslateAccelerator(void*) override { return S_FALSE; }

private:
    // Both lists are emptied together, because a control pointer must not outlast the reference
    // that keeps its object alive.
    void dropObjects()
    {
        for (IKestoControlAccess* o : objects_)
            o->Release();
        objects_.clear();
        controls_.clear();
    }

    IUnknown* site_ = nullptr;
    std::vector<IKestoControlAccess*> objects_;
    std::vector<KestoControl*> controls_;
    // Null while the page is not active; Show and Move refuse to work then.
    std::unique_ptr<Page> page_;
};

using CVyxKestoPPGen = CKestoPropertyPage<GeneralPage, 14460, 14461, 14462>;
using CVyxKestoPPDisp = CKestoPropertyPage<DisplayPage, 14463, 14464, 14465>;

// ---- Registration ---------------------------------------------------------------------------

const plat::ComClassRegistration kControlClass{CLSID_VyxDmKestoCtrl,
                                               "ORV TLXQAN Kesto Control",
                                               "ORV.TLXQAN.Kesto.Control.1",
                                               kControlProgId,
                                               "Apartment",
                                               "{51414EC3-524B-11D3-A495-00104BF94A28}",
                                               true,
                                               false};
const plat::ComClassRegistration kGeneralClass{CLSID_VyxKestoPPGen,
                                               "ORV TLXQAN Kesto PropertyPage General",
                                               "ORV.TLXQAN.Kesto.PropertyPage.General.1",
                                               "ORV.TLXQAN.Kesto.PropertyPage.General",
                                               "Apartment",
                                               nullptr,
                                               true,
                                               false};
const plat::ComClassRegistration kDisplayClass{CLSID_VyxKestoPPDisp,
                                               "ORV TLXQAN Kesto PropertyPage Display",
                                               "ORV.TLXQAN.Kesto.PropertyPage.Display.1",
                                               "ORV.TLXQAN.Kesto.PropertyPage.Display",
                                               "Apartment",
                                               nullptr,
                                               true,
                                               false};
// The entry points, registration and removal all read this table, so a new class needs a line
// here. All three classes are registered as Apartment, so COM calls an object on the thread of its
// own apartment; that is why they hold no locks.
const plat::ComClassEntry kClasses[] = {{kControlClass, plat::createComObject<CVyxDmKestoCtrl>},
                                        {kGeneralClass, plat::createComObject<CVyxKestoPPGen>},
                                        {kDisplayClass, plat::createComObject<CVyxKestoPPDisp>}};
// The event interface is listed for the type library although no connection point is offered for
// it.
const plat::TypeLibraryInterface kInterfaces[] = {{IID_IVyxDmKestoCtrl, "IVyxDmKestoCtrl"},
                                                  {DIID__IVyxDmKestoCtrlEvents, "_IVyxDmKestoCtrlEvents"}};
const plat::TypeLibraryRegistration kTypeLibrary{LIBID_VYXKESTOXLib, "1.0", "ORV TLXQAN Kesto Control Type Library",
                                                 kInterfaces, std::size(kInterfaces)};
// Has to spell the same id as CLSID_VyxDmKestoCtrl, since the extra values belong under the
// control's own class key. Registration and removal both use it.
constexpr const char* kControlKey = "CLSID\\{51414EC4-524B-11D3-A495-00104BF94A28}";

}  // namespace
}  // namespace kestox

using kestox::kClasses;

QAN_COM_SERVER_ENTRY_POINTS(kClasses)

QAN_EXPORT_C HRESULT DllRegisterServer()
{
    if (const HRESULT hr = plat::comServerRegister(kClasses, std::size(kClasses)); FAILED(hr))
        return hr;
    // What a container and a form designer look for in a control's class.
    const std::string key = kestox::kControlKey;
    // Control and Insertable are marker keys: their presence counts, so their values are empty.
    // The toolbox bitmap is given as module path and resource number. Under MiscStatus the main
    // value is the default, and the subkey 1 holds the value for that display aspect.
    const std::pair<std::string, std::string> values[] = {
        {key + "\\Control", ""},
        {key + "\\Insertable", ""},
        {std::string("ORV.TLXQAN.Kesto.Control.1") + "\\Insertable", ""},
        {key + "\\ToolboxBitmap32", plat::comServerModulePath() + ", 101"},
        {key + "\\MiscStatus", "0"},
        {key + "\\MiscStatus\\1", "135569"},
        {key + "\\Version", "1.0"},
    };
    // Each value is written as the unnamed default value of its key. The first failure ends the
    // registration, with the system error turned into an HRESULT: error 5 becomes 0x80070005.
    for (const auto& [sub, value] : values)
        if (const DWORD rc = plat::regWriteText(plat::HKEY_CLASSES_ROOT, sub.c_str(), nullptr, value); rc != 0)
            return plat::hresultFromWin32(rc);
    // The type library comes last, and its result is the result of the whole registration.
    return plat::registerTypeLibrary(plat::comServerModulePath(), kestox::kTypeLibrary);
}

QAN_EXPORT_C HRESULT DllUnregisterServer()
{
    // This result is kept and returned at the end; the steps below run whatever it is, and their
    // own results are not reported, so a partly registered module is still cleared as far as
    // possible.
    const HRESULT hr = plat::comServerUnregister(kClasses, std::size(kClasses));
    // Removes the whole tree, and with it the subkeys that registration wrote under the class key.
    plat::regDeleteTree(plat::HKEY_CLASSES_ROOT, kestox::kControlKey);
    plat::regDeleteTree(plat::HKEY_CLASSES_ROOT, "ORV.TLXQAN.Kesto.Control.1\\Insertable");
    plat::unregisterTypeLibrary(kestox::kTypeLibrary);
    return hr;
}
