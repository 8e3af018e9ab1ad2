// viewer/frames/mainframe.cpp — the viewer's main frame.
#include "viewer/frames/mainframe.h"

#include "platform/comref.h"
#include "platform/menu.h"
#include "platform/storage.h"
#include "platform/utf16.h"

#include <algorithm>
#include <cstdio>

namespace viewer {
namespace {

constexpr std::uint32_t kCmdOpen = 57601;
constexpr std::uint32_t kCmdPrint = 57607;
constexpr std::uint32_t kCmdRecentFile1 = 57616;
constexpr std::uint32_t kCmdExit = 57665;
constexpr std::uint32_t kCmdAbout = 57664;
constexpr std::uint32_t kCmdHelpIndex = 57666;
constexpr std::uint32_t kCmdHelpUsing = 57668;
constexpr std::uint32_t kCmdHelpTopics = 57669;
constexpr std::uint32_t kCmdEmptyOption = 32815;
constexpr int kThumbnailRowCommands = 10;

constexpr int kToolbarHeight = 30;
constexpr int kStatusHeight = 24;
constexpr int kButtonWidth = 96;
constexpr int kGap = 2;
constexpr unsigned kStringFileIndicator = 634;
constexpr unsigned kStringPageOf = 577;

struct ToolButton {
    std::uint32_t command;
    const char* text;
};
constexpr ToolButton kToolButtons[] = {
    {kCmdOpen, "Open"},
    {kCmdPrint, "Print"},
    {kCmdThumbnailBar, "Thumbnails"},
    {kCmdHideAnnotations, "Annotations"},
    {kCmdMenuItems, "Menu items"},
};

struct Pane {
    int id;
    int width;   // 0: takes what the others leave
};
constexpr Pane kPanes[] = {{kStatusBarId, 0},  {kFilePaneId, 60}, {kPagePaneId, 100},
                           {kCapsPaneId, 44}, {kNumPaneId, 44},  {kScrollPaneId, 44}};

plat::DialogTemplate frameTemplate()
{
    using plat::ControlKind;
    plat::DialogTemplate tpl;
    tpl.id = 142;
    tpl.caption = kViewerTitle;
    for (const ToolButton& b : kToolButtons)
        tpl.controls.push_back({static_cast<int>(b.command), ControlKind::kButton, b.text});
    tpl.controls.push_back({kDocumentAreaId, ControlKind::kStatic, {}, plat::style::kGroupBox});
    for (const Pane& p : kPanes)
        tpl.controls.push_back({p.id, ControlKind::kStatic, {}, plat::style::kStatusPane});
    return tpl;
}

} // namespace

plat::Menu viewerFrameMenu()
{
    plat::Menu bar;
    plat::Menu& file = bar.appendPopup("&File");
    file.append(kCmdOpen, "&Open...\tCtrl+O");
    file.append(kCmdPrint, "&Print...\tCtrl+P");
    file.appendSeparator();
    file.append(kCmdRecentFile1, "Recent File");
    file.appendSeparator();
    file.append(kCmdExit, "E&xit");
    plat::Menu& view = bar.appendPopup("&View");
    view.append(static_cast<UINT>(kToolbarId), "&Toolbar");
    view.append(static_cast<UINT>(kCommentBarId), "&Annotation Toolbar");
    view.append(kCmdThumbnailBar, "T&humbnail Bar");
    plat::Menu& thumbs = view.appendPopup("Thumb&nails");
    thumbs.append(kCmdLargeThumbnails, "&Large");
    thumbs.append(kCmdPlainThumbnails, "&Plain");
    thumbs.append(kCmdThumbnailAnnotations, "With &Annotations");
    plat::Menu& rows = thumbs.appendPopup("&Rows");
    for (int k = 0; k < kThumbnailRowCommands; ++k)
        rows.append(kCmdThumbnailRows1 + static_cast<UINT>(k), std::to_string(k + 1));
    view.appendSeparator();
    view.append(kCmdHideAnnotations, "&Hide Annotations");
    plat::Menu& options = bar.appendPopup("&Options");
    options.append(kCmdMenuItems, "&Menu Items...");
    plat::Menu& help = bar.appendPopup("&Help");
    help.append(kCmdHelpIndex, "&Index");
    help.append(kCmdHelpUsing, "&Using Help");
    help.appendSeparator();
    help.append(kCmdAbout, "&About Viewer...");
    return bar;
}

CMainFrame::CMainFrame(FrameHost host) : Window(frameTemplate()), host_(std::move(host))
{
    setClassName(kViewerWindowClass);
    setPlacesControls(true);
    setAcceptDrops(true);
    setMinimumSize(480, 320);
}

CMainFrame::~CMainFrame()
{
    if (exists())
        destroy();
}

void CMainFrame::onCreate()
{
    setMenu(viewerFrameMenu());
    setTitle(kViewerTitle);
    if (host_.settings) {
        bool restricted = false;
        settingsPath_ = settingsFilePath(host_.settingsHost, restricted);
        settingsLoad(host_.settingsHost, settingsPath_, *host_.settings);
        thumbnailBarShown_ = host_.settings->thumbnailBarShown != 0;
        for (const Pane& p : kPanes)
            showControl(p.id, host_.settings->statusBarShown != 0);
    }
    setFileIndicator(false);
    move({rect().x, rect().y, 800, 600});
    layOut(800, 600);
}

void CMainFrame::onDestroy()
{
    if (!host_.settings)
        return;
    if (settingsPathOverride_.empty())
        settingsPathOverride_ = settingsPath_;
    SettingsHost saving = host_.settingsHost;
    saving.thumbnailBarVisible = [this] { return thumbnailBarShown_; };
    saving.statusBarVisible = [this] {
        const plat::Control* pane = control(kStatusBarId);
        return pane && pane->isVisible();
    };
    if (!settingsSave(saving, settingsPathOverride_, *host_.settings))
        return;   // a file that cannot be written is given up quietly
    // The toolbar layout stream starts empty again.
    plat::ComRef<plat::IStorage> file;
    if (plat::openDocfile(settingsPathOverride_.c_str(), plat::STGM_READWRITE | plat::STGM_SHARE_EXCLUSIVE, &file.p) !=
        plat::S_OK)
        return;
    const std::u16string name = plat::toUtf16(resourceString(host_.settingsHost.resources, kStringEmptyStream));
    plat::ComRef<plat::IStream> stream;
    if (!name.empty())
        file->CreateStream(name.c_str(), plat::STGM_READWRITE | plat::STGM_SHARE_EXCLUSIVE | plat::STGM_CREATE, 0, 0,
                           &stream.p);
    if (stream.p)
        stream.release()->Release();
    file->Commit(plat::STGC_DEFAULT);
}

void CMainFrame::onSize(int width, int height) { layOut(width, height); }

void CMainFrame::layOut(int width, int height)
{
    const int band = menu() ? plat::kPlacedMenuBarHeight : 0;   // the menu bar's
    int x = kGap;
    bool toolbarShown = false;
    for (const ToolButton& b : kToolButtons) {
        plat::Control* button = control(static_cast<int>(b.command));
        if (!button)
            continue;
        button->setPlacement({x, band + kGap, x + kButtonWidth, band + kToolbarHeight - kGap});
        x += kButtonWidth + kGap;
        toolbarShown = toolbarShown || button->isVisible();
    }
    const int top = band + (toolbarShown ? kToolbarHeight : 0);
    const plat::Control* message = control(kStatusBarId);
    const bool statusShown = message && message->isVisible();
    const int bottom = statusShown ? height - kStatusHeight : height;
    if (plat::Control* area = control(kDocumentAreaId))
        area->setPlacement({0, top, width, bottom});
    int fixed = 0;
    for (const Pane& p : kPanes)
        fixed += p.width + (p.width ? kGap : 0);
    int left = 0;
    for (const Pane& p : kPanes) {
        const int w = p.width ? p.width : std::max(0, width - fixed - kGap);
        if (plat::Control* pane = control(p.id))
            pane->setPlacement({left, height - kStatusHeight + kGap, left + w, height});
        left += w + kGap;
    }
}

bool CMainFrame::menuEnabled(std::uint32_t id)
{
    return !host_.menus || host_.menus->IsMenuIDEnabled(static_cast<std::int16_t>(id));
}

CommandState CMainFrame::updateCommand(std::uint32_t id)
{
    CommandState s;
    ViewSettings* set = host_.settings;
    const bool bar = thumbnailBarShown_;
    auto byManager = [&] {
        s.handled = true;
        s.enabled = menuEnabled(id);
        return s;
    };
    if (id == static_cast<std::uint32_t>(kToolbarId)) {
        // The frame's only bar window of these three; the others go on to other targets.
        s.handled = true;
        s.enabled = menuEnabled(id);
        const plat::Control* first = control(static_cast<int>(kToolButtons[0].command));
        s.checked = s.enabled && first && first->isVisible();
        return s;
    }
    if (id == static_cast<std::uint32_t>(kCommentBarId) || id == static_cast<std::uint32_t>(kThumbnailBarId)) {
        if (!menuEnabled(id)) {
            s.handled = true;
            s.enabled = false;
        }
        return s;
    }
    if (id == static_cast<std::uint32_t>(kPagePaneId) || id == static_cast<std::uint32_t>(kFilePaneId)) {
        s.handled = true;
        s.enabled = menuEnabled(id) && host_.hasActiveView && host_.hasActiveView();
        return s;
    }
    if (id == kCmdEmptyOption || id == kCmdMenuItems || id == kCmdExit)
        return byManager();
    if (id == kCmdHelpIndex || id == kCmdHelpUsing) {
        s.handled = true;
        s.enabled = false;
        return s;
    }
    if (!set)
        return s;
    s.handled = true;
    if (id == kCmdThumbnailAnnotations) {   // the menu manager is not asked
        s.enabled = bar;
        s.checked = bar && set->thumbnailAnnotations;
        return s;
    }
    if (id == kCmdHideAnnotations) {
        const bool v = (bar && set->thumbnailAnnotations) || !set->annotationsHidden;
        s.enabled = menuEnabled(id);
        s.checked = s.enabled && !v;
        return s;
    }
    if (id == kCmdPlainThumbnails || id == kCmdLargeThumbnails || id == kCmdThumbnailBar ||
        (id >= kCmdThumbnailRows1 && id < kCmdThumbnailRows1 + kThumbnailRowCommands)) {
        if (!menuEnabled(id)) {
            s.enabled = false;
            return s;
        }
        if (id == kCmdThumbnailBar) {
            s.checked = bar;
            return s;
        }
        if (id == kCmdPlainThumbnails) {
            s.enabled = bar;
            s.checked = set->plainThumbnails != 0;
            return s;
        }
        if (id == kCmdLargeThumbnails) {
            s.enabled = bar;
            s.checked = set->largeThumbnails != 0;
            return s;
        }
        const int k = static_cast<int>(id - kCmdThumbnailRows1);
        const int maxRows = host_.thumbnailMaxRows ? host_.thumbnailMaxRows() : 0;
        s.enabled = bar && maxRows > k;
        s.checked = set->thumbnailRows == k + 1;
        return s;
    }
    s.handled = false;
    return s;
}

void CMainFrame::refreshThumbnails(bool erase)
{
    (void)erase;   // the thumbnail bar repaints itself once it is there
}

void CMainFrame::showThumbnailBar(bool on)
{
    thumbnailBarShown_ = on;
    if (on && host_.settings && host_.settings->thumbnailRows == 0)
        host_.settings->thumbnailRows = 1;
    layOut(rect().width, rect().height);
}

void CMainFrame::toggleBar(int id, std::int32_t ViewSettings::*setting)
{
    bool now = false;
    for (const ToolButton& b : kToolButtons) {
        plat::Control* button = control(static_cast<int>(b.command));
        now = button && !button->isVisible();
        showControl(static_cast<int>(b.command), now);
    }
    (void)id;
    if (host_.settings)
        host_.settings->*setting = now ? 1 : 0;
    layOut(rect().width, rect().height);
}

bool CMainFrame::runCommand(std::uint32_t id)
{
    ViewSettings* set = host_.settings;
    auto updateAll = [&](bool flag) {
        if (host_.updateAllDocuments)
            host_.updateAllDocuments(flag);
    };
    if (id == static_cast<std::uint32_t>(kToolbarId)) {
        toggleBar(kToolbarId, &ViewSettings::documentToolbarShown);
        return true;
    }
    if (id == kCmdMenuItems) {
        if (host_.showMenuItems)
            host_.showMenuItems();
        return true;
    }
    if (id == kCmdEmptyOption || id == kCmdHelpIndex || id == kCmdHelpTopics)
        return true;
    if (!set)
        return false;
    const bool bar = thumbnailBarShown_;
    if (id == kCmdPlainThumbnails) {
        set->plainThumbnails = !set->plainThumbnails;
        refreshThumbnails(true);
    } else if (id == kCmdLargeThumbnails) {
        set->largeThumbnails = !set->largeThumbnails;
        refreshThumbnails(true);
        updateAll(true);
    } else if (id >= kCmdThumbnailRows1 && id < kCmdThumbnailRows1 + kThumbnailRowCommands) {
        const int rows = static_cast<int>(id - kCmdThumbnailRows1) + 1;
        if (set->thumbnailRows != rows) {
            set->thumbnailRows = rows;
            refreshThumbnails(true);
            updateAll(true);
        }
    } else if (id == kCmdThumbnailBar) {
        showThumbnailBar(!bar);
        refreshThumbnails(true);
        updateAll(true);
    } else if (id == kCmdThumbnailAnnotations) {
        set->thumbnailAnnotations = !(bar && set->thumbnailAnnotations);
        refreshThumbnails(!(bar && set->thumbnailAnnotations));
        updateAll(set->annotationsHidden != 0);
    } else if (id == kCmdHideAnnotations) {
        const bool v = (bar && set->thumbnailAnnotations) || !set->annotationsHidden;
        set->thumbnailAnnotations = v ? 0 : 1;
        set->annotationsHidden = v ? 1 : 0;
        refreshThumbnails(!(bar && set->thumbnailAnnotations));
        updateAll(set->annotationsHidden != 0);
    } else {
        return false;
    }
    return true;
}

void CMainFrame::onCommand(UINT id)
{
    if (!runCommand(id) && !(host_.applicationCommand && host_.applicationCommand(id)))
        Window::onCommand(id);
}

void CMainFrame::onInitMenuPopup(plat::Menu& menu)
{
    for (int i = 0; i < menu.count(); ++i) {
        plat::Menu::Item& item = menu.item(i);
        if (item.popup || item.isSeparator())
            continue;
        const CommandState s = updateCommand(item.id);
        if (!s.handled)
            continue;
        menu.enable(item.id, s.enabled);
        menu.check(item.id, s.checked);
    }
}

void CMainFrame::onClose()
{
    // An annotation being typed ends first; the frame stays for a second close.
    if (host_.endAnnotationEditing && host_.endAnnotationEditing())
        return;
    Window::onClose();
}

void CMainFrame::setStatusText(const std::string& text) { setItemText(kStatusBarId, text); }

void CMainFrame::setFileIndicator(bool on)
{
    setItemText(kFilePaneId, on ? resourceString(host_.settingsHost.resources, kStringFileIndicator)
                                : std::string(9, ' '));
}

void CMainFrame::setPageIndicator(unsigned page, unsigned count)
{
    setItemText(kPagePaneId, " " + std::to_string(page) +
                                 resourceString(host_.settingsHost.resources, kStringPageOf) + std::to_string(count));
}

} // namespace viewer
