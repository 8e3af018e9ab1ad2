// integration/office/unohost/unobars.cpp — the suite's toolbars, menu-bar
// entries and context menu in Writer's frames, and the clicks on them.

#include "integration/office/unohost/unobars.h"

#include "integration/office/unohost/unotext.h"

#include <com/sun/star/awt/Point.hpp>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XIndexContainer.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/FeatureStateEvent.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XDispatch.hpp>
#include <com/sun/star/frame/XDispatchProviderInterception.hpp>
#include <com/sun/star/frame/XDispatchProviderInterceptor.hpp>
#include <com/sun/star/frame/XLayoutManager.hpp>
#include <com/sun/star/frame/XStatusListener.hpp>
#include <com/sun/star/graphic/GraphicProvider.hpp>
#include <com/sun/star/graphic/XGraphic.hpp>
#include <com/sun/star/graphic/XGraphicProvider.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/lang/XSingleComponentFactory.hpp>
#include <com/sun/star/ui/ContextMenuExecuteEvent.hpp>
#include <com/sun/star/ui/ContextMenuInterceptorAction.hpp>
#include <com/sun/star/ui/DockingArea.hpp>
#include <com/sun/star/ui/ItemStyle.hpp>
#include <com/sun/star/ui/ItemType.hpp>
#include <com/sun/star/ui/XContextMenuInterception.hpp>
#include <com/sun/star/ui/XContextMenuInterceptor.hpp>
#include <com/sun/star/ui/XImageManager.hpp>
#include <com/sun/star/ui/XUIConfigurationManager.hpp>
#include <com/sun/star/ui/XUIElement.hpp>
#include <com/sun/star/ui/XUIElementSettings.hpp>
#include <com/sun/star/ui/theModuleUIConfigurationManagerSupplier.hpp>
#include <com/sun/star/util/URL.hpp>
#include <cppuhelper/implbase3.hxx>
#include <osl/file.hxx>
#include <rtl/ref.hxx>

#include <algorithm>
#include <map>

namespace unohost {

namespace {

namespace css = com::sun::star;
using css::uno::Any;
using css::uno::Reference;
using css::uno::Sequence;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;
using office::HostError;
using rtl::OString;
using rtl::OStringToOUString;
using rtl::OUString;
using rtl::OUStringToOString;

// The one code for the errors raised here: controls asked of a plain button, an unsupported kind
// of control, an unknown bar name, and a popup shown on a bar of another kind. The text tells them
// apart.
constexpr std::int32_t kBarFailed = static_cast<std::int32_t>(0x80004005u);
constexpr const char* kMenuBarUrl = "private:resource/menubar/menubar";
constexpr const char* kOpenCommand = ".uno:Open";
// The number of the office's own Open button. It ties several methods together: findControls()
// offers it, commandUrl() turns it into .uno:Open, and reset() leaves it in place.
constexpr int kOpenControlId = 23;


// The configuration of the office's module (Writer's, Calc's, Impress's) whose
// windows show the bars: a window's layout manager reads a toolbar's items
// from its own module's, and finds none that another module holds.
Reference<css::ui::XUIConfigurationManager> moduleConfig(const Reference<css::uno::XComponentContext>& context,
                                                         const std::string& module)
{
    return css::ui::theModuleUIConfigurationManagerSupplier::get(context)->getUIConfigurationManager(ustr(module));
}

// Gives an empty reference when the frame has no properties or the value is no layout manager,
// since the extraction then leaves layout unset. Callers test is() and pass over such a frame.
Reference<css::frame::XLayoutManager> layoutOf(const Reference<css::frame::XFrame>& frame)
{
    Reference<css::beans::XPropertySet> props(frame, UNO_QUERY);
    if (!props.is())
        return {};
    Reference<css::frame::XLayoutManager> layout;
    props->getPropertyValue("LayoutManager") >>= layout;
    return layout;
}

// The items of a bar's controls, into a settings container (and its
// sub-containers for popups).
void fillItems(const Reference<css::container::XIndexContainer>& container, const std::vector<UnoControl*>& controls,
               const Reference<css::uno::XComponentContext>& context)
{
    // Sub-containers come from the container they go into. Where it offers no factory, a popup is
    // still added, as an entry without a submenu.
    Reference<css::lang::XSingleComponentFactory> factory(container, UNO_QUERY);
    // Starts behind what is already there. The menu bar is passed in with the office's entries in
    // it, and the suite's have to follow them.
    sal_Int32 at = container->getCount();
    for (UnoControl* c : controls) {
        if (!c->visible())
            continue;
        // A line is drawn only between items, never at the start of an empty container. With A and
        // then B, which begins a group, A lands at 0, the line at 1 and B at 2. A hidden control
        // was skipped above, so it leaves no line behind either.
        if (c->beginGroup() && at > 0) {
            Sequence<css::beans::PropertyValue> separator(1);
            separator[0] = namedValue("Type", Any(css::ui::ItemType::SEPARATOR_LINE));
            container->insertByIndex(at++, Any(separator));
        }
        std::vector<css::beans::PropertyValue> item = {
            namedValue("CommandURL", Any(ustr(c->commandUrl()))),
            namedValue("Label", Any(ustr(c->caption()))),
            namedValue("Type", Any(css::ui::ItemType::DEFAULT)),
            namedValue("Style", Any(static_cast<sal_Int16>(css::ui::ItemStyle::ICON | css::ui::ItemStyle::TEXT))),
            namedValue("IsVisible", Any(true)),
        };
        if (c->type() == office::kControlPopup && c->children() && factory.is()) {
            Reference<css::container::XIndexContainer> sub(factory->createInstanceWithContext(context), UNO_QUERY);
            if (sub.is()) {
                // The submenu is filled before it goes into the entry, and by the same rules, so
                // popups may be nested to any depth.
                fillItems(sub, c->children()->live(), context);
                item.push_back(namedValue("ItemDescriptorContainer", Any(Reference<css::container::XIndexAccess>(sub, UNO_QUERY))));
            }
        }
        container->insertByIndex(at++, Any(Sequence<css::beans::PropertyValue>(item.data(), static_cast<sal_Int32>(item.size()))));
    }
}

// The row the suite's first docked bar takes: past the rows of the office's
// own bars.
constexpr sal_Int32 kFirstSuiteRow = 100;

// Positions 0, 2 and 3 have an edge of their own, and all the rest, 1 among them, go to the top.
// Position 4 does not come here, as realize() floats such a bar, and add() makes position 5 a
// context menu unless a menu bar is asked for.
css::ui::DockingArea dockingAreaOf(int position)
{
    switch (position) {
    case 0: return css::ui::DockingArea_DOCKINGAREA_LEFT;
    case 2: return css::ui::DockingArea_DOCKINGAREA_RIGHT;
    case 3: return css::ui::DockingArea_DOCKINGAREA_BOTTOM;
    default: return css::ui::DockingArea_DOCKINGAREA_TOP;
    }
}

} // namespace

// ---- the office's calls: dispatches of the suite's commands, .uno:Open, the context menu ----

class FrameHook final
    : public cppu::WeakImplHelper3<css::frame::XDispatchProviderInterceptor, css::frame::XDispatch,
                                   css::ui::XContextMenuInterceptor> {
public:
    // onDesktop: the office's desktop, which sees every dispatch no window
    // took (a program beside the office sending a command with no document
    // open); there it takes only the URLs of this host's own controls and
    // leaves the others' to the hooks after it.
    FrameHook(UnoBars* bars, bool overBridge, bool onDesktop = false)
        : bars_(bars), onDesktop_(onDesktop), arrivals_(overBridge)
    {
    }
    // From here on the hook finds no bars and only passes calls along its chain. The office may
    // still hold the hook when the UnoBars is gone, so this has to come before the bars are
    // destroyed.
    void detach()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        bars_ = nullptr;
    }

    // XDispatchProvider
    Reference<css::frame::XDispatch> SAL_CALL queryDispatch(const css::util::URL& url, const OUString& target,
                                                            sal_Int32 flags) override
    {
        if (UnoBars* bars = attached()) {
            const std::string complete = utf8(url.Complete);
            // In a window any URL of the scheme is taken, even when its control is gone, and
            // dispatch() then does nothing with it. On the desktop the control has to be one of
            // these bars, or the command would be kept from the hook it belongs to.
            if (complete.rfind(kCommandScheme, 0) == 0 && (!onDesktop_ || bars->controlOfUrl(complete)))
                return this;
            // Open is taken here without knowing whether the library wants it. That is settled on
            // the click, and dispatch() hands the command on if the answer is no.
            if (!onDesktop_ && complete == kOpenCommand && bars->fileOpen().removed() == false && hasOpenHandler_)
                return this;
        }
        // A local copy keeps the next provider alive through the call, even if the chain is set
        // anew meanwhile. At the end of the chain there is no slave and the answer is empty.
        Reference<css::frame::XDispatchProvider> slave = slave_;
        return slave.is() ? slave->queryDispatch(url, target, flags) : Reference<css::frame::XDispatch>();
    }
    Sequence<Reference<css::frame::XDispatch>> SAL_CALL
    queryDispatches(const Sequence<css::frame::DispatchDescriptor>& requests) override
    {
        // One answer for each request, at the same index, since the caller matches them by place.
        // A request that nobody takes leaves an empty reference there.
        Sequence<Reference<css::frame::XDispatch>> out(requests.getLength());
        for (sal_Int32 i = 0; i < requests.getLength(); ++i)
            out[i] = queryDispatch(requests[i].FeatureURL, requests[i].FrameName, requests[i].SearchFlags);
        return out;
    }
    // XDispatchProviderInterceptor
    Reference<css::frame::XDispatchProvider> SAL_CALL getSlaveDispatchProvider() override { return slave_; }
    void SAL_CALL setSlaveDispatchProvider(const Reference<css::frame::XDispatchProvider>& slave) override
    {
        // The old provider is handed over before the assignment, as it could not be reached
        // afterwards. The same order is kept for the master below.
        arrivals_.keep(slave_);
        slave_ = slave;
    }
    Reference<css::frame::XDispatchProvider> SAL_CALL getMasterDispatchProvider() override { return master_; }
    void SAL_CALL setMasterDispatchProvider(const Reference<css::frame::XDispatchProvider>& master) override
    {
        arrivals_.keep(master_);
        master_ = master;
    }
    // XDispatch
    void SAL_CALL dispatch(const css::util::URL& url, const Sequence<css::beans::PropertyValue>& args) override
    {
        for (const css::beans::PropertyValue& a : args)
            arrivals_.keep(a.Value);
        UnoBars* bars = attached();
        const std::string complete = utf8(url.Complete);
        // A command of the suite ends here even when its control is no longer found. It is not
        // passed on, as the office has no handler of its own for this scheme.
        if (bars && complete.rfind(kCommandScheme, 0) == 0) {
            if (UnoControl* control = bars->controlOfUrl(complete))
                control->click();
            return;
        }
        // click() returns true when the handler has cancelled the office's default. With false, or
        // with no handler set, the command goes on to the slave and the office's own Open runs.
        if (bars && complete == kOpenCommand && bars->fileOpen().click())
            return;   // the library's selection took the place of the office's dialog
        // What was not handled above goes to the next provider in the chain. It is asked directly
        // and not through this object's queryDispatch(), which would return this hook again for
        // .uno:Open.
        Reference<css::frame::XDispatchProvider> slave = slave_;
        if (slave.is())
            if (Reference<css::frame::XDispatch> d = slave->queryDispatch(url, OUString(), 0); d.is())
                d->dispatch(url, args);
    }
    void SAL_CALL addStatusListener(const Reference<css::frame::XStatusListener>& listener,
                                    const css::util::URL& url) override
    {
        if (!listener.is())
            return;
        arrivals_.keep(listener);
        UnoBars* bars = attached();
        UnoControl* control = bars ? bars->controlOfUrl(utf8(url.Complete)) : nullptr;
        css::frame::FeatureStateEvent state;
        state.Source = static_cast<cppu::OWeakObject*>(this);
        state.FeatureURL = url;
        // The state is sent at once, when the office adds its listener, and takes the enabled flag
        // as it is then. A URL that belongs to no control, and a hook that is detached, report
        // enabled.
        state.IsEnabled = control ? control->enabled() : true;
        state.Requery = false;
        listener->statusChanged(state);
    }
    void SAL_CALL removeStatusListener(const Reference<css::frame::XStatusListener>& listener,
                                       const css::util::URL&) override
    {
        arrivals_.keep(listener);
    }
    // XContextMenuInterceptor
    css::ui::ContextMenuInterceptorAction SAL_CALL
    notifyContextMenuExecute(const css::ui::ContextMenuExecuteEvent& event) override
    {
        arrivals_.keep(event.ActionTriggerContainer);
        arrivals_.keep(event.Selection);
        UnoBars* bars = attached();
        // The order of the tests matters: rightClick() runs first and may lead to
        // UnoBar::showPopup(), which sets the popup that the last test looks for. If the click is
        // not taken or no popup was set, the office shows its own menu.
        if (!bars || !bars->rightClick() || !bars->pendingPopup())
            return css::ui::ContextMenuInterceptorAction_IGNORED;
        UnoBar* popup = bars->pendingPopup();
        // The popup serves this one click. Left set, it would replace the menu of a later click
        // that did not ask for it.
        bars->setPendingPopup(nullptr);
        const Reference<css::container::XIndexContainer>& menu = event.ActionTriggerContainer;
        Reference<css::lang::XMultiServiceFactory> factory(menu, UNO_QUERY_THROW);
        // The office's entries are all taken out, so the popup stands in place of the office's
        // menu and is not added to it.
        while (menu->getCount() > 0)
            menu->removeByIndex(0);
        for (UnoControl* c : popup->items().live()) {
            Reference<css::beans::XPropertySet> trigger(factory->createInstance("com.sun.star.ui.ActionTrigger"),
                                                        UNO_QUERY_THROW);
            trigger->setPropertyValue("Text", Any(ustr(c->caption())));
            trigger->setPropertyValue("CommandURL", Any(ustr(c->commandUrl())));
            menu->insertByIndex(menu->getCount(), Any(trigger));
        }
        // Tells the office to show the menu as changed here. With the ignoring answer the new
        // entries would not be used.
        return css::ui::ContextMenuInterceptorAction_EXECUTE_MODIFIED;
    }

    // Until this is set to true, queryDispatch() leaves .uno:Open to the office. The desktop's
    // hook never gets the call, and Open is ruled out there anyway.
    void setOpenHandled(bool handled) { hasOpenHandler_ = handled; }
    // Released from the desktop: the hooks of the other hosts of this
    // process stand beside it in the desktop's chain, so what it holds of
    // the chain would hold them, and them it, for good.
    void forget()
    {
        detach();
        slave_.clear();
        master_.clear();
        arrivals_.clear();
    }

private:
    // Takes the pointer under the same lock that detach() clears it with. Callers ask once, keep
    // the result in a local and test it for null, so that one call does not see two different
    // answers.
    UnoBars* attached()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return bars_;
    }
    std::mutex mutex_;
    UnoBars* bars_;
    const bool onDesktop_;
    bool hasOpenHandler_ = false;
    Reference<css::frame::XDispatchProvider> slave_, master_;
    ArrivalKeeper arrivals_;
};

// What the bars hold of the office: a state for each frame that carries hooks, and the one hook on
// the desktop. realize() drops the states of frames that have gone, and removeAll() empties the
// rest.
struct UnoBars::Impl {
    struct FrameState {
        Reference<css::frame::XFrame> frame;
        rtl::Reference<FrameHook> hook;
        // Read once, before the suite adds anything to this frame's menu bar. Its length tells
        // realize() where the office's entries end, and removeAll() puts it back as a whole.
        Reference<css::container::XIndexAccess> originalMenu;   // the menu bar before the suite's entries
        std::vector<std::string> toolbars;                       // the suite's toolbars shown there
    };
    std::vector<FrameState> frames;
    // The hook on the office's desktop, for the commands sent where no
    // window is.
    Reference<css::frame::XDispatchProviderInterception> desktop;
    rtl::Reference<FrameHook> desktopHook;
    std::map<std::string, bool> settingsMade;   // toolbar settings in the module's configuration

    // The pointer leads into the vector, so it holds only until a frame is added or erased. The
    // callers here use it just to ask whether a frame is known.
    FrameState* stateOf(const Reference<css::frame::XFrame>& frame)
    {
        for (FrameState& f : frames)
            if (f.frame == frame)
                return &f;
        return nullptr;
    }
};

// ---- controls -----------------------------------------------------------------------

UnoControl::UnoControl(UnoBar& bar, int type, int id) : bar_(bar), type_(type), id_(id)
{
    // Only popups have children; for other kinds the pointer stays null, and controls() throws.
    // The children are given the same bar, so a change inside a submenu renews the whole bar.
    if (type == office::kControlPopup)
        children_ = std::make_unique<UnoControls>(bar);
}

void UnoControl::setCaption(const std::string& caption)
{
    caption_ = caption;
    // Each change is written to the office at once. Setting caption, group and visibility one
    // after another renews the bar each time.
    bar_.changed();
}

void UnoControl::setEnabled(bool enabled)
{
    // Does not renew the bar, since the items that fillItems() writes carry no enabled state. The
    // office learns it through FrameHook::addStatusListener().
    enabled_ = enabled;
}

void UnoControl::setVisible(bool visible)
{
    visible_ = visible;
    bar_.changed();
}

void UnoControl::setBeginGroup(bool begin)
{
    beginGroup_ = begin;
    bar_.changed();
}

void UnoControl::setPicture(const std::string& imageFile)
{
    picture_ = imageFile;
    // The picture is stored in the module's configuration under the control's command URL and is
    // no part of the items, so the bar itself needs no renewal here.
    bar_.bars().setPicture(*this);
}

void UnoControl::reset()
{
    // The suite's controls are temporary: reset takes them off their bar.
    if (id_ == kOpenControlId)
        return;
    // The control is only marked and stays in its list. References handed out by add() and find()
    // remain valid, and a handler may even reset the control that it is called for. live() leaves
    // it out from now on.
    removed_ = true;
    handler_ = nullptr;
    bar_.changed();
}

office::Controls& UnoControl::controls()
{
    if (!children_)
        throw HostError{kBarFailed, "the control is no popup"};
    return *children_;
}

void UnoControl::setClickHandler(ClickHandler handler) { handler_ = std::move(handler); }

std::string UnoControl::commandUrl() const
{
    // The number after the scheme is what controlOfUrl() reads back, so a control with id 1001
    // gets a URL that ends in 1001. The Open button answers to the office's own command.
    return id_ == kOpenControlId ? std::string(kOpenCommand) : kCommandScheme + std::to_string(id_);
}

bool UnoControl::click()
{
    bool cancelDefault = false;
    // Works on a copy of the handler: one that resets its own control clears handler_ while it
    // runs, and the copy keeps the running function alive until it returns.
    if (ClickHandler h = handler_)
        h(*this, cancelDefault);
    return cancelDefault;
}

int UnoControls::count() { return static_cast<int>(live().size()); }

// The caption has to match exactly. With equal captions the first live control wins, and submenus
// are not searched.
office::Control* UnoControls::find(const std::string& caption)
{
    for (UnoControl* c : live())
        if (c->caption() == caption)
            return c;
    return nullptr;
}

office::Control& UnoControls::add(int type, std::optional<int> before, bool)
{
    if (type != office::kControlButton && type != office::kControlPopup)
        throw HostError{kBarFailed, "this kind of control is not offered"};
    auto control = std::make_unique<UnoControl>(bar_, type, bar_.bars().nextId());
    // Before counts the live controls, from 1.
    std::size_t at = list_.size();
    if (before) {
        // Removed controls stay in the list but do not count. With A, a removed B, and C, before =
        // 2 passes A as 1, skips B, meets C as 2, and the new control goes in ahead of C. A number
        // that is never reached, 0 included, leaves the new control at the end.
        int seen = 0;
        for (std::size_t i = 0; i < list_.size(); ++i) {
            if (list_[i]->removed())
                continue;
            if (++seen == *before) {
                at = i;
                break;
            }
        }
    }
    list_.insert(list_.begin() + static_cast<std::ptrdiff_t>(at), std::move(control));
    UnoControl& added = *list_[at];
    // Comes after the insertion, because the bar is rebuilt from live(). The list holds pointers,
    // so the returned reference stays good while the list grows.
    bar_.changed();
    return added;
}

// The controls that count: what is shown, counted, searched and clicked all comes from here. The
// pointers are not owned, and they last as long as the list itself.
std::vector<UnoControl*> UnoControls::live() const
{
    std::vector<UnoControl*> out;
    for (const auto& c : list_)
        if (!c->removed())
            out.push_back(c.get());
    return out;
}

// ---- bars ----------------------------------------------------------------------------

UnoBar::UnoBar(UnoBars& bars, std::string name, Kind kind, int position)
    : bars_(bars), name_(std::move(name)), kind_(kind), position_(position), controls_(*this)
{
}

void UnoBar::setVisible(bool visible)
{
    visible_ = visible;
    changed();
}

// A floating toolbar's place is where the user left it in the window.
int UnoBar::left()
{
    // Asks the window first, so a place to which the user dragged the bar is remembered in left_.
    // With no answer, for a docked bar or a window that cannot float, the last known value stands.
    if (auto at = bars_.placeOf(*this))
        left_ = at->first;
    return left_;
}

int UnoBar::top()
{
    if (auto at = bars_.placeOf(*this))
        top_ = at->second;
    return top_;
}

void UnoBar::setLeft(int left)
{
    left_ = left;
    changed();
}

void UnoBar::setTop(int top)
{
    top_ = top;
    changed();
}

void UnoBar::showPopup()
{
    // Nothing is shown here. The bar is only noted, and FrameHook::notifyContextMenuExecute()
    // takes it for the menu that the office is about to open.
    if (kind_ != kContextMenu)
        throw HostError{kBarFailed, "the bar is no popup"};
    bars_.setPendingPopup(this);
}

std::string UnoBar::resourceUrl() const
{
    std::string id;
    // Every byte other than a letter or digit becomes an underscore, so "Library Tools" gives
    // custom_qan_Library_Tools. Toolbar names therefore have to differ in more than such
    // characters, or they would share one resource. The cast is needed because isalnum is
    // undefined for negative values.
    for (char c : name_)
        id += (std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
    return "private:resource/toolbar/custom_qan_" + id;
}

void UnoBar::changed() { bars_.realize(*this); }

UnoBars::UnoBars(Reference<css::uno::XComponentContext> context, std::string module, Frames frames,
                 RightClick rightClick, int firstControlId, bool overBridge)
    : context_(std::move(context)), module_(std::move(module)), frames_(std::move(frames)),
      rightClick_(std::move(rightClick)),
      nextId_(firstControlId), overBridge_(overBridge), impl_(std::make_unique<Impl>())
{
    // The order matters, since the caption set at the end already runs realize(). That places the
    // desktop's hook and, for windows already open, the frame hooks and the menu bar, so both
    // bars, the Open control and impl_ have to be there by then.
    menuAdditions_ = std::make_unique<UnoBar>(*this, "Menu Bar", UnoBar::kMenuBarAdditions, 1);
    builtinBar_ = std::make_unique<UnoBar>(*this, "Standard", UnoBar::kToolbar, 1);
    fileOpen_ = std::make_unique<UnoControl>(*builtinBar_, office::kControlButton, kOpenControlId);
    fileOpen_->setCaption("Open...");
}

UnoBars::~UnoBars()
{
    // The office may have ended before this object, and the calls then throw. A destructor must
    // not let that out.
    try {
        removeAll();
    } catch (...) {
    }
}

office::CommandBar& UnoBars::add(const std::string& name, int position, bool menuBar, bool)
{
    // A bar meant for the menu bar is that at any position, and only after that does position 5
    // make a context menu. Nothing is sent to the office yet; that happens with the first control
    // or change.
    const UnoBar::Kind kind = menuBar ? UnoBar::kMenuBarPopup : position == 5 ? UnoBar::kContextMenu : UnoBar::kToolbar;
    bars_.push_back(std::make_unique<UnoBar>(*this, name, kind, position));
    return *bars_.back();
}

office::CommandBar& UnoBars::item(const std::string& name)
{
    // Searched from the end, so of several bars with one name the one added last is returned.
    // Unlike find(), a miss throws and gives no null.
    for (auto it = bars_.rbegin(); it != bars_.rend(); ++it)
        if ((*it)->name() == name)
            return **it;
    throw HostError{kBarFailed, "no bar of that name"};
}

office::CommandBar& UnoBars::activeMenuBar() { return *menuAdditions_; }

std::vector<office::Control*> UnoBars::findControls(int type, int id)
{
    std::vector<office::Control*> out;
    // Of the office's own controls only the Open button is offered. Any other request gets an
    // empty list, which callers have to expect.
    if (type == office::kControlButton && id == kOpenControlId)
        out.push_back(fileOpen_.get());
    return out;
}

UnoControl* UnoBars::controlOfUrl(const std::string& url)
{
    if (url == kOpenCommand)
        return fileOpen_.get();
    if (url.rfind(kCommandScheme, 0) != 0)
        return nullptr;
    // Reads the digits behind the scheme. Text without a number gives 0, and the result is then
    // looked for like any other id.
    const int id = std::atoi(url.c_str() + std::strlen(kCommandScheme));
    // Goes through the live controls and down into each popup before moving on to the next one. It
    // is a std::function because a lambda cannot call itself by name. A URL kept from a removed
    // control finds nothing.
    std::function<UnoControl*(const UnoControls&)> search = [&](const UnoControls& controls) -> UnoControl* {
        for (UnoControl* c : controls.live()) {
            if (c->id() == id)
                return c;
            if (c->children())
                if (UnoControl* inner = search(*c->children()))
                    return inner;
        }
        return nullptr;
    };
    for (const auto& bar : bars_)
        if (UnoControl* c = search(bar->items()))
            return c;
    return search(menuAdditions_->items());
}

void UnoBars::setPicture(UnoControl& control)
{
    guarded([&] {
        OUString url;
        // The graphic provider loads from a URL, so the system path is converted first.
        osl::FileBase::getFileURLFromSystemPath(ustr(control.picture()), url);
        Reference<css::graphic::XGraphicProvider> provider = css::graphic::GraphicProvider::create(context_);
        Sequence<css::beans::PropertyValue> what(1);
        what[0] = namedValue("URL", Any(url));
        Reference<css::graphic::XGraphic> graphic = provider->queryGraphic(what);
        // A file that gives no picture is passed over, and the control is still shown with its
        // caption.
        if (!graphic.is())
            return;
        Reference<css::ui::XImageManager> images(moduleConfig(context_, module_)->getImageManager(), UNO_QUERY_THROW);
        Sequence<OUString> commands(1);
        commands[0] = ustr(control.commandUrl());
        Sequence<Reference<css::graphic::XGraphic>> graphics(1);
        graphics[0] = graphic;
        // Inserting is refused for a command that already has an image, and the module's
        // configuration may still hold one from an earlier call, so the two cases are kept apart.
        if (images->hasImage(0, commands[0]))
            images->replaceImages(0, commands, graphics);
        else
            images->insertImages(0, commands, graphics);
    });
}

std::optional<std::pair<int, int>> UnoBars::placeOf(UnoBar& bar)
{
    // Only a toolbar asked to float has a place of its own. The others get no answer, and left()
    // and top() keep their stored values.
    if (bar.kind() != UnoBar::kToolbar || bar.position() != 4)
        return std::nullopt;
    return guarded([&]() -> std::optional<std::pair<int, int>> {
        // The bar may float in several windows at once. The first one that has it floating decides
        // the place.
        for (Impl::FrameState& f : impl_->frames) {
            Reference<css::frame::XLayoutManager> layout = layoutOf(f.frame);
            const OUString url = ustr(bar.resourceUrl());
            // A window that could not float (an office without windows)
            // has no place of its own: the one asked for stands.
            if (layout.is() && layout->getElement(url).is() && layout->isElementFloating(url)) {
                const css::awt::Point at = layout->getElementPos(url);
                return std::pair<int, int>{at.X, at.Y};
            }
        }
        return std::nullopt;
    });
}

void UnoBars::frameAdded(const Reference<css::frame::XFrame>& frame)
{
    guarded([&] {
        // A frame that is known already is left alone. A second hook in its chain would answer the
        // same commands twice.
        if (!frame.is() || impl_->stateOf(frame))
            return;
        Impl::FrameState state;
        state.frame = frame;
        state.hook = new FrameHook(this, overBridge_);
        Reference<css::frame::XDispatchProviderInterception> interception(frame, UNO_QUERY);
        if (interception.is())
            interception->registerDispatchProviderInterceptor(state.hook.get());
        Reference<css::ui::XContextMenuInterception> menus(frame->getController(), UNO_QUERY);
        if (menus.is())
            menus->registerContextMenuInterceptor(state.hook.get());
        state.hook->setOpenHandled(true);
        // Stored before the bars are realized: realize() calls frameAdded() for every frame it
        // does not find here, so the two would call each other without end.
        impl_->frames.push_back(std::move(state));
        // All bars are realized, not just the one whose change led here, since the new window has
        // none of them yet.
        for (const auto& bar : bars_)
            realize(*bar);
        realize(*menuAdditions_);
    });
}

void UnoBars::watchDesktop()
{
    // realize() calls this each time, but one hook is enough. If the desktop offers no
    // interception, nothing is stored and the next call tries again.
    if (impl_->desktopHook.is())
        return;
    Reference<css::frame::XDispatchProviderInterception> desktop(css::frame::Desktop::create(context_), UNO_QUERY);
    if (!desktop.is())
        return;
    impl_->desktopHook = new FrameHook(this, overBridge_, true);
    desktop->registerDispatchProviderInterceptor(impl_->desktopHook.get());
    impl_->desktop = desktop;
}

void UnoBars::realize(UnoBar& bar)
{
    guarded([&] {
        watchDesktop();
        const std::vector<Reference<css::frame::XFrame>> current = frames_();
        // Frames of documents that went are forgotten.
        std::erase_if(impl_->frames, [&](const Impl::FrameState& f) {
            const bool gone = std::find(current.begin(), current.end(), f.frame) == current.end();
            if (gone)
                f.hook->detach();
            return gone;
        });
        // The first unknown frame is handed over and this call ends, because frameAdded() realizes
        // every bar again. With two new frames, the first one's round meets the second here and
        // adds it too, so in the end both have all the bars.
        for (const Reference<css::frame::XFrame>& frame : current)
            if (!impl_->stateOf(frame)) {
                // A frame seen for the first time gets the hooks and every bar.
                frameAdded(frame);
                return;
            }
        Reference<css::ui::XUIConfigurationManager> config = moduleConfig(context_, module_);
        if (bar.kind() == UnoBar::kToolbar) {
            // This bar only stands for the office's own one, as the owner of the Open control.
            // Writing settings for it would put a toolbar of the suite into the office.
            if (&bar == builtinBar_.get())
                return;
            const OUString url = ustr(bar.resourceUrl());
            const std::vector<UnoControl*> controls = bar.items().live();
            // A toolbar without live controls counts as hidden, so resetting its last control
            // takes it out of the windows and out of the configuration.
            const bool show = bar.visible() && !controls.empty();
            for (Impl::FrameState& f : impl_->frames) {
                Reference<css::frame::XLayoutManager> layout = layoutOf(f.frame);
                if (!layout.is())
                    continue;
                // The windows let go of the toolbar first, and its settings are removed after the
                // loop, so no window shows an element whose description is already gone.
                if (!show) {
                    if (layout->getElement(url).is())
                        layout->destroyElement(url);
                    continue;
                }
            }
            if (!show) {
                if (config->hasSettings(url))
                    config->removeSettings(url);
                return;
            }
            Reference<css::container::XIndexContainer> items(config->createSettings(), UNO_QUERY_THROW);
            if (Reference<css::beans::XPropertySet> props{items, UNO_QUERY}; props.is())
                props->setPropertyValue("UIName", Any(ustr(bar.name())));
            fillItems(items, controls, context_);
            // The settings have to be stored before the windows create the element below, as that
            // is where its items are read from. Inserting under a URL that exists is refused,
            // hence the two ways.
            if (config->hasSettings(url))
                config->replaceSettings(url, Reference<css::container::XIndexAccess>(items, UNO_QUERY));
            else
                config->insertSettings(url, Reference<css::container::XIndexAccess>(items, UNO_QUERY));
            const auto at = std::find_if(bars_.begin(), bars_.end(), [&](const auto& b) { return b.get() == &bar; });
            // The bar's index gives it a fixed row: the first bar added takes 100, the third 102.
            // Bars are appended and keep their index, so a later change puts a bar back into its
            // own row.
            const sal_Int32 row = kFirstSuiteRow + static_cast<sal_Int32>(at - bars_.begin());
            for (Impl::FrameState& f : impl_->frames) {
                Reference<css::frame::XLayoutManager> layout = layoutOf(f.frame);
                if (!layout.is())
                    continue;
                // An element that the window has already is used again. It is shown and placed
                // anew in either case, because this code also runs for every change of the bar.
                if (!layout->getElement(url).is())
                    layout->createElement(url);
                layout->showElement(url);
                if (bar.position() == 4) {
                    layout->floatWindow(url);
                    // Both values have to be above 0. When only one has been set, the bar stays
                    // where the office floated it, and setting the second one moves it. It has to
                    // float first, as the place is that of a floating window.
                    if (bar.wantedLeft() > 0 && bar.wantedTop() > 0)
                        layout->setElementPos(url, css::awt::Point(bar.wantedLeft(), bar.wantedTop()));
                } else {
                    // Each of the suite's bars docks in a row of its own,
                    // after the office's rows (a row's number orders the
                    // rows; the office's own are the first few). Docked at
                    // the first row's start, a bar shared that row with the
                    // office's own, and the row's width hid the end of one
                    // of them behind its overflow arrow.
                    layout->dockWindow(url, dockingAreaOf(bar.position()), css::awt::Point(0, row));
                }
            }
            return;
        }
        // A context menu has nothing to show ahead of time. Its controls are read when the click
        // comes.
        if (bar.kind() == UnoBar::kContextMenu)
            return;
        // The menu bar: the office's own entries, then the suite's.
        for (Impl::FrameState& f : impl_->frames) {
            Reference<css::frame::XLayoutManager> layout = layoutOf(f.frame);
            if (!layout.is())
                continue;
            Reference<css::ui::XUIElementSettings> menu(layout->getElement(OUString::createFromAscii(kMenuBarUrl)),
                                                        UNO_QUERY);
            if (!menu.is())
                continue;
            // The suite's entries belong to this frame's menu bar alone: a
            // persistent menu bar writes what it is given into the module's
            // configuration, which every later window of the module starts
            // from (each got the suite's menus once more) and which stays in
            // the person's profile after the office ends.
            if (Reference<css::beans::XPropertySet> props{menu, UNO_QUERY}; props.is())
                props->setPropertyValue("Persistent", Any(false));
            // Taken only the first time, when the menu bar holds nothing of the suite. A later
            // copy would include the suite's menus, and they could then no longer be cut off or
            // restored away.
            if (!f.originalMenu.is())
                f.originalMenu = menu->getSettings(false);
            Reference<css::container::XIndexContainer> items(menu->getSettings(true), UNO_QUERY_THROW);
            // Start again from the office's own entries.
            while (items->getCount() > f.originalMenu->getCount())
                items->removeByIndex(items->getCount() - 1);
            Reference<css::lang::XSingleComponentFactory> factory(items, UNO_QUERY);
            std::vector<UnoBar*> menuBars;
            for (const auto& b : bars_)
                if (b->kind() == UnoBar::kMenuBarPopup)
                    menuBars.push_back(b.get());
            // Whichever bar changed, all the menus are built again in the order of bars_, since
            // the cut above removed every one of them. Hidden bars and bars without live controls
            // get no entry.
            for (UnoBar* b : menuBars) {
                const std::vector<UnoControl*> controls = b->items().live();
                if (!b->visible() || controls.empty() || !factory.is())
                    continue;
                Reference<css::container::XIndexContainer> sub(factory->createInstanceWithContext(context_),
                                                               UNO_QUERY_THROW);
                fillItems(sub, controls, context_);
                Sequence<css::beans::PropertyValue> entry(3);
                // An entry needs a command of its own. This one is made from the bar's name and
                // carries no control's number; the clicks come from the controls in its submenu.
                entry[0] = namedValue("CommandURL", Any(ustr("vnd.qan.office:menu?" + b->name())));
                entry[1] = namedValue("Label", Any(ustr(b->name())));
                entry[2] = namedValue("ItemDescriptorContainer", Any(Reference<css::container::XIndexAccess>(sub, UNO_QUERY)));
                items->insertByIndex(items->getCount(), Any(entry));
            }
            fillItems(items, menuAdditions_->items().live(), context_);
            // The list changed above is a writable copy. The frame's menu bar takes it over only
            // with this call.
            menu->setSettings(Reference<css::container::XIndexAccess>(items, UNO_QUERY));
        }
    });
}

void UnoBars::removeAll()
{
    guarded([&] {
        Reference<css::ui::XUIConfigurationManager> config = moduleConfig(context_, module_);
        for (Impl::FrameState& f : impl_->frames) {
            // Detached first, so that calls which the office makes while its windows are being
            // restored no longer reach the bars.
            f.hook->detach();
            // A try for each frame: a window that has already closed throws, and the remaining
            // ones still have to be cleaned up.
            try {
                Reference<css::frame::XLayoutManager> layout = layoutOf(f.frame);
                for (const auto& bar : bars_)
                    if (bar->kind() == UnoBar::kToolbar && layout.is() &&
                        layout->getElement(ustr(bar->resourceUrl())).is())
                        layout->destroyElement(ustr(bar->resourceUrl()));
                // Putting the first copy back removes the suite's menus in one step. A frame whose
                // menu bar was never changed has no copy and is left as it is.
                if (f.originalMenu.is() && layout.is())
                    if (Reference<css::ui::XUIElementSettings> menu{
                            layout->getElement(OUString::createFromAscii(kMenuBarUrl)), UNO_QUERY};
                        menu.is())
                        menu->setSettings(f.originalMenu);
                if (Reference<css::frame::XDispatchProviderInterception> i{f.frame, UNO_QUERY}; i.is())
                    i->releaseDispatchProviderInterceptor(f.hook.get());
                if (Reference<css::ui::XContextMenuInterception> m{f.frame->getController(), UNO_QUERY}; m.is())
                    m->releaseContextMenuInterceptor(f.hook.get());
            } catch (const css::uno::Exception&) {
                // A frame that went with its document.
            }
        }
        impl_->frames.clear();
        if (impl_->desktopHook.is()) {
            // The order is detach, release, forget. The desktop joins the hook's neighbours when
            // it is released and needs its slave and master for that, so they are cleared only
            // afterwards.
            impl_->desktopHook->detach();
            try {
                impl_->desktop->releaseDispatchProviderInterceptor(impl_->desktopHook.get());
            } catch (const css::uno::Exception&) {
                // The office went first.
            }
            impl_->desktopHook->forget();
            impl_->desktopHook.clear();
            impl_->desktop.clear();
        }
        // The configuration comes last, when no window shows the toolbars any more. It belongs to
        // the module and not to a window, so settings left here would outlast the bars.
        for (const auto& bar : bars_)
            if (bar->kind() == UnoBar::kToolbar && config->hasSettings(ustr(bar->resourceUrl())))
                config->removeSettings(ustr(bar->resourceUrl()));
    });
}

} // namespace unohost
