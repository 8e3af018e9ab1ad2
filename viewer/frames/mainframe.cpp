// viewer/frames/mainframe.cpp — the viewer's main frame.
#include "viewer/frames/mainframe.h"

#include "viewer/frames/bardraw.h"
#include "viewer/frames/customizedlg.h"
#include "viewer/automation/handover.h"
#include "viewer/view/viewinput.h"
#include "viewer/view/viewpress.h"
#include "viewer/view/viewmenu.h"

#include "platform/comref.h"
#include "platform/dataobject.h"
#include "platform/gdiimage.h"
#include "platform/gdisurface.h"
#include "platform/imagelist.h"
#include "platform/menu.h"
#include "platform/slot.h"
#include "platform/storage.h"
#include "platform/utf16.h"
#include "platform/viewservices.h"
#include "platform/winuser.h"

#include <algorithm>
#include <cstdio>

namespace viewer {
namespace {

// Builds the viewer's top window: menus, tool buttons, status panes and thumbnail bar, and the
// layout that shares the window among them. Commands from menus, keys and posted messages pass
// through onCommand, which asks updateCommand whether they may run and then tries runCommand, the
// page's handler and the application's, in that order. The same updateCommand sets the menus as
// they open and the buttons in the idle pass, so what is greyed and what is refused agree.
// Settings and toolbar configuration are read in onCreate and written in onDestroy. Work on
// documents and views goes out through the hooks of host_, which may be empty.
constexpr std::uint32_t kCmdNew = 57600;
constexpr std::uint32_t kCmdOpen = 57601;
constexpr std::uint32_t kCmdConfigureEngines = 32848;
constexpr int kVirtualKeyF1 = 0x70;
constexpr std::uint32_t kCmdPrint = 57607;
constexpr std::uint32_t kCmdRecentFile1 = 57616;
constexpr std::uint32_t kCmdExit = 57665;
constexpr std::uint32_t kCmdAbout = 57664;
constexpr std::uint32_t kCmdHelpIndex = 57666;
constexpr std::uint32_t kCmdHelpUsing = 57668;
constexpr std::uint32_t kCmdHelpTopics = 57669;
constexpr const char* kToolbarTitle = "Toolbar";
// The toolbar's items before the user customises it: a separator is id 0.
constexpr std::uint32_t kDefaultToolbarItems[] = {kCmdOpen, kCmdPrint, 0, kCmdHideAnnotations};
// A stored configuration longer than this is not read.
constexpr std::size_t kMostConfigurationBytes = 64 * 1024;
// The commands are consecutive ids from kCmdThumbnailRows1 on, so kCmdThumbnailRows1 + 3 means
// four rows. The menu, updateCommand and runCommand share this count and must go on agreeing on
// the range.
constexpr int kThumbnailRowCommands = 10;

// The height of the toolbar's row and of the comment bar's row alike. Buttons stand in by kGap
// above and below, which makes them 30 - 2 * 2 = 26 high.
constexpr int kToolbarHeight = 30;
// The view's font needs this much for a pane's line, more than the bar's own font.
constexpr int kStatusMinHeight = 22;
constexpr int kButtonWidth = 96;
// Added once a button has a picture: 96 + 20 = 116 wide.
constexpr int kButtonPictureWidth = 20;
constexpr int kGap = 2;
constexpr unsigned kStringFileIndicator = 634;
constexpr unsigned kStringPageOf = 577;

struct ToolButton {
    std::uint32_t command;
    const char* text;
};
// The buttons that exist as controls, from left to right; kDefaultToolbarItems only fills the
// toolbar_ object. The first entry answers for the whole bar in barVisible, so it has to be shown
// and hidden together with the rest.
constexpr ToolButton kToolButtons[] = {
    {kCmdOpen, "Open"},
    {kCmdPrint, "Print"},
    {kCmdThumbnailBar, "Thumbnails"},
    {kCmdHideAnnotations, "Annotations"},
    {kCmdMenuItems, "Menu items"},
};

// The comment bar: the annotation tools' cells, each a button of its
// picture alone; a command the toolbar has a button for is not repeated.
constexpr int kCommentButtonWidth = 30;
constexpr int kCommentSeparatorWidth = 8;
// A button's control id is its command id. Without this test a command present in both bars would
// give the frame two controls of one id, and control(id) could not tell them apart.
bool isToolbarButton(std::uint32_t id)
{
    return std::any_of(std::begin(kToolButtons), std::end(kToolButtons),
                       [id](const ToolButton& b) { return b.command == id; });
}
// Built at the first call and kept, so the order is fixed for the program's run. Separators (0)
// are dropped at the start, at the end and next to another one, also where a toolbar command
// between two of them was left out: 0, A, 0, 0, B, 0 becomes A, 0, B. When the list is not empty
// its first entry is therefore a command, which barVisible relies on.
const std::vector<std::uint32_t>& commentButtons()
{
    static const std::vector<std::uint32_t> ids = [] {
        std::vector<std::uint32_t> kept;
        for (std::uint32_t id : rebuiltButtons(commentBarSlots(false)))
            if (!isToolbarButton(id) && !(id == 0 && (kept.empty() || kept.back() == 0)))
                kept.push_back(id);
        while (!kept.empty() && kept.back() == 0)
            kept.pop_back();
        return kept;
    }();
    return ids;
}

// The Annotate menu: the comment bar's tools and commands; 0 is a separator.
struct MenuEntry {
    std::uint32_t id;
    const char* text;
};
constexpr MenuEntry kAnnotateMenu[] = {
    {32793, "&Select"},        {32798, "&Text"},          {32859, "&Line"},     {32860, "&Arrow"},
    {32794, "&Rectangle\tCtrl+R"}, {32795, "&Ellipse"},   {32788, "&Highlight"}, {32866, "Stam&p"},
    {32787, "Pe&n"},           {32789, "Eras&e"},         {0, nullptr},         {32801, "Bring &Forward"},
    {32802, "Send &Backward"}, {32879, "&Delete"},        {32872, "Pr&operties..."}, {0, nullptr},
    {32927, "&Keep Tool"},
};

struct Pane {
    int id;
    int width;   // 0: takes what the others leave
};
constexpr Pane kPanes[] = {{kStatusBarId, 0},  {kFilePaneId, 60}, {kPagePaneId, 100},
                           {kCapsPaneId, 44}, {kNumPaneId, 44},  {kScrollPaneId, 44}};
// Runs parallel to kPanes: the same index gives the indicator here and the control's id and width
// there. A pane added, removed or moved in one table needs the same change in the other. The first
// entry is 0, the message pane, whose control is kStatusBarId.
constexpr std::uint32_t kIndicators[] = {0, kFilePaneId, kPagePaneId, kCapsPaneId, kNumPaneId, kScrollPaneId};
constexpr std::size_t kPaneCount = std::size(kIndicators);

// The system menu's commands.
constexpr UINT kSysRestore = 61728;
constexpr UINT kSysMove = 61456;
constexpr UINT kSysSize = 61440;
constexpr UINT kSysMinimize = 61472;
constexpr UINT kSysMaximize = 61488;

// The cursors of the annotation tools, by tool.
struct ToolCursorRow {
    int tool;
    unsigned cursor;
};
constexpr ToolCursorRow kToolCursors[] = {{1, 139}, {2, 135}, {3, 136}, {4, 137}, {5, 138}, {6, 134},
                                          {7, 142}, {8, 133}, {kToolNote, 175}, {kToolErase, 143}};
constexpr std::uint32_t kCursorBase = 0x10000;   // beside the platform's own cursors

// layOut and viewArea both take the height from here, so they reckon with the same status bar. A
// bar that asks for 18 gets 22, one that asks for 26 keeps 26.
int statusBandHeight(const COldStatusBar& bar) { return std::max<int>(bar.CalcFixedLayout().cy, kStatusMinHeight); }

// Controls carry their command's id, which lets the other methods reach a button with
// control(command). The comment bar's separators get no control; layOut leaves a gap for them. No
// positions are given here, as layOut places everything.
plat::DialogTemplate frameTemplate()
{
    using plat::ControlKind;
    plat::DialogTemplate tpl;
    tpl.id = 142;
    tpl.caption = kViewerTitle;
    for (const ToolButton& b : kToolButtons)
        tpl.controls.push_back({static_cast<int>(b.command), ControlKind::kButton, b.text, plat::style::kToolButton});
    for (std::uint32_t id : commentButtons())
        if (id != 0)
            tpl.controls.push_back({static_cast<int>(id), ControlKind::kButton, {}, plat::style::kToolButton});
    tpl.controls.push_back({kDocumentAreaId, ControlKind::kStatic, {}, plat::style::kGroupBox});
    for (const Pane& p : kPanes)
        tpl.controls.push_back({p.id, ControlKind::kStatic, {}, plat::style::kStatusPane});
    return tpl;
}

} // namespace

// The selection tool takes the frame's cursor, a tool with a row in kToolCursors its resource
// (tool 4 gives 137), and any other number a default ToolCursor. setToolCursor may still replace
// the note tool's answer.
ToolCursor toolCursor(int tool) noexcept
{
    if (tool == kToolSelect)
        return {ToolCursor::frameCursor, 0};
    for (const ToolCursorRow& row : kToolCursors)
        if (row.tool == tool)
            return {ToolCursor::resource, row.cursor};
    return {};
}

// Resource 139 becomes the handle 0x1008B. The offset must stay the same for whoever registers or
// looks up these cursors.
plat::CursorHandle viewerCursor(unsigned resourceId) noexcept { return plat::CursorHandle{kCursorBase + resourceId}; }

// The outer menu only holds the popup: onContextMenu takes item 0 and tracks that, so the popup
// has to stay first.
plat::Menu viewerClientMenu()
{
    plat::Menu menu;
    plat::Menu& area = menu.appendPopup("Documents");
    area.append(kCmdOpen, "&Open...");
    area.appendSeparator();
    area.append(static_cast<UINT>(kToolbarId), "&Toolbar");
    area.append(kCmdThumbnailBar, "T&humbnail Bar");
    area.append(kCmdHideAnnotations, "&Hide Annotations");
    area.appendSeparator();
    area.append(kCmdMenuItems, "&Menu Items...");
    return menu;
}

// Entries carry ids and texts alone; their greyed and checked states come from updateMenu. The key
// named after a tab is only text. The key itself is bound in onCreate by setAccelerators, so a
// changed key has to be changed in both places.
plat::Menu viewerFrameMenu()
{
    plat::Menu bar;
    plat::Menu& file = bar.appendPopup("&File");
    file.append(kCmdNew, "&New\tCtrl+N");
    file.append(kCmdOpen, "&Open...\tCtrl+O");
    file.append(kCmdPrint, "&Print...\tCtrl+P");
    file.append(57609, "Print Pre&view");
    file.append(32880, "Print &Options...");
    file.append(32878, "Summary &Info...");
    file.append(32884, "Re&build Thumbnails...");
    file.append(32852, "I&mage Fix...");
    file.append(32888, "Open in Associated Pro&gram");
    file.append(32780, "Put in &Repository");
    file.append(32855, "&Toggle Mark");
    file.append(57602, "&Close");
    file.append(57603, "&Save\tCtrl+S");
    file.appendSeparator();
    file.append(kCmdRecentFile1, "Recent File");
    file.appendSeparator();
    file.append(kCmdExit, "E&xit");
    plat::Menu& edit = bar.appendPopup("&Edit");
    edit.append(57634, "&Copy\tCtrl+C");
    edit.append(57637, "&Paste\tCtrl+V");
    edit.append(57632, "Cl&ear");
    edit.appendSeparator();
    edit.append(57856, "Insert &Object...");
    edit.append(32867, "Insert &Note");
    edit.appendSeparator();
    edit.append(32876, "&Open Object");
    edit.append(32874, "Object P&roperties...");
    plat::Menu& annotate = bar.appendPopup("&Annotate");
    for (const MenuEntry& entry : kAnnotateMenu) {
        if (entry.id == 0)
            annotate.appendSeparator();
        else
            annotate.append(entry.id, entry.text);
    }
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
    view.appendSeparator();
    appendPageCommands(view);
    plat::Menu& options = bar.appendPopup("&Options");
    options.append(kCmdMenuItems, "&Menu Items...");
    options.append(32850, "&Viewer Options...");
    options.append(kCmdConfigureEngines, "Configure &Engines...\tCtrl+E");
    plat::Menu& help = bar.appendPopup("&Help");
    help.append(kCmdHelpIndex, "&Index");
    help.append(kCmdHelpUsing, "&Using Help");
    help.appendSeparator();
    help.append(kCmdAbout, "&About Viewer...\tCtrl+F1");
    return bar;
}

// The initialiser of status_ reads host_, not the moved-from parameter, so host_ must be declared
// before status_ in the class. A host without settings ends the constructor early: thumbBar_ then
// stays null, and the code that uses the bar has to test for it.
CMainFrame::CMainFrame(FrameHost host)
    : Window(frameTemplate()), host_(std::move(host)), status_(host_.settingsHost.resources),
      systemMenu_(std::make_unique<plat::Menu>())
{
    systemMenu_->append(kSysRestore, "&Restore");
    systemMenu_->append(kSysMove, "&Move");
    systemMenu_->append(kSysSize, "&Size");
    systemMenu_->append(kSysMinimize, "Mi&nimize");
    systemMenu_->append(kSysMaximize, "Ma&ximize");
    systemMenu_->appendSeparator();
    systemMenu_->append(kSysCommandClose, "&Close\tAlt+F4");
    setClassName(kViewerWindowClass);
    setPlacesControls(true);
    setAcceptDrops(true);
    setRightToLeft(host_.rightToLeft);
    setMinimumSize(480, 320);
    toolMaster_.setResources(host_.settingsHost.resources);
    toolbar_.CreateBar(&toolMaster_, kToolbarTitle, static_cast<std::uint32_t>(kToolbarId));
    for (const std::uint32_t id : kDefaultToolbarItems)
        toolbar_.InsertItem(-1, id);
    toolbar_.RebuildButtons();
    if (!host_.settings)
        return;
    // Works on a copy of the host's hooks. Those that concern the frame itself are replaced
    // whatever the host gave, text and statusText only where it gave none. The lambdas capture
    // this, so the bar must not outlive the frame.
    ThumbBarHost bar = host_.thumbnails;
    // The bar's area is the view area with the bar's own band.
    bar.frameArea = [this] {
        // viewArea has already taken the bar's height off, so it is added back. With a window 600
        // high, a status bar of 22 and a thumbnail bar of 100, viewArea ends at 478 and the bar is
        // offered the room down to 578.
        plat::gdi::RECT area = viewArea();
        if (thumbnailBarShown_ && thumbBar_)
            area.bottom += thumbBar_->height();
        return area;
    };
    bar.relayout = [this](bool shown) {
        // Set before layOut, which reads it to decide whether the bar gets a band.
        thumbnailBarShown_ = shown;
        layOut(rect().width, rect().height);
    };
    if (!bar.text)
        bar.text = [this](unsigned id) { return resourceString(host_.settingsHost.resources, id); };
    if (!bar.statusText)
        bar.statusText = [this](const std::string& text) { setStatusText(text); };
    bar.frameWindow = [this]() -> plat::Window* { return this; };
    bar.updateMenu = [this](plat::Menu& menu) { updateMenu(menu); };
    bar.command = [this](unsigned id) { onCommand(id); };
    // The bar starts with one row of large thumbnails; the settings as they stand are kept.
    const ViewSettings kept = *host_.settings;
    thumbBar_ = std::make_unique<CThumbBar>(std::move(bar), *host_.settings);
    host_.settings->thumbnailRows = kept.thumbnailRows;
    host_.settings->largeThumbnails = kept.largeThumbnails;
}

// The window is destroyed here, while the object is still a whole CMainFrame: from the base
// class's destructor a virtual call would no longer reach this class's onDestroy, and the settings
// would not be written. The picture lists go afterwards, when the buttons that show them are gone.
CMainFrame::~CMainFrame()
{
    if (exists())
        destroy();
    for (plat::ImageListHandle list : {toolPictures_, toolPicturesOff_})
        if (list)
            plat::destroyImageList(list);
}

// Does its work once. The test of toolPictures_ makes a later call return at once, so neither list
// is made twice; a call that finds no strips or an empty picture size leaves the lists unmade.
void CMainFrame::showToolButtonPictures()
{
    const plat::gdi::Dc* normal = toolbar_.buttonStrip(true);
    const plat::gdi::Dc* greyed = toolbar_.buttonStrip(false);
    const int w = toolbar_.imageSize().cx, h = toolbar_.imageSize().cy;
    if (!normal || !greyed || w <= 0 || h <= 0 || toolPictures_)
        return;
    // One picture for each button whose command the catalogue draws.
    toolPictures_ = plat::createImageList(w, h, 1);
    toolPicturesOff_ = plat::createImageList(w, h, 1);
    // The strips hold their pictures row by row. With pictures of 16 by 15 in a strip 160 wide
    // there are 10 columns, and image 23 lies in column 3 of row 2, its corner at 48, 30.
    const int columns = normal->width() / w;
    int index = 0;
    std::vector<std::uint32_t> buttons;
    for (const ToolButton& b : kToolButtons)
        buttons.push_back(b.command);
    buttons.insert(buttons.end(), commentButtons().begin(), commentButtons().end());
    for (const std::uint32_t command : buttons) {
        const CToolbarItem* item = command ? toolMaster_.FindCatalogueItem(command) : nullptr;
        plat::Control* button = control(static_cast<int>(command));
        // Covers separators too, whose command 0 finds no item. A button passed over here stays
        // without a picture, and layOut then leaves it at its plain width.
        if (!item || item->isSeparator() || !button || columns <= 0)
            continue;
        const int image = static_cast<int>(item->image);
        const plat::gdi::RECT r{(image % columns) * w, (image / columns) * h, (image % columns) * w + w,
                                (image / columns) * h + h};
        // The face colour around the glyph (its corner) lets the button show through.
        plat::imageListAddMasked(toolPictures_, plat::gdi::imageOfSurface(*normal, r), plat::kMaskFromCorner);
        plat::imageListAddMasked(toolPicturesOff_, plat::gdi::imageOfSurface(*greyed, r), plat::kMaskFromCorner);
        button->setImageList(toolPictures_);
        button->setDisabledImageList(toolPicturesOff_);
        // The index moves on only after both lists have taken a picture, so one number picks the
        // normal and the greyed picture of the same button.
        button->setImage(index++);
    }
}

// The order matters: the settings are loaded before the panes, the comment bar and the thumbnail
// bar are shown or hidden by them, and the status bar gets its indicators before texts are written
// to its panes. The layout comes last, when visibility, pictures and the thumbnail bar are
// settled.
void CMainFrame::onCreate()
{
    setMenu(viewerFrameMenu());
    // The keys the menus name: new, open, print and save of the File menu,
    // copy and paste of the page's items, the engines' set-up and the about box.
    setAccelerators({{'N', plat::kAcceleratorControl, kCmdNew},
                     {'O', plat::kAcceleratorControl, kCmdOpen},
                     {'E', plat::kAcceleratorControl, kCmdConfigureEngines},
                     {kVirtualKeyF1, plat::kAcceleratorControl, kCmdAbout},
                     {'P', plat::kAcceleratorControl, kCmdPrint},
                     {'C', plat::kAcceleratorControl, 57634},
                     {'V', plat::kAcceleratorControl, 57637},
                     {'R', plat::kAcceleratorControl, 32794},
                     {'S', plat::kAcceleratorControl, 57603}});
    setTitle(kViewerTitle);
    if (host_.settings) {
        bool restricted = false;
        settingsPath_ = settingsFilePath(host_.settingsHost, restricted);
        settingsLoad(host_.settingsHost, settingsPath_, *host_.settings);
        thumbnailBarShown_ = host_.settings->thumbnailBarShown != 0;
        for (const Pane& p : kPanes)
            showControl(p.id, host_.settings->statusBarShown != 0);
        readToolbarConfiguration();
    }
    // A frame without settings shows its comment bar.
    for (std::uint32_t id : commentButtons())
        if (id != 0)
            showControl(static_cast<int>(id), !host_.settings || host_.settings->commentToolbarShown != 0);
    // Before the layout, because a toolbar button with a picture is wider.
    showToolButtonPictures();
    status_.Create(kStatusBarId);
    status_.SetIndicators(kIndicators, static_cast<int>(kPaneCount));
    for (std::size_t i = 0; i < kPaneCount; ++i)
        status_.SetPaneInfo(static_cast<int>(i), kIndicators[i], i == 0 ? kPaneStretch : 0, kPanes[i].width);
    for (std::size_t i = 0; i < kPaneCount; ++i)
        showPane(static_cast<int>(i));
    setFileIndicator(false);
    // Centred on the screen, clear of a desktop's bars along its edges.
    move({rect().x, rect().y, 800, 600});
    centerOn();
    if (thumbBar_)
        thumbBar_->window().setChildOf(handle(), 0, false);
    // A bar that could not be made counts as hidden; otherwise viewArea would take its height off
    // for a window that is not there.
    if (thumbBar_ && !thumbBar_->Create(handle(), thumbnailBarShown_, kThumbnailBarId))
        thumbnailBarShown_ = false;
    layOut(800, 600);
}

// Reading and writing both take the name from here, so they meet at the same stream. An empty name
// makes both leave the stream alone.
std::string CMainFrame::configurationStreamName() const
{
    return resourceString(host_.settingsHost.resources, kStringConfigStream);
}

// A missing file or stream is normal, for example at a first start, and leaves the default items
// without a word. Only a stream that is there but too long, or that toolMaster_ refuses, is
// reported.
void CMainFrame::readToolbarConfiguration()
{
    const std::u16string name = plat::toUtf16(configurationStreamName());
    plat::ComRef<plat::IStorage> file;
    if (name.empty() || settingsPath_.empty() ||
        plat::openDocfile(settingsPath_.c_str(), plat::STGM_READ | plat::STGM_SHARE_EXCLUSIVE, &file.p) != plat::S_OK)
        return;
    plat::ComRef<plat::IStream> in;
    if (file->OpenStream(name.c_str(), nullptr, plat::STGM_READ | plat::STGM_SHARE_EXCLUSIVE, 0, &in.p) != plat::S_OK)
        return;
    std::vector<plat::BYTE> bytes;
    plat::BYTE chunk[4096];
    plat::ULONG got = 0;
    // The length is tested before each read, so the bytes can pass the limit by at most one chunk:
    // 65536 + 4096 = 69632. That one step beyond is what tells a stream of exactly 65536 bytes,
    // which is accepted, from a longer one, which is refused without being read to its end.
    while (bytes.size() <= kMostConfigurationBytes && in->Read(chunk, sizeof chunk, &got) == plat::S_OK && got > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    if (bytes.empty())
        return;   // none stored: the bars keep their default items
    // An empty optional means the configuration was taken; a text is the reason it was not.
    std::optional<std::string> refused = bytes.size() > kMostConfigurationBytes
                                             ? std::optional<std::string>("the stored toolbar configuration is too long")
                                             : toolMaster_.loadConfiguration(bytes);
    if (refused && host_.settingsHost.message)
        host_.settingsHost.message("The toolbar configuration in " + settingsPath_ + " was not read: " + *refused);
}

// Saves in two steps: the settings first, then the toolbar configuration into a stream of the same
// file, which is opened again for it. If the first step fails the second is not tried. Without
// settings nothing is written at all.
void CMainFrame::onDestroy()
{
    if (!host_.settings)
        return;
    // The override wins when it is set. The customize dialog's reset clears it, and the save then
    // goes to the path the settings were read from.
    if (settingsPathOverride_.empty())
        settingsPathOverride_ = settingsPath_;
    // A copy, so that the two hooks below, which answer from the live frame, do not stay behind in
    // host_.
    SettingsHost saving = host_.settingsHost;
    saving.thumbnailBarVisible = [this] { return thumbnailBarShown_; };
    saving.statusBarVisible = [this] {
        const plat::Control* pane = control(kStatusBarId);
        return pane && pane->isVisible();
    };
    if (!settingsSave(saving, settingsPathOverride_, *host_.settings))
        return;   // a file that cannot be written is given up quietly
    // The toolbar configuration: the options and each bar's items.
    plat::ComRef<plat::IStorage> file;
    if (plat::openDocfile(settingsPathOverride_.c_str(), plat::STGM_READWRITE | plat::STGM_SHARE_EXCLUSIVE, &file.p) !=
        plat::S_OK)
        return;
    const std::u16string name = plat::toUtf16(configurationStreamName());
    plat::ComRef<plat::IStream> stream;
    if (!name.empty())
        file->CreateStream(name.c_str(), plat::STGM_READWRITE | plat::STGM_SHARE_EXCLUSIVE | plat::STGM_CREATE, 0, 0,
                           &stream.p);
    if (stream.p) {
        const std::vector<plat::BYTE> bytes = toolMaster_.storeConfiguration();
        plat::ULONG written = 0;
        // Both tests are needed, since a write can report success and still store fewer bytes than
        // asked.
        if (stream.p->Write(bytes.data(), static_cast<plat::ULONG>(bytes.size()), &written) != plat::S_OK ||
            written != bytes.size())
            return;   // a stream cut short is not committed
    }
    file->Commit(plat::STGC_DEFAULT);
}

void CMainFrame::onSize(int width, int height) { layOut(width, height); }

// An index outside the panes gives 0 rather than a read past the table. The cast comes after the
// test for negative values, which would otherwise turn into huge ones.
int CMainFrame::paneControl(int index) const noexcept
{
    return index >= 0 && static_cast<std::size_t>(index) < kPaneCount ? kPanes[index].id : 0;
}

// status_ keeps the text and the control only displays it, so a change to a pane of status_
// becomes visible through a call to this.
void CMainFrame::showPane(int index) { setItemText(paneControl(index), status_.paneShownText(index)); }

// Works from both ends towards the middle: menu, toolbar and comment bar take their rows from the
// top, status bar and thumbnail bar theirs from the bottom, and the document area gets what is
// left. It reads which controls are visible, so callers show or hide first and lay out afterwards.
// Without a menu, in a window 600 high with the toolbar, a status bar of 22 and a thumbnail bar of
// 100, the area runs from 30 to 600 - 22 - 100 = 478.
void CMainFrame::layOut(int width, int height)
{
    const int band = menu() ? plat::kPlacedMenuBarHeight : 0;   // the menu bar's
    int x = kGap;
    bool toolbarShown = false;
    // Hidden buttons are placed as well, but the row takes height only if at least one button is
    // visible.
    for (const ToolButton& b : kToolButtons) {
        plat::Control* button = control(static_cast<int>(b.command));
        if (!button)
            continue;
        // A picture beside the text takes its own room.
        const int width = kButtonWidth + (button->image() >= 0 ? kButtonPictureWidth : 0);
        button->setPlacement({x, band + kGap, x + width, band + kToolbarHeight - kGap});
        x += width + kGap;
        toolbarShown = toolbarShown || button->isVisible();
    }
    int top = band + (toolbarShown ? kToolbarHeight : 0);
    // The comment bar's row lies below the toolbar's.
    if (barVisible(kCommentBarId)) {
        x = kGap;
        for (std::uint32_t id : commentButtons()) {
            plat::Control* button = id ? control(static_cast<int>(id)) : nullptr;
            // A separator, and a command whose control is missing, both leave a gap of 8.
            if (!button) {
                x += kCommentSeparatorWidth;
                continue;
            }
            button->setPlacement({x, top + kGap, x + kCommentButtonWidth, top + kToolbarHeight - kGap});
            x += kCommentButtonWidth + kGap;
        }
        top += kToolbarHeight;
    }
    const plat::Control* message = control(kStatusBarId);
    const bool statusShown = message && message->isVisible();
    const int statusHeight = statusBandHeight(status_);
    int bottom = statusShown ? height - statusHeight : height;
    // The thumbnail bar lies at the bottom, above the status bar.
    if (thumbBar_ && thumbBar_->window().exists()) {
        if (thumbnailBarShown_) {
            // Never more than the bar's area, the view area with the bar.
            const int barHeight = std::min(thumbBar_->height(), std::max(bottom, 0));
            thumbBar_->setClientSize(width, barHeight);
            thumbBar_->window().move({0, bottom - barHeight, width, barHeight});
            bottom -= barHeight;
        }
        // After the move, so that a bar coming up does not flash at its former place.
        thumbBar_->window().show(thumbnailBarShown_);
    }
    if (plat::Control* area = control(kDocumentAreaId)) {
        // Copied by value, because placement() points at what setPlacement is about to change. At
        // the first layout there is no placement yet, the width is 0 and the host is not told of a
        // move.
        const plat::ControlRect before = area->placement() ? *area->placement() : plat::ControlRect{};
        // In a window too low for its bars the area shrinks to nothing instead of turning over:
        // top 60 and bottom 40 give 60 to 60.
        const plat::ControlRect after{0, top, width, std::max(bottom, top)};
        area->setPlacement(after);
        // The document windows over the area follow it (a bar shown or hidden).
        if (area->placement() && before != after && before.width() > 0 && host_.documentAreaMoved)
            host_.documentAreaMoved(before, after);
    }
    status_.setBarWidth(width);
    // The grip in the window's corner lies at the status bar's right end.
    const plat::SIZE least = minimumSize();
    status_.setSizeGrip(least.cx > 0 || least.cy > 0 ? kSizeGripSize : 0);
    for (int i = 0; i < status_.paneCount(); ++i) {
        // The pane's rectangle counts from the status bar's own top. With a height of 600, a bar
        // of 22 and r.top 2 the pane runs from 580 to the window's bottom edge at 600.
        const plat::gdi::RECT r = status_.paneRect(i);
        if (plat::Control* pane = control(paneControl(i)))
            pane->setPlacement({r.left, height - statusHeight + r.top, r.right, height});
    }
    // The idle pass would otherwise lay the frame out once more.
    layoutPending_ = false;
}

// Takes off only the bars at the bottom; the top stays 0 whatever bars lie there. It is therefore
// not the rectangle of kDocumentAreaId, and the thumbnail bar's hook depends on the bar's height
// having been taken off here.
plat::gdi::RECT CMainFrame::viewArea() const
{
    plat::gdi::RECT area{0, 0, rect().width, rect().height};
    const plat::Control* message = control(kStatusBarId);
    if (message && message->isVisible())
        area.bottom -= statusBandHeight(status_);
    if (thumbnailBarShown_ && thumbBar_)
        area.bottom -= thumbBar_->height();
    return area;
}

// Leaves the settings alone, unlike toggleBar, so that a bar hidden for a while is not saved as
// switched off by the user.
void CMainFrame::showToolbar(bool on)
{
    for (const ToolButton& b : kToolButtons)
        showControl(static_cast<int>(b.command), on);
    layOut(rect().width, rect().height);
}

// Changes the controls and the layout only; runCommand stores the setting itself when the user
// asked for the change.
void CMainFrame::showCommentBar(bool on)
{
    for (std::uint32_t id : commentButtons())
        if (id != 0)
            showControl(static_cast<int>(id), on);
    layOut(rect().width, rect().height);
}

// The three states are read before the first bar goes. The caller keeps the result and hands it to
// showBarsAfterPreview, so a bar that was hidden before the preview stays hidden after it.
CMainFrame::PreviewBars CMainFrame::hideBarsForPreview()
{
    const PreviewBars hidden{thumbnailBarShown_, barVisible(kCommentBarId), barVisible(kToolbarId)};
    if (hidden.thumbnails)
        showThumbnailBar(false);
    if (hidden.comments)
        showCommentBar(false);
    if (hidden.toolbar)
        showToolbar(false);
    return hidden;
}

void CMainFrame::showBarsAfterPreview(const PreviewBars& hidden)
{
    if (hidden.thumbnails)
        showThumbnailBar(true);
    if (hidden.comments)
        showCommentBar(true);
    if (hidden.toolbar)
        showToolbar(true);
}

// Neither the toolbar nor the comment bar has a control of its own, so its first button answers
// for it. That holds as long as a bar's buttons are shown and hidden as one. Any other id asks its
// own control, and a missing control counts as hidden.
bool CMainFrame::barVisible(int id) const
{
    if (id == kCommentBarId)
        id = commentButtons().empty() ? id : static_cast<int>(commentButtons().front());
    const plat::Control* bar = control(id == kToolbarId ? static_cast<int>(kToolButtons[0].command) : id);
    return bar && bar->isVisible();
}

// Without a menu manager everything is enabled. The manager takes signed 16-bit ids, so kCmdOpen,
// 57601, reaches it as 57601 - 65536 = -7935; its own table has to use the same form.
bool CMainFrame::menuEnabled(std::uint32_t id)
{
    return !host_.menus || host_.menus->IsMenuIDEnabled(static_cast<std::int16_t>(id));
}

// The first rule that matches decides, so the order of the blocks is part of the behaviour. An
// answer with handled false means there is no rule: menus keep the entry's state, buttons stay
// enabled and onCommand lets the command through. A handled, disabled answer also stops the
// command from running. This is not a pure question, as the last rule keeps its record in
// offByClient_.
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
        s.checked = s.enabled && barVisible(kToolbarId);
        return s;
    }
    if (id == static_cast<std::uint32_t>(kCommentBarId)) {
        s.handled = true;
        s.enabled = menuEnabled(id);
        s.checked = s.enabled && barVisible(kCommentBarId);
        return s;
    }
    if (id == static_cast<std::uint32_t>(kThumbnailBarId)) {
        // Only a switched-off bar is answered here; an enabled one goes back as not handled, with
        // its state untouched.
        if (!menuEnabled(id)) {
            s.handled = true;
            s.enabled = false;
        }
        return s;
    }
    if (id == static_cast<std::uint32_t>(kPagePaneId) || id == static_cast<std::uint32_t>(kFilePaneId)) {
        s.handled = true;
        // idleUpdate reads this to enable the two panes, which is how they grey when the last view
        // goes.
        s.enabled = menuEnabled(id) && host_.hasActiveView && host_.hasActiveView();
        return s;
    }
    if (id == kCmdCustomize || id == kCmdMenuItems || id == kCmdExit)
        return byManager();
    // No help file is shipped, and no list of recent files is kept: the
    // recent file's place stays greyed.
    if (id == kCmdHelpIndex || id == kCmdHelpUsing || id == kCmdRecentFile1) {
        s.handled = true;
        s.enabled = false;
        return s;
    }
    // Asked after the frame's own ids and before the rules that need settings, so a page's answer
    // wins over those below.
    if (host_.pageCommandState) {
        bool enabled = false, checked = false;
        if (host_.pageCommandState(id, enabled, checked))
            return {true, enabled, checked};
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
        // True while annotations show somewhere, in the thumbnails or on the pages, and the entry
        // is checked when they show in neither. With the bar hidden and annotationsHidden 1 it is
        // false, so the entry is checked. runCommand works out the same value and must stay in
        // step.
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
        // k counts from 0: for the entry "4" it is 3, which is enabled when the bar has room for
        // more than 3 rows and checked when the setting is 4. Without a thumbnail bar the most is
        // 0 and no entry is enabled.
        const int k = static_cast<int>(id - kCmdThumbnailRows1);
        const int maxRows = thumbBar_ ? thumbBar_->MaxRows() : 0;
        s.enabled = bar && maxRows > k;
        s.checked = set->thumbnailRows == k + 1;
        return s;
    }
    // A command without a rule here (printing, the options, opening files) is
    // greyed all the same while a client has it switched off, and given back
    // once switched on; other states of such commands are left alone.
    const auto was = std::find(offByClient_.begin(), offByClient_.end(), id);
    if (!menuEnabled(id)) {
        if (was == offByClient_.end())
            offByClient_.push_back(id);
        return {true, false, false};
    }
    if (was == offByClient_.end())
        return {false, true, false};
    // The first question after a client switches the command on again gets a handled, enabled
    // answer, which lifts the greying. The id then leaves the list, and later questions get
    // handled false, so that states set elsewhere are not overwritten.
    offByClient_.erase(was);
    return {true, true, false};
}

// Pages first, then the layout, then the drawing, which uses the size the layout has given the
// bar. Without the bar's window it does nothing, so callers need not test for it.
void CMainFrame::refreshThumbnails(bool erase)
{
    if (!thumbBar_ || !thumbBar_->window().exists())
        return;
    (void)erase;   // the bar draws every cell in view anew
    thumbBar_->RefreshPages();
    layOut(rect().width, rect().height);   // the rows may have changed the bar's height
    paintThumbnails();
}

// Tests only whether the bar is shown; the callers have to make sure that thumbBar_ exists. The
// surface is at least 1 by 1, also for a bar that has no size yet.
void CMainFrame::paintThumbnails()
{
    if (!thumbnailBarShown_)
        return;
    plat::gdi::Window surface(std::max(thumbBar_->clientWidth(), 1), std::max(thumbBar_->clientHeight(), 1),
                              plat::gdi::DeviceKind::trueColour);
    thumbBar_->DoPaint(surface.dc(), thumbBar_->clientWidth());
}

// To the bar, 0 rows means hidden, so a stored 0 is raised to 1 before showing. Once the bar has a
// window this method does not set thumbnailBarShown_ itself: the relayout hook given to the bar in
// the constructor does.
void CMainFrame::showThumbnailBar(bool on)
{
    ViewSettings* set = host_.settings;
    if (on && set && set->thumbnailRows == 0)
        set->thumbnailRows = 1;
    // Called only on the change from hidden to shown, and before the bar takes its room.
    if (on && !thumbnailBarShown_ && host_.thumbnailBarShowing)
        host_.thumbnailBarShowing();
    if (!thumbBar_ || !thumbBar_->window().exists()) {
        thumbnailBarShown_ = on;
        layOut(rect().width, rect().height);
        return;
    }
    // Hiding keeps the row count the bar shows again with.
    const int rows = set->thumbnailRows;
    // The count is put back after the call: with 3 rows, hiding passes 0 and leaves the setting at
    // 3, and the next showing passes 3 again. The settings cannot be null here, because the
    // constructor makes a bar only when the host has them.
    thumbBar_->SetRows(on ? rows : 0);
    set->thumbnailRows = rows;
}

// Each button is turned over by its own visibility, and the last one's new state becomes the
// setting. This relies on the toolbar's buttons being visible or hidden together.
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

// True means the command was taken, even where nothing changed; false passes it on to the page and
// the application in onCommand. It does not ask updateCommand, so a direct call also runs a
// command that is disabled at the moment.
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
    if (id == static_cast<std::uint32_t>(kCommentBarId)) {
        const bool on = !barVisible(kCommentBarId);
        showCommentBar(on);
        if (set)
            set->commentToolbarShown = on ? 1 : 0;
        return true;
    }
    if (id == kCmdMenuItems) {
        if (host_.showMenuItems)
            host_.showMenuItems();
        return true;
    }
    if (id == automation::kLoadFilesCommand) {
        // A second start handed its command line over: each file opens as a
        // document; an empty one (a start without a file) asks for files, once
        // the sender has its answer. The viewer comes to the top first, so
        // that the window of the last file opened is the top one inside it,
        // its caption the active one, as the status bar's page is its page.
        // The sender waits from here on until the files have opened, also
        // while a box of theirs waits for the person.
        automation::handOverTaken();
        bringToTop();
        for (const std::string& path : automation::takeLoadFiles(host_.settingsHost.profile)) {
            if (path.empty())
                plat::postMessage(handle(), plat::WM_COMMAND, kCmdOpen, 0);
            else if (host_.openDocumentFile)
                host_.openDocumentFile(path);
        }
        return true;
    }
    if (id == kCmdCustomize) {
        if (toolMaster_.SetCustomizeMode(true, handle())) {
            if (CCustomizeDialog* dialog = toolMaster_.customizeDialog()) {
                dialog->onHelp = [this] { runCommand(kCmdHelpTopics); };
                dialog->onResetSettingsPath = [this] { settingsPathOverride_.clear(); };
            }
        }
        return true;
    }
    // Taken without effect, so that they do not travel on to the other handlers.
    if (id == kCmdHelpIndex || id == kCmdHelpTopics)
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
        // Choosing the count already set neither redraws the bar nor tells the documents.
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
        // Annotations are about to disappear, so an annotation tool still in hand is exchanged for
        // the selection tool first. For example, with the bar shown, thumbnailAnnotations 1 and
        // annotationsHidden 1, v is true and the settings become 0 and 1; the next call finds v
        // false and turns both round.
        if (v && host_.selectSelectTool)
            host_.selectSelectTool();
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
    // A command its own update rule disables is dropped, however it came (a
    // key, a posted command of an automation client): what the menu would
    // not offer does not run.
    const CommandState state = updateCommand(id);
    // Both parts are needed: a state that is not handled says nothing about the command, whatever
    // its enabled holds.
    if (state.handled && !state.enabled)
        return;
    // Read from left to right, stopping at the first that takes the command; an empty hook counts
    // as one that does not. The base class gets what nobody took.
    if (!runCommand(id) && !(host_.pageCommand && host_.pageCommand(id)) &&
        !(host_.applicationCommand && host_.applicationCommand(id)))
        Window::onCommand(id);
}

void CMainFrame::onInitMenuPopup(plat::Menu& menu)
{
    if (&menu != systemMenu_.get()) {
        updateMenu(menu);
        return;
    }
    // The system menu: greyed as the menu manager says, its other states kept
    // (a command switched off without greying stays off).
    for (int i = 0; i < menu.count(); ++i) {
        plat::Menu::Item& item = menu.item(i);
        if (item.popup || item.isSeparator())
            continue;
        item.flags = menuEnabled(item.id) ? (item.flags & ~plat::MF_GRAYED) : (item.flags | plat::MF_GRAYED);
    }
}

// A row of tests, each of which can call the closing off. Steps that cannot be taken back come
// last, so a close refused on the way leaves the frame and its view as they were, apart from an
// annotation whose editing was ended.
void CMainFrame::onClose()
{
    // Asked during a drag on a page: once the drawing has counted.
    if (postAfterPress(handle(), plat::WM_CLOSE))
        return;
    // With the system menu's Close switched off the frame refuses to close, by whatever way the
    // request came.
    if (!systemMenu_ || !systemMenu_->isEnabled(kSysCommandClose))
        return;
    // An annotation being drawn or typed ends first; the frame stays for a second close.
    const std::uint16_t edited = host_.annotationBeingEdited ? host_.annotationBeingEdited() : 0xFFFF;
    // Both 0 and 0xFFFF mean that nothing is being edited; the second is also used when the host
    // has no such hook.
    if (edited != 0 && edited != 0xFFFF) {
        if (host_.endAnnotationEditing)
            host_.endAnnotationEditing();
        return;
    }
    // Asked while the view is still active, so that a refusal leaves it active.
    if (host_.mayCloseDocuments && !host_.mayCloseDocuments())
        return;
    if (host_.deactivateView)
        host_.deactivateView();
    Window::onClose();
}

// Goes down into the submenus, so one call on the outermost menu brings the whole tree up to date.
// An entry without a rule keeps the state it has.
void CMainFrame::updateMenu(plat::Menu& menu)
{
    for (int i = 0; i < menu.count(); ++i) {
        plat::Menu::Item& item = menu.item(i);
        if (item.popup) {
            updateMenu(*item.popup);
            continue;
        }
        if (item.isSeparator())
            continue;
        const CommandState s = updateCommand(item.id);
        if (!s.handled)
            continue;
        menu.enable(item.id, s.enabled);
        menu.check(item.id, s.checked);
    }
}

void CMainFrame::onContextMenu(int x, int y)
{
    const plat::Control* area = control(kDocumentAreaId);
    if (!area || !area->isVisible())
        return;
    const plat::ControlRect* a = area->placement();
    // The click comes in screen coordinates and the area's placement counts from the frame, so 500
    // on the screen with the frame at 100 is 400 here. The menu is tracked with the untouched x
    // and y. The right and bottom edges no longer belong to the area.
    const int cx = x - rect().x;
    const int cy = y - rect().y;
    if (!a || cx < a->left || cy < a->top || cx >= a->right || cy >= a->bottom)
        return;   // a press on the bars
    plat::Menu menu = viewerClientMenu();
    if (menu.count() == 0 || !menu.item(0).popup)
        return;
    plat::Menu& popup = *menu.item(0).popup;
    updateMenu(popup);
    plat::trackPopupMenu(popup, plat::TPM_RIGHTBUTTON, x, y, handle());
}

// Only asks whether files are offered and fetches nothing, as this runs again and again while the
// pointer moves.
DWORD CMainFrame::onDragOver(plat::IDataObject* data, const plat::DropPoint& at)
{
    (void)at;
    plat::FORMATETC files{plat::CF_HDROP, nullptr, plat::DVASPECT_CONTENT, -1, plat::TYMED_HGLOBAL};
    return data && data->QueryGetData(&files) == plat::S_OK ? plat::DROPEFFECT_COPY : plat::DROPEFFECT_NONE;
}

// Files dropped on a page view go to its document if the host takes them. Otherwise the first path
// that opens becomes a new document and the later ones are added to it: if a gives no document, b
// is opened next and c is added to b.
DWORD CMainFrame::onDrop(plat::IDataObject* data, const plat::DropPoint& at)
{
    if (!data)
        return plat::DROPEFFECT_NONE;
    plat::FORMATETC format{plat::CF_HDROP, nullptr, plat::DVASPECT_CONTENT, -1, plat::TYMED_HGLOBAL};
    plat::STGMEDIUM medium{};
    if (data->GetData(&format, &medium) != plat::S_OK)
        return plat::DROPEFFECT_NONE;
    const std::vector<std::string> files = plat::dropFileNames(medium.hGlobal);
    // The names are already copied into strings, so the medium can go before the files are opened.
    plat::ReleaseStgMedium(&medium);
    // A page view in the documents' area adds the files to its own document.
    if (at.controlId == kDocumentAreaId && host_.dropOnView && host_.dropOnView(at.x, at.y, files))
        return plat::DROPEFFECT_COPY;
    bringToTop();
    std::uintptr_t document = 0;
    for (const std::string& path : files) {
        if (path.empty() || path.size() > kDroppedPathLimit)
            continue;   // a name cut to the limit would open another file
        if (!document)
            document = host_.openDocumentFile ? host_.openDocumentFile(path) : 0;
        else if (host_.addFileToDocument)
            host_.addFileToDocument(document, path);
    }
    return plat::DROPEFFECT_COPY;
}

// Returns 1 when it has set a cursor and -1 to leave the choice to the base class; onMessage tells
// the two apart by the sign.
LRESULT CMainFrame::setToolCursor(WPARAM window, LPARAM hit)
{
    const int tool = host_.activeTool ? host_.activeTool() : -1;
    // hit packs two values: the hit test in the low 16 bits, read as signed because error codes
    // are negative, and the mouse message in the high 16. 0x02000001 gives hit test 1 and message
    // 0x0200.
    const auto hitTest = static_cast<std::int16_t>(static_cast<std::uint32_t>(hit) & 0xFFFF);
    const auto mouseMessage = static_cast<std::uint32_t>(hit) >> 16;
    const plat::WindowHandle under{static_cast<std::uint32_t>(window)};
    if (tool < 0 || mouseMessage == 0 || hitTest == kHitError || !host_.isPageView || !host_.isPageView(under))
        return -1;
    ToolCursor chosen = toolCursor(tool);
    if (tool == kToolNote) {
        if (!host_.notesAreAnnotations)
            return -1;
        // Once the note is placed the host is told to stop, and the arrow replaces the note cursor
        // in this same call rather than at the next movement.
        if (host_.notePlacingDone && host_.notePlacingDone()) {
            if (host_.stopPlacingNote)
                host_.stopPlacingNote();
            chosen = {ToolCursor::frameCursor, 0};
        }
    }
    if (chosen.kind == ToolCursor::platform)
        return -1;
    const plat::CursorHandle cursor =
        chosen.kind == ToolCursor::frameCursor ? plat::kArrowCursor : viewerCursor(chosen.resourceId);
    plat::setCursor(cursor);
    // Remembered by window for classCursor, which gives an empty handle for a window that never
    // got a cursor here.
    classCursors_[under.id] = cursor;
    return 1;
}

plat::CursorHandle CMainFrame::classCursor(plat::WindowHandle window) const
{
    const auto it = classCursors_.find(window.id);
    return it == classCursors_.end() ? plat::CursorHandle{} : it->second;
}

// Brings panes and buttons into line with updateCommand while the program has nothing else to do.
// The panes and the toolbar's buttons are touched only when their state differs, which spares
// needless repainting in a pass that runs often.
void CMainFrame::idleUpdate()
{
    if (host_.inPlaceItemSettled && host_.inPlaceItemSettled())
        layoutPending_ = false;   // the item's own layout stands
    for (const std::uint32_t id : {kFilePaneId, kPagePaneId}) {
        const int index = status_.CommandToIndex(id);
        const bool was = (status_.pane(index).style & kPaneDisabled) == 0;
        const bool now = updateCommand(id).enabled;
        if (was != now) {
            status_.EnablePane(index, now);
            showPane(index);
        }
    }
    // The toolbar's buttons are greyed while their commands are disabled.
    for (const ToolButton& b : kToolButtons) {
        const CommandState s = updateCommand(b.command);
        // A command without a rule keeps its button enabled.
        const bool on = !s.handled || s.enabled;
        if (toolbar_.IsButtonEnabled(b.command) == on)
            continue;
        toolbar_.SetButtonEnabled(b.command, on);
        if (plat::Control* button = control(static_cast<int>(b.command)))
            button->setEnabled(on);
    }
    // The comment bar's buttons follow their commands' states.
    if (barVisible(kCommentBarId))
        for (std::uint32_t id : commentButtons()) {
            plat::Control* button = id ? control(static_cast<int>(id)) : nullptr;
            if (!button)
                continue;
            const CommandState s = updateCommand(id);
            button->setEnabled(!s.handled || s.enabled);
            // The check mark is taken only from a handled answer, so a tool without a rule shows
            // as not pressed.
            button->setChecked(s.handled && s.checked ? 1 : 0);
        }
    if (layoutPending_)
        layOut(rect().width, rect().height);
}

// Messages answered here return at once; the others reach the base class, among them a cursor
// request that setToolCursor declined and a palette query for which no view realised a palette.
LRESULT CMainFrame::onMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kMsgSetCursor) {
        const LRESULT r = setToolCursor(wParam, lParam);
        if (r >= 0)
            return r;
    } else if (message == kMsgIdleUpdate) {
        idleUpdate();
        return 0;
    } else if (message == kMsgRepositoryDocument) {
        // The slot names the automation object only while it lives.
        plat::IDispatch* request =
            plat::Slot<plat::IDispatch>::fromId(static_cast<std::uint32_t>(lParam)).get();
        if (!request)
            return -1;
        if (host_.createRepositoryDocument)
            host_.createRepositoryDocument(request);
        return 0;
    } else if (message == kMsgPaletteChanged) {
        // wParam names the window that changed the palette. The frame's own change is not passed
        // on, because a view answering it could set off the next change.
        if (static_cast<std::uint32_t>(wParam) != handle().id && host_.viewPaletteChanged)
            host_.viewPaletteChanged();
        return 0;
    } else if (message == kMsgQueryNewPalette) {
        if (host_.realizeViewPalette && host_.realizeViewPalette())
            return 1;
    }
    return Window::onMessage(message, wParam, lParam);
}

void CMainFrame::setStatusText(const std::string& text)
{
    if (status_.SetWindowText(text))
        showPane(0);
}

// When off, the pane gets nine blanks rather than an empty text.
void CMainFrame::setFileIndicator(bool on)
{
    const int index = status_.CommandToIndex(kFilePaneId);
    status_.SetPaneText(index,
                        on ? resourceString(host_.settingsHost.resources, kStringFileIndicator) : std::string(9, ' '));
    showPane(index);
}

// The text between the two numbers, with any spaces around it, comes from the resources; only the
// blank in front is added here.
void CMainFrame::setPageIndicator(unsigned page, unsigned count)
{
    const int index = status_.CommandToIndex(kPagePaneId);
    status_.SetPaneText(index, " " + std::to_string(page) + resourceString(host_.settingsHost.resources, kStringPageOf) +
                                   std::to_string(count));
    showPane(index);
    // The thumbnail bar follows the page.
    if (thumbBar_ && thumbBar_->window().exists() && thumbnailBarShown_) {
        // The pages are refreshed before the current one is marked, so that the mark falls on the
        // list as it now stands, and the drawing follows both.
        thumbBar_->RefreshPages();
        thumbBar_->CurrentPageChanged();
        paintThumbnails();
    }
}

} // namespace viewer
