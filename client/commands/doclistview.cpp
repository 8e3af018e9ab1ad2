// client/commands/doclistview.cpp — the document list: rows of a result set
// in the columns of a view, opened into trees of related documents fetched
// on demand, sorted by the user's three-state column click, formatted by the
// view's rules, with a selection held to one kind and one parent.
//
// The list control is an owner-data list view: each shown row carries the
// index of its item as its data (the load order), and the texts are asked
// of this module when the view shows a row.

#include "client/commands/vyxdoclistview.h"

#include "client/commands/clcmdinternal.h"
#include "client/commands/doccmd.h"
#include "client/commands/searchcmd.h"
#include "client/commands/supportimage.h"
#include "client/dialogs/clientdlg.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/clientcfgrecords.h"
#include "core/objects/records/repocfgrecords.h"
#include "core/objects/session/docid.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/safestring.h"
#include "core/util/textutil.h"
#include "core/util/vyxlist.h"
#include "library/cache/vyxcache.h"
#include "platform/bytearray.h"
#include "platform/control.h"
#include "platform/shellicon.h"
#include "platform/variant.h"
#include "platform/viewservices.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

using namespace clcmd;

namespace {

// Item fields (172-byte result items).
constexpr DWORD kRowKindMask = 0xF;
// Says that a box is drawn for the row. On a document whose relations were not fetched yet it is
// only a promise: openRow takes it away when nothing is found.
constexpr DWORD kItemHasChildren = 0x10;
// Set while the rows below this one are in the shown list. Closing a parent leaves the mark on its
// descendants, so they come back open when the parent is opened again.
constexpr DWORD kItemOpen = 0x20;
// Set at the first opening whether or not the fetch brought relations, so a row asks for them
// once.
constexpr DWORD kItemFetched = 0x40;
// Spares repeated work while painting. An update that gives the item another result row must clear
// it.
constexpr DWORD kItemFormatted = 0x80;
constexpr std::size_t kItemFormat = 4;
constexpr std::size_t kItemColour = 8;
constexpr std::size_t kItemLevel = 24;
constexpr std::size_t kItemComponent = 36;
// The label begins where the 65 bytes of the component text end: 36 + 65 = 101.
constexpr std::size_t kItemLabel = 101;
constexpr std::size_t kItemTextSize = 65;
constexpr DWORD kFormatBold = 0x1, kFormatItalic = 0x2, kFormatColour = 0x4;
constexpr LONG kKindDocument = 0;
constexpr LONG kKindComponentGroup = 4;

// View configuration fields.
constexpr DWORD kViewShadeOddRows = 0x1;
constexpr DWORD kViewCompoundColumn = 0x2;
constexpr DWORD kViewLockColumn = 0x4;
constexpr DWORD kViewLockImage4 = 0x8;
constexpr DWORD kOddRowColour = 0xFFFFF0;

// A row's settings word and the state images that show it.
constexpr DWORD kSettingCheckedOut = 0x1;
constexpr DWORD kSettingCompound = 0x400;
constexpr DWORD kSettingLinked = 0x800;
constexpr DWORD kSettingLocked = 0x1000;
constexpr int kStateCheckedOut = 1;
constexpr int kStateCompound = 2;
constexpr int kStateLinked = 3;
constexpr int kStateLocked = 4;
constexpr int kStateImageWidth = 13;
constexpr DWORD kViewRelationTree = 0x10;
// The view's choice of relations to fetch. With none of these bits set a row can still carry a
// box, but opening it fetches nothing.
constexpr DWORD kViewRelationsToFetch = 0x20 | 0x40 | 0x80 | 0x100;
constexpr DWORD kViewDefaultColour = 0x000000;
constexpr DWORD kGreyText = 0x808080;

// The pictures of rows: the icons of classes and components, kept in the
// image cache under keys of the library and the name.
constexpr int kIconSide = 16;
constexpr int kIconListGrowth = 10;
constexpr char kKeySeparator = '\4';
constexpr char kClassKey = 'C';
constexpr char kComponentKey = 'D';
constexpr char kRuleImageKey = 'R';
constexpr char kFileTypeKey = 'F';
// The mode is tested as a whole word, where bit 3 of the second byte is 0x800. The asserts below
// stop the build if the record layouts shift under the fields read here.
constexpr DWORD kClassShowsIcon = 0x8u << 8;   // the second byte of the class's mode word
static_assert(offsetof(ClassCfg, dwMode) + 1 == 2429);
static_assert(offsetof(ClassCfg, achText8529) == 8529);
static_assert(offsetof(DTDCompCfg, achText151) == 573);
constexpr DWORD kFixedLibraryColumn = 3;
constexpr DWORD kFixedClassColumn = 4;
constexpr DWORD kFixedFileNameColumn = 6;
// The length counts the dot, so the longest extension accepted is a dot and 31 characters.
constexpr std::size_t kMaxFileExtension = 32;   // longer, it is no file type's
constexpr std::size_t kDocListCellTextSize = 1024;

// Format rules.
constexpr DWORD kRuleActionMask = 0xF;
// A rule's flags hold the action in the low four bits and the condition in the next four: 0x72 is
// action 2, bold, under condition 7, contains.
constexpr int kRuleConditionShift = 4;
enum RuleAction : DWORD { kRuleColour = 0, kRuleImage = 1, kRuleBold = 2, kRuleItalic = 3, kRuleGrey = 4 };
enum RuleCondition : DWORD { kEquals = 1, kNotEquals = 2, kContains = 7, kNotContains = 8 };

constexpr int kLevelIndent = 18;
constexpr int kBoxWidth = 18;
constexpr int kCharWidth = 7;
constexpr int kColumnPadding = 12;
constexpr int kSortColumnExtra = 24;
constexpr UINT kStateColumnTitle = 9000;
constexpr UINT kLoadingText = 5174;
constexpr UINT kRefreshingText = 5175;
constexpr UINT kRelationLabels[] = {5184, 5185, 5186};
constexpr LONG kFetchRelationsCmd = 228;
constexpr LONG kViewDataCmd = 210;
constexpr std::uint64_t kRowTextReserve = 586;   // of a row read back: the fixed fields

// ---- Fields of items and rows ---------------------------------------------------------

DocSearchResultItem* itemAt(DocListViewState* s, DWORD i)
{
    return i < s->results.dwNumItems ? &s->results.pItems.get()[i] : nullptr;
}
// Returned by reference so that callers set and clear single bits. The low four bits are the
// item's kind; overwriting the whole word with marks would turn a group into a document.
DWORD& flagsOf(DocSearchResultItem* item) { return item->dwState; }
LONG kindOf(const DocSearchResultItem* item) { return static_cast<LONG>(item->dwState & kRowKindMask); }
LONG levelOf(const DocSearchResultItem* item) { return static_cast<LONG>(item->dwLinkData); }

// Returns a copy of the child indexes, so a caller can add items or children while it walks them.
// An item without an index array gives an empty list.
std::vector<DWORD> childrenOf(const DocSearchResultItem* item)
{
    std::vector<DWORD> out;
    const DWORD* entries = static_cast<const DWORD*>(item->indexes.pArray.get());
    for (DWORD i = 0; entries && i < item->indexes.dwNumInList; ++i)
        out.push_back(entries[i]);
    return out;
}

// Reads one text of a result row, empty when the row is negative, the read fails or there is no
// text. The column number depends on format: callers pass a view column when it is set and a
// column of the result row, fixed fields first, when it is not. Column 0 is therefore the first
// view column in one case and the item id in the other.
std::string field(const DocListViewState* s, LONG row, DWORD column, BOOL format, LONG* isTime = nullptr)
{
    const char* text = nullptr;
    if (row < 0 || vyxdmobj_DocSearchResultsGetDocFieldString(&text, isTime, static_cast<DWORD>(row), column, format,
                                                              &s->results, format ? &s->display : nullptr) != S_OK)
        return {};
    return text ? text : "";
}

DWORD viewOptions(const DocListViewState* s) { return reinterpret_cast<const ViewCfg*>(s->viewCfg)->dwFlags; }
// The flat option wins over the view: a pane attached as flat shows no boxes or lines even when
// its view asks for a relation tree.
bool isTreeView(const DocListViewState* s)
{
    return !(s->dwOptions & kDocListFlat) && (viewOptions(s) & kViewRelationTree);
}

// ---- The shown rows ---------------------------------------------------------------------

plat::Control* listOf(const DocListViewState* s) { return plat::controlFromHandle(s->hList); }

// The control's row data is the one record of which items are shown and in what order. Opening,
// closing, sorting and loading read it here, change the copy and hand it back through showItems.
std::vector<DWORD> shownItems(const DocListViewState* s)
{
    std::vector<DWORD> out;
    if (plat::Control* list = listOf(s))
        for (int i = 0; i < list->itemCount(); ++i)
            out.push_back(list->itemData(i));
    return out;
}

// ---- Connector lines of the tree ------------------------------------------------------------

bool isHiddenGroup(const DocListViewState* s, const DocSearchResultItem* item)
{
    // Kind 1 is not among the hidden kinds, so its group node keeps a row of its own even when
    // groups are hidden.
    const LONG kind = kindOf(item);
    return (s->dwOptions & kDocListHideGroups) && kind >= 2 && kind <= 4;
}

// The level a row is shown at: its stored level less its hidden group nodes,
// whose members stand in their place.
LONG shownLevel(DocListViewState* s, const DocSearchResultItem* item)
{
    LONG level = levelOf(item);
    if (!(s->dwOptions & kDocListHideGroups))
        return level;
    // The step limit ends the walk even if parent links should form a ring.
    int steps = 0;
    for (LONG p = item->lParent; p >= 0 && steps < 1000; ++steps) {
        const DocSearchResultItem* parent = itemAt(s, static_cast<DWORD>(p));
        if (!parent)
            break;
        if (isHiddenGroup(s, parent))
            --level;
        p = parent->lParent;
    }
    return std::max<LONG>(level, 0);
}

// What painting needs for one row: its level, a bit k in through for each level whose vertical
// line passes this row, and whether the row's own line ends here.
struct RowLines {
    LONG level = 0;
    DWORD through = 0;
    bool lastChild = true;
};
// through has 32 bits and level is capped here before the bits are set, so the highest bit used is
// 31 and the shift stays in range.
constexpr LONG kMaxLineLevels = 32;

// The lines of the shown rows, worked out in one pass whenever the rows
// shown change (painting asks for a few rows at a time, many times over).
struct ShownLines {
    std::vector<DWORD> items;
    std::vector<RowLines> lines;
};
// Keyed by the address of the state. An entry must go when the state is cleared or freed, or a
// later state at the same address would start with foreign lines; forgetLines does that.
std::map<const DocListViewState*, ShownLines>& shownLinesByState()
{
    static std::map<const DocListViewState*, ShownLines> lines;
    return lines;
}

void forgetLines(const DocListViewState* s)
{
    shownLinesByState().erase(s);
}

// Answers from the stored pass when it still fits the list and works out the lines of the whole
// list when it does not. A row outside the list gets level 0 without lines.
RowLines linesOf(DocListViewState* s, int row)
{
    plat::Control* list = listOf(s);
    ShownLines& shown = shownLinesByState()[s];
    const std::size_t at = static_cast<std::size_t>(row);
    // The check costs little: same row count and same item at the asked row. A change elsewhere in
    // the list would slip past it, which is why showItems also drops the stored lines.
    if (!list || shown.items.size() != static_cast<std::size_t>(list->itemCount()) || at >= shown.items.size() ||
        shown.items[at] != list->itemData(row)) {
        shown.items = shownItems(s);
        shown.lines.assign(shown.items.size(), RowLines{});
        for (std::size_t r = 0; r < shown.items.size(); ++r)
            if (const DocSearchResultItem* item = itemAt(s, shown.items[r]))
                shown.lines[r].level = shownLevel(s, item);
        // From the bottom up: a row of level n has a later sibling when a row
        // of level n came since the last row of a lower level.
        std::vector<bool> later(kMaxLineLevels + 1, false);
        // For shown levels 0, 1, 2, 1 the last row finds no later level 1 and is a last child. The
        // level 2 row above it is a last child too, but gets bit 1 (0x2) because level 1 goes on
        // below. The first level 1 row is not a last child.
        for (std::size_t r = shown.items.size(); r-- > 0;) {
            RowLines& lines = shown.lines[r];
            const LONG level = std::min(lines.level, kMaxLineLevels);
            lines.lastChild = !later[static_cast<std::size_t>(level)];
            // Rows at the top draw no lines: their place carries none.
            for (LONG k = 1; k < level; ++k)
                if (later[static_cast<std::size_t>(k)])
                    lines.through |= 1u << k;
            later[static_cast<std::size_t>(level)] = true;
            // Deeper rows met so far are below this row and belong to it. Rows further up have
            // other parents, so the marks for deeper levels must start afresh.
            std::fill(later.begin() + level + 1, later.end(), false);
        }
    }
    return at < shown.lines.size() ? shown.lines[at] : RowLines{};
}

// Replaces the shown rows with the given items and keeps the selection on the items, not on the
// row numbers. It also serves to repaint an unchanged list, as when a row loses its box.
void showItems(DocListViewState* s, const std::vector<DWORD>& items)
{
    forgetLines(s);
    plat::Control* list = listOf(s);
    if (!list)
        return;
    // The selected items in order, looked up by halves: a sort of a long
    // list with many rows selected stays a pass over its rows.
    std::vector<DWORD> selected;
    // Must be read before the loop below gives the rows new data; afterwards the same row numbers
    // would lead to other items.
    for (int row : list->selectedItems())
        selected.push_back(list->itemData(row));
    std::sort(selected.begin(), selected.end());
    list->setVirtualItemCount(static_cast<int>(items.size()));
    for (std::size_t i = 0; i < items.size(); ++i) {
        list->setItemData(static_cast<int>(i), items[i]);
        // Set for each row, selected or not, so a selection left on a row number from the old
        // order is taken off.
        list->setItemSelected(static_cast<int>(i), std::binary_search(selected.begin(), selected.end(), items[i]));
    }
    list->redrawVirtualRows();
}

// ---- Sorting ----------------------------------------------------------------------------

bool looksLikeTime(const std::string& text, LONG isTime)
{
    return isTime != 0 || text.find(kSearchTimeMarker) != std::string::npos;
}

// Bytes go through unsigned char because tolower is undefined for negative values other than EOF.
// When one text begins the other, the shorter goes first: "ab" before "abc".
int compareIgnoringCase(const std::string& a, const std::string& b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int ca = std::tolower(static_cast<unsigned char>(a[i]));
        const int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Negative when item a goes before item b in the flat order.
int flatCompare(DocListViewState* s, DWORD a, DWORD b, LONG column)
{
    const LONG direction = s->userSort.lDirection;
    if (direction == 0 || column < 0)
        return a == b ? 0 : (a < b ? -1 : 1);
    LONG timeA = 0, timeB = 0;
    // Sorting compares the stored texts, not the ones formatted for display, so the fixed columns
    // have to be added to reach the property column. An item without a result row reads as empty.
    const std::string ta = field(s, itemAt(s, a)->lRow, kSearchFixedColumns + column, 0, &timeA);
    const std::string tb = field(s, itemAt(s, b)->lRow, kSearchFixedColumns + column, 0, &timeB);
    const int order = looksLikeTime(ta, timeA) || looksLikeTime(tb, timeB)
                          ? compareIgnoringCase(ta, tb)
                          : vyxutil_utlSortByNumberAndString(ta.c_str(), tb.c_str());
    return direction == 2 ? -order : order;
}

struct PathKey {
    std::string key;   // the ancestors' indexes, five digits each, top first
    DWORD top;
};

// Item 12 under 7 under 3 gets the key "0000300007" and top 3. An item at the top gets an empty
// key and is its own top, which treeCompare uses to put it before its descendants.
PathKey pathKey(DocListViewState* s, DWORD item)
{
    std::vector<DWORD> ancestors;
    DWORD top = item;
    for (LONG p = itemAt(s, item)->lParent; p >= 0 && ancestors.size() < 1000; p = itemAt(s, static_cast<DWORD>(p))->lParent) {
        ancestors.push_back(static_cast<DWORD>(p));
        top = static_cast<DWORD>(p);
    }
    std::string key;
    char digits[16];
    for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) {
        std::snprintf(digits, sizeof digits, "%05u", static_cast<unsigned>(*it));
        key += digits;
    }
    return {key, top};
}

// Keeps trees whole while sorting. Items of different trees are ordered by their top items, so a
// document takes its open rows along; within one tree the top row goes first.
int treeCompare(DocListViewState* s, DWORD a, DWORD b, LONG column)
{
    const PathKey ka = pathKey(s, a), kb = pathKey(s, b);
    if (ka.top != kb.top)
        return flatCompare(s, ka.top, kb.top, column);
    if (ka.key.empty() != kb.key.empty())
        return ka.key.empty() ? -1 : 1;
    // Equal keys mean the same parent. Members of a kind 2 or 3 group follow the user's column;
    // other siblings, such as the group nodes of a document, keep the order they were loaded in.
    if (ka.key == kb.key) {
        const LONG parent = itemAt(s, a)->lParent;
        const LONG parentKind = parent >= 0 ? kindOf(itemAt(s, static_cast<DWORD>(parent))) : -1;
        if (parentKind == 2 || parentKind == 3)
            return flatCompare(s, a, b, column);
        return a == b ? 0 : (a < b ? -1 : 1);
    }
    const std::size_t n = std::min(ka.key.size(), kb.key.size());
    return ka.key.compare(0, n, kb.key, 0, n);
}

void sortList(DocListViewState* s)
{
    LONG column = s->userSort.lColumn;
    // The user's sort holds a column of the control. With the extra state column in front, control
    // column 3 is view column 2, and column 0 becomes -1, for which flatCompare uses load order.
    if (s->dwOptions & kDocListRelationImages)
        --column;   // the state column comes first and compares equal
    std::vector<DWORD> items = shownItems(s);
    const bool flat = !isTreeView(s);
    // Two top items are compared directly, which saves building their ancestor keys. The sort is
    // stable so that rows with equal values do not change places at each click.
    std::stable_sort(items.begin(), items.end(), [&](DWORD a, DWORD b) {
        if (flat || (itemAt(s, a)->lParent < 0 && itemAt(s, b)->lParent < 0))
            return flatCompare(s, a, b, column) < 0;
        return treeCompare(s, a, b, column) < 0;
    });
    showItems(s, items);
}

// ---- Formatting -------------------------------------------------------------------------

bool ruleHolds(DWORD condition, const std::string& value, const std::string& text)
{
    switch (condition) {
    case kEquals:
    case kNotEquals: {
        const bool same = value.empty() ? text.empty() : equalsIgnoringCase(value, text);
        return condition == kEquals ? same : !same;
    }
    case kContains:
    case kNotContains: {
        std::string v = value, t = text;
        std::transform(v.begin(), v.end(), v.begin(), [](unsigned char c) { return std::tolower(c); });
        std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return std::tolower(c); });
        const bool found = value.empty() ? text.empty() : t.find(v) != std::string::npos;
        return condition == kContains ? found : !found;
    }
    default:
        return false;
    }
}

// The library record of a row's library (empty name: the desktop's current
// library), asked of the desktop only when a picture is to be loaded.
class RowLibrary {
public:
    explicit RowLibrary(std::string name) : name_(std::move(name)) {}
    // The record's contents are released here, then the pointer frees the record. A record that
    // could not be filled was dropped in get() and does not come this far.
    ~RowLibrary()
    {
        if (lib_)
            vyxdmobj_ClientLibFree(lib_.get());
    }
    RowLibrary(const RowLibrary&) = delete;
    RowLibrary& operator=(const RowLibrary&) = delete;

    ClientLib* get()
    {
        if (asked_)
            return lib_.get();
        // Marked before the desktop is asked, so a failure is remembered and one row's formatting
        // does not ask again for each picture.
        asked_ = true;
        auto lib = std::make_unique<ClientLib>();
        std::memset(static_cast<void*>(lib.get()), 0, sizeof *lib);
        if (vyxdsktpcmd_libraryGetClientLib(lib.get(), name_.empty() ? nullptr : name_.c_str(), nullptr) == S_OK)
            lib_ = std::move(lib);
        return lib_.get();
    }
    // The library's name: the row's, or the current library's.
    std::string name()
    {
        if (name_.empty())
            if (const ClientLib* lib = get())
                return fieldText(lib->session.hdr.achName, 0, sizeof lib->session.hdr.achName);
        return name_;
    }

private:
    std::string name_;
    std::unique_ptr<ClientLib> lib_;
    bool asked_ = false;
};

std::string imageKey(const std::string& library, char kind, const std::string& name)
{
    char key[kDocListImageKeySize] = {};
    // The kind letter keeps a class and a component of the same name apart, and the separator
    // keeps the parts from running together. The text is cut to fit the key size.
    std::snprintf(key, sizeof key, "%s%c%c%c%s", library.c_str(), kKeySeparator, kind, kKeySeparator, name.c_str());
    return key;
}

// The picture of a key from the image cache; a key met for the first time is
// entered, with what load gives when that is a picture. A key whose picture
// could not be had is not tried again.
template <class Load>
LONG cachedImage(DocListViewState* s, const std::string& key, Load load)
{
    const auto* entries = static_cast<const DocListImageCacheEntry*>(s->imageCache.pArray.get());
    for (DWORD i = 0; entries && i < s->imageCache.dwNumInList; ++i)
        if (fieldText(entries[i].achKey, 0, sizeof entries[i].achKey) == key)
            return (entries[i].dwFlags & kDocListImageLoaded) ? entries[i].lImage : -1;
    DocListImageCacheEntry entry{};
    // Image 0 is a valid index, so a picture that could not be had is told apart by -1 and the
    // missing loaded mark.
    entry.lImage = -1;
    vyxutil_utlSafeStrcpy(entry.achKey, sizeof entry.achKey, key.c_str());
    const LONG image = load();
    if (image >= 0) {
        entry.dwFlags |= kDocListImageLoaded;
        entry.lImage = image;
    }
    vyxutil_utlVyxListAdd(&s->imageCache, &entry, sizeof entry);
    return image;
}

// The icon a configuration names (a class's, when its mode asks for it; a
// component's), loaded through the library.
template <class Cfg>
LONG configuredIcon(DocListViewState* s, RowLibrary& library, LONG kind, const std::string& name)
{
    ClientLib* lib = name.empty() ? nullptr : library.get();
    if (!lib)
        return -1;
    ObjectRecord cfg(libraryType(lib), kind);
    if (!cfg || !readCachedObject(cfg.get(), kind, name, lib))
        return -1;
    const auto* record = reinterpret_cast<const Cfg*>(cfg.get());
    std::string icon;
    // The two record types have different fields, so the choice must be made at compile time: each
    // instance compiles only the branch that its record has.
    if constexpr (std::is_same_v<Cfg, ClassCfg>) {
        if (record->dwMode & kClassShowsIcon)
            icon = fieldText(record->achText8529, 0, sizeof record->achText8529);
    } else {
        icon = fieldText(record->achText151, 0, sizeof record->achText151);
    }
    return icon.empty() ? -1 : vyxdoclistview_LoadImage(s, icon.c_str(), lib);
}

// The extension of a file name with its dot (".dwg"); empty when it has
// none, or none a file type could be known by.
std::string docFileExtensionOf(const std::string& fileName)
{
    const std::size_t slash = fileName.find_last_of("/\\");
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = fileName.find_last_of('.');
    if (dot == std::string::npos || dot < start || dot + 1 == fileName.size() ||
        fileName.size() - dot > kMaxFileExtension)
        return {};
    return fileName.substr(dot);
}

// The desktop's small picture for the kind of a row's file, as a file
// manager shows it: asked of the desktop once per extension and kept in the
// image cache. The picture is the same in every library, so its key names
// none.
LONG docFileTypeIcon(DocListViewState* s, LONG row)
{
    const std::string extension = docFileExtensionOf(field(s, row, kFixedFileNameColumn, 0));
    // The empty library part gives a key that starts with the separator. A failed lookup is stored
    // too, and names without an extension share one entry.
    return cachedImage(s, imageKey(std::string(), kFileTypeKey, extension), [&]() -> LONG {
        // A name without extension is asked as one of no known type.
        const std::optional<plat::Image> picture = plat::shellSmallIcon("*" + extension, kIconSide);
        if (!picture)
            return -1;
        // The list is made when the first picture arrives. Code that needs the handle must read it
        // from the state after this call, not before.
        if (!plat::isImageList(s->imageList))
            s->imageList = plat::createImageList(kIconSide, kIconSide, kIconListGrowth);
        return plat::imageListAdd(s->imageList, *picture);
    });
}

// Works out the formatting of an item once: the view's rules for a document
// row, then the icon of its class, or of a component group's component.
void workOutFormatting(DocListViewState* s, DWORD index)
{
    DocSearchResultItem* item = itemAt(s, index);
    if (!item || (flagsOf(item) & kItemFormatted))
        return;
    DWORD format = 0;
    DWORD colour = kViewDefaultColour;
    LONG image = -1;
    // The first colour rule that holds wins, while grey replaces a colour set before it and blocks
    // the colour rules after it. Bold and italic add up, and of several picture rules that hold,
    // the last one counts.
    bool colourSet = false;
    const LONG kind = kindOf(item);
    const LONG row = item->lRow;
    const auto* view = reinterpret_cast<const ViewCfg*>(s->viewCfg);
    if (kind == kKindDocument && row >= 0) {
        RowLibrary library(field(s, row, kFixedLibraryColumn, 0));
        const auto* rules = static_cast<const ViewColumn*>(view->columns.pArray.get());
        for (DWORD r = 0; rules && r < view->columns.dwNumInList; ++r) {
            const ViewColumn& rule = rules[r];
            const DWORD action = rule.dwFlags & kRuleActionMask;
            const DWORD condition = (rule.dwFlags >> kRuleConditionShift) & 0xF;
            if (condition != kEquals && condition != kNotEquals && condition != kContains && condition != kNotContains)
                continue;
            if (action == kRuleColour && colourSet)
                continue;
            const std::string property = fieldText(&rule, offsetof(ViewColumn, achName), sizeof rule.achName);
            // Rules name a property; its place among the view's texts is the view column to read.
            // A rule on a property that the view does not list is skipped, since there is no text
            // to test.
            LONG column = -1;
            for (LONG p = 0; p < view->lTextCount && p < static_cast<LONG>(kViewTextCount); ++p)
                if (equalsIgnoringCase(fieldText(view, offsetof(ViewCfg, achTexts) + p * 65, 65), property))
                    column = p;
            if (column < 0)
                continue;
            // Read formatted, so the rule is tested against the text the user sees in the column.
            const std::string text = field(s, row, static_cast<DWORD>(column), 1);
            if (!ruleHolds(condition, fieldText(&rule, offsetof(ViewColumn, achText), sizeof rule.achText), text))
                continue;
            switch (action) {
            case kRuleColour: colour = static_cast<DWORD>(rule.lValue); colourSet = true; break;
            case kRuleGrey: colour = kGreyText; colourSet = true; break;
            case kRuleBold: format |= kFormatBold; break;
            case kRuleItalic: format |= kFormatItalic; break;
            case kRuleImage: {
                // Every row the rule applies to shows the same picture: it is
                // loaded once, as the class icons are.
                const std::string file = fieldText(&rule, offsetof(ViewColumn, achText2), sizeof rule.achText2);
                image = file.empty() ? -1 : cachedImage(s, imageKey(library.name(), kRuleImageKey, file), [&] {
                    ClientLib* lib = library.get();
                    return lib ? vyxdoclistview_LoadImage(s, file.c_str(), lib) : -1;
                });
                break;
            }
            default: break;
            }
        }
        // A rule's picture takes the place of the class icon. If the rule's file could not be
        // loaded, image is still -1 and the class icon is shown after all.
        if (image < 0) {
            const std::string className = field(s, row, kFixedClassColumn, 0);
            image = cachedImage(s, imageKey(library.name(), kClassKey, className), [&] {
                return configuredIcon<ClassCfg>(s, library, vyxDmObjTypeClassCfg, className);
            });
        }
    } else if (kind == kKindComponentGroup) {
        // A component group has no library of its own in view, so the row of its parent document
        // tells where the component's record is read. Without such a row the current library is
        // used.
        const DocSearchResultItem* parent = item->lParent >= 0 ? itemAt(s, static_cast<DWORD>(item->lParent)) : nullptr;
        RowLibrary library(parent && parent->lRow >= 0 ? field(s, parent->lRow, kFixedLibraryColumn, 0) : std::string());
        const std::string component = fieldText(item, kItemComponent, kItemTextSize);
        image = cachedImage(s, imageKey(library.name(), kComponentKey, component), [&] {
            return configuredIcon<DTDCompCfg>(s, library, vyxDmObjTypeDTDCompCfg, component);
        });
    }
    if (colourSet)
        format |= kFormatColour;
    item = itemAt(s, index);   // loading pictures may have asked the desktop
    // A colour already marked on the item keeps this result from being written. Whoever wants an
    // item worked out again must clear the colour bit along with kItemFormatted.
    if (item && !(item->dwState2 & kFormatColour)) {
        item->dwState2 = format;
        setWordAt(item, kItemColour, colour);
        item->lLink = image;
        flagsOf(item) |= kItemFormatted;
    }
}

// ---- Opening and closing rows -------------------------------------------------------------

void addChild(DocSearchResultItem* parent, DWORD child)
{
    vyxutil_utlVyxListAdd(&parent->indexes, &child, sizeof child);
}

std::string viewNameOf(const DocListViewState* s)
{
    return fieldText(s->viewCfg, offsetof(DmObjHeader, achName), sizeof(DmObjHeader::achName));
}

// The fixed view's columns are the list's own, in its view configuration and
// saved nowhere: the library is handed them as a search view, where a named
// view is read by its name.
bool showsFixedView(const DocListViewState* s)
{
    return equalsIgnoringCase(viewNameOf(s), kFixedViewName);
}

HRESULT fixedSearchView(BYTE* view, const DocListViewState* s, plat::HWND window, ClientLib* lib)
{
    return vyxsearchcmd_SearchViewGetFromViewCfg(view, reinterpret_cast<const DmObj*>(s->viewCfg), nullptr, window,
                                                 1, 1, lib);
}

// Fetches the relations of a document row through the relations command.
void fetchRelations(DocListViewState* s, DWORD index)
{
    const DWORD relations = viewOptions(s) & kViewRelationsToFetch;
    DocSearchResultItem* item = itemAt(s, index);
    if (!relations || kindOf(item) != kKindDocument || item->lRow < 0)
        return;
    DocId id{};
    if (vyxdmobj_DocIdGetFromDocSearchResults(&id, &s->results, static_cast<DWORD>(item->lRow)) != S_OK)
        return;
    auto lib = std::make_unique<ClientLib>();
    std::memset(static_cast<void*>(lib.get()), 0, sizeof *lib);
    const std::string library = field(s, item->lRow, 3, 0);
    if (vyxdsktpcmd_libraryGetClientLib(lib.get(), library.c_str(), nullptr) != S_OK)
        return;
    CommandRecord cmd(libraryType(lib.get()), kFetchRelationsCmd);
    if (cmd) {
        // The shift moves the view's bits to the command's places: 0x20 becomes 0x4, 0x40 becomes
        // 0x8, 0x80 becomes 0x10 and 0x100 becomes 0x20.
        setWordAt(cmd.get(), kCmdRelationsWanted, relations >> 3);
        // The relation rows come in the list's columns; a view that cannot
        // be built is left empty, and the library answers in its own.
        auto* view = reinterpret_cast<BYTE*>(textAt(cmd.get(), kCmdRelationsSearchView));
        if (showsFixedView(s))
            fixedSearchView(view, s, {}, lib.get());
        else
            vyxsearchcmd_SearchViewGet(view, nullptr, viewNameOf(s).c_str(), {}, 0, 0, lib.get());
        setCmdFlags(cmd.get(), flag::kInteractive, flag::kPerDocument);
        std::memcpy(textAt(cmd.get(), kCmdDocArea), &id, sizeof id);
        plat::Variant answer;
        if (vyxmaincmd_cmdProcess(nullptr, cmd.get(), &answer, {}, lib.get()) == S_OK) {
            DocSearchResults fetched{};
            if (vyxdmobj_DocSearchResultsCreateFromVariant(&fetched, &answer) == S_OK && fetched.dwNumItems > 0) {
                // The appended items start at this index, so it is the shift for each fetched
                // index. With 40 items before, fetched item 2 becomes 42 and its parent 0 becomes
                // 40.
                const DWORD first = s->results.dwNumItems;
                if (vyxdmobj_DocSearchResultsAppend(&s->results, &fetched) == S_OK) {
                    // The copy leaves the tree of the fetched items behind: it is
                    // built again among the list's items.
                    item = itemAt(s, index);
                    flagsOf(item) |= kItemHasChildren;
                    // The fetched set still holds the tree in its own numbering. It is the source
                    // for parents and children until it is freed below.
                    const DocSearchResultItem* source = fetched.pItems.get();
                    for (DWORD i = 0; i < fetched.dwNumItems; ++i) {
                        DocSearchResultItem* added = itemAt(s, first + i);
                        // Only the kind is taken over. Marks such as open or fetched belong to
                        // this list and start out clear.
                        added->dwState = source[i].dwState & kRowKindMask;
                        // Emptied before the shifted children are added, so that no unshifted
                        // index stays in the list beside them.
                        vyxutil_utlVyxListFree(&added->indexes, nullptr, sizeof(DWORD));
                        for (DWORD child : childrenOf(&source[i]))
                            addChild(added, first + child);
                        if (added->indexes.dwNumInList > 0)
                            flagsOf(added) |= kItemHasChildren;
                        // An item with a parent inside the fetched set needs just the shifted
                        // link; its level follows in the passes below.
                        if (source[i].lParent >= 0) {
                            added->lParent = static_cast<LONG>(first) + source[i].lParent;
                            continue;
                        }
                        // A top item of the fetched set becomes a child of the opened document.
                        // Both directions are set, the parent link and the child entry, since
                        // sorting and closing walk up while opening walks down.
                        added->lParent = static_cast<LONG>(index);
                        added->dwLinkData = static_cast<DWORD>(levelOf(item) + 1);
                        addChild(item, first + i);
                        const LONG kind = kindOf(added);
                        // Kinds 1, 2 and 3 take their label from messages 5184, 5185 and 5186.
                        // They have no text otherwise, because GetDispInfo shows the label for
                        // items without a result row.
                        if (kind >= 1 && kind <= 3) {
                            char label[kItemTextSize] = {};
                            vyxdmmsg_messagesGetVyxMsgStringFromId(label, sizeof label, kRelationLabels[kind - 1]);
                            setFieldText(added, kItemLabel, kItemTextSize, label);
                        }
                    }
                    // Levels below the new top items, parents before their children.
                    for (int pass = 0; pass < 8; ++pass)
                        for (DWORD i = 0; i < fetched.dwNumItems; ++i) {
                            DocSearchResultItem* added = itemAt(s, first + i);
                            if (source[i].lParent < 0)
                                continue;
                            const DocSearchResultItem* parent = itemAt(s, static_cast<DWORD>(added->lParent));
                            added->dwLinkData = static_cast<DWORD>(levelOf(parent) + 1);
                            // Documents inside the fetched tree get a box before their own
                            // relations are known, as loaded documents do.
                            if (kindOf(added) == kKindDocument)
                                flagsOf(added) |= kItemHasChildren;
                        }
                }
            }
            vyxdmobj_DocSearchResultsFree(&fetched);
        }
    }
    vyxdmobj_ClientLibFree(lib.get());
}

// The items shown below an open item, in the order of its children.
void appendOpened(DocListViewState* s, DWORD index, std::vector<DWORD>& out)
{
    for (DWORD child : childrenOf(itemAt(s, index))) {
        DocSearchResultItem* c = itemAt(s, child);
        if (!c)
            continue;
        const LONG kind = kindOf(c);
        // A hidden group has no row that could be opened, so its members are listed at once,
        // whatever the group's own open mark says.
        if ((s->dwOptions & kDocListHideGroups) && kind >= 2 && kind <= 4) {
            for (DWORD member : childrenOf(c)) {
                out.push_back(member);
                if (flagsOf(itemAt(s, member)) & kItemOpen)
                    appendOpened(s, member, out);
            }
            continue;
        }
        out.push_back(child);
        if (flagsOf(c) & kItemOpen)
            appendOpened(s, child, out);
    }
}

// Climbs the parent links from the item. The item itself does not count as its own descendant.
bool isDescendant(DocListViewState* s, DWORD item, DWORD ancestor)
{
    for (LONG p = itemAt(s, item)->lParent; p >= 0; p = itemAt(s, static_cast<DWORD>(p))->lParent)
        if (static_cast<DWORD>(p) == ancestor)
            return true;
    return false;
}

// The row must be a valid row of the list. The first opening fetches, later ones use the children
// already held.
void openRow(DocListViewState* s, int row)
{
    std::vector<DWORD> items = shownItems(s);
    const DWORD index = items[static_cast<std::size_t>(row)];
    DocSearchResultItem* item = itemAt(s, index);
    if (!(flagsOf(item) & kItemFetched)) {
        if (kindOf(item) == kKindDocument)
            fetchRelations(s, index);
        // Looked up again, because the fetch may have appended to the results since the pointer
        // was taken.
        item = itemAt(s, index);
        flagsOf(item) |= kItemFetched;
    }
    if (item->indexes.dwNumInList == 0)
        flagsOf(item) &= ~kItemHasChildren;
    // With nothing below, the list is still shown anew, which repaints the row without its box.
    if (!(flagsOf(item) & kItemHasChildren)) {
        showItems(s, items);
        return;
    }
    std::vector<DWORD> below;
    appendOpened(s, index, below);
    // For shown items 3, 5, 8, opening row 1 with 20 and 21 below gives 3, 5, 20, 21, 8.
    items.insert(items.begin() + row + 1, below.begin(), below.end());
    flagsOf(item) |= kItemOpen;
    showItems(s, items);
}

void closeRow(DocListViewState* s, int row)
{
    std::vector<DWORD> items = shownItems(s);
    const DWORD index = items[static_cast<std::size_t>(row)];
    auto end = items.begin() + row + 1;
    // Descendants stand directly under their row, so the run ends at the first item that is not
    // one. This relies on sorting keeping each tree together.
    while (end != items.end() && isDescendant(s, *end, index))
        ++end;
    items.erase(items.begin() + row + 1, end);
    // The open marks of the removed descendants are left alone, so reopening restores the tree as
    // it was.
    flagsOf(itemAt(s, index)) &= ~kItemOpen;
    showItems(s, items);
}

// The shown rows of documents by their item ids, for a load that skips or
// updates the documents already shown: each loaded row finds its match
// without a pass over the shown rows. An update gives a shown row another
// result row of the same item id, so the ids stay what they were indexed as.
class ShownDocuments {
public:
    ShownDocuments(DocListViewState* s, const std::vector<DWORD>& shown) : s_(s)
    {
        for (std::size_t i = 0; i < shown.size(); ++i)
            add(shown[i], i);
    }

    // The first shown row with the item id (and version); -1 for none.
    int find(const std::string& itemId, const std::string& version, bool matchVersion) const
    {
        const auto rows = byId_.find(itemId);
        if (rows == byId_.end())
            return -1;
        for (const Place& place : rows->second)
            if (!matchVersion || field(s_, itemAt(s_, place.item)->lRow, 1, 0) == version)
                return static_cast<int>(place.row);
        return -1;
    }

    void add(DWORD item, std::size_t row)
    {
        const DocSearchResultItem* shown = itemAt(s_, item);
        // Items without a result row, such as group nodes, have no id and are left out.
        if (shown && shown->lRow >= 0)
            byId_[field(s_, shown->lRow, 0, 0)].push_back({item, row});
    }

private:
    struct Place {
        DWORD item;
        std::size_t row;
    };
    DocListViewState* s_;
    std::unordered_map<std::string, std::vector<Place>> byId_;   // each id's rows in the shown order
};

// The state image slots of a document row's first column: the check-out
// state, and the compound and lock columns the view asks for.
int stateSlotCount(const DocListViewState* s)
{
    const DWORD options = viewOptions(s);
    int slots = (s->dwOptions & kDocListStateImages) ? 1 : 0;
    if (s->dwOptions & kDocListRelationImages)
        slots += ((options & kViewCompoundColumn) ? 1 : 0) + ((options & kViewLockColumn) ? 1 : 0);
    return slots;
}

// Widths are estimated from text lengths, not measured: 10 characters need 10 * 7 + 12 = 82. The
// widest of title and rows counts, and the texts of all shown rows are read for it.
void sizeColumns(DocListViewState* s)
{
    plat::Control* list = listOf(s);
    if (!list)
        return;
    const auto* view = reinterpret_cast<const ViewCfg*>(s->viewCfg);
    const std::vector<DWORD> items = shownItems(s);
    for (int c = 0; c < list->columnCount(); ++c) {
        int width = static_cast<int>(list->column(c)->text.size()) * kCharWidth + kColumnPadding;
        if (s->userSort.lDirection != 0 && c == s->userSort.lColumn)
            width += kSortColumnExtra;
        for (std::size_t r = 0; r < items.size(); ++r) {
            char text[1024] = {};
            vyxdoclistview_GetDispInfo(text, sizeof text, static_cast<int>(r), c, s);
            int need = static_cast<int>(std::strlen(text)) * kCharWidth + kColumnPadding;
            if (c == 0) {
                const DocSearchResultItem* item = itemAt(s, items[r]);
                // The numbers follow CustomDraw's indent, level * 18 + 19 in a tree and 4 in a
                // flat list, plus 16 for the icon. A row at level 2 thus adds 36 + 19 + 16 = 71.
                need += isTreeView(s) && item ? shownLevel(s, item) * kLevelIndent + 19 + 16 : 4 + 16;
                if (item && kindOf(item) == kKindDocument)
                    need += stateSlotCount(s) * kStateImageWidth;
            }
            width = std::max(width, need);
        }
        // The view's limit applies last, so it also cuts the room added for indent, pictures and
        // the sorted column.
        if (view->lValue1 && view->lValue2 > 0)
            width = std::min(width, static_cast<int>(view->lValue2));
        list->setColumnWidth(c, width);
    }
}

// The items a reading back takes, in list order: mode 0x2 the selected rows,
// 0x1 all rows, 0x4 the members of the parent's relation groups of the
// child types asked for. Only items with a result row.
std::vector<const DocSearchResultItem*> chosenItems(DocListViewState* s, LONG mode, const DocId* parent,
                                                     LONG childTypes, const char* componentName)
{
    std::vector<const DocSearchResultItem*> out;
    plat::Control* list = listOf(s);
    if (!list)
        return out;
    const auto take = [&](const DocSearchResultItem* item) {
        if (item && item->lRow >= 0)
            out.push_back(item);
    };
    const int rows = list->itemCount();
    // More rows than items means that the control and the results do not belong together; nothing
    // is taken then.
    if (rows == 0 || static_cast<DWORD>(rows) > s->results.dwNumItems)
        return out;
    if (mode & 0x2) {
        for (int row : list->selectedItems())
            take(itemAt(s, list->itemData(row)));
        return out;
    }
    if (mode & 0x1) {
        for (int row = 0; row < rows; ++row)
            take(itemAt(s, list->itemData(row)));
        return out;
    }
    if (!(mode & 0x4) || !parent)
        return out;
    // Members are chosen by component name only when bit 0x10 is set and a name is given.
    // Otherwise a component group is treated like other groups and its direct members are taken.
    const bool byComponent = (childTypes & 0x10) && componentName && *componentName;
    for (int row = 0; row < rows; ++row) {
        DocSearchResultItem* item = itemAt(s, list->itemData(row));
        // The first shown row with the parent's item id is used and the search ends there. The
        // version is not compared.
        if (!item || item->lRow < 0 || !equalsIgnoringCase(field(s, item->lRow, 0, 0), parent->id.holdfast.achItemId))
            continue;
        for (DWORD child : childrenOf(item)) {
            const DocSearchResultItem* c = itemAt(s, child);
            if (!c || c->indexes.dwNumInList == 0)
                continue;
            const LONG kind = kindOf(c);
            // Component groups go one step deeper: the member whose label is the component's name
            // is found first, and then its own children are taken.
            if (kind == kKindComponentGroup && byComponent) {
                for (DWORD member : childrenOf(c))
                    if (equalsIgnoringCase(fieldText(itemAt(s, member), kItemLabel, kItemTextSize), componentName))
                        for (DWORD m : childrenOf(itemAt(s, member)))
                            take(itemAt(s, m));
                continue;
            }
            // Kind 1 groups are left out here, kind 2 needs bit 0x4 and kind 3 needs bit 0x8;
            // remaining kinds are taken without a bit.
            const bool wanted = kind == 1   ? false
                                : kind == 2 ? (childTypes & 0x4) != 0
                                : kind == 3 ? (childTypes & 0x8) != 0
                                            : true;
            if (wanted)
                for (DWORD member : childrenOf(c))
                    take(itemAt(s, member));
        }
        break;
    }
    return out;
}

} // namespace

void vyxdoclistview_InitializeCtrl(plat::HWND list, BOOL multipleSelection)
{
    plat::Control* control = plat::controlFromHandle(list);
    if (!control)
        return;
    // In owner-data mode the control keeps row numbers and row data but no texts; it asks for
    // those through the row source set in Initialize.
    control->setStyle(plat::style::kOwnerData, true);
    control->setStyle(plat::style::kMultiSelect, multipleSelection != 0);
}

// Expects a state that was zeroed or used before, because it reads the options and the view
// already there. It can run again on the same state to change the options or the list.
HRESULT vyxdoclistview_Initialize(DocListViewState* state, const char* viewName, plat::HWND list,
                                  BOOL multipleSelection, BOOL stateImages, BOOL relationImages, BOOL flat)
{
    if (!state)
        return E_FAIL;
    state->hList = list;
    // Other option bits, such as hidden groups, survive a new call; just the three given as
    // parameters are replaced.
    const DWORD keep = state->dwOptions & ~(kDocListStateImages | kDocListRelationImages | kDocListFlat);
    state->dwOptions = keep | (stateImages ? kDocListStateImages : 0) | (relationImages ? kDocListRelationImages : 0) |
                       (flat ? kDocListFlat : 0);
    vyxdoclistview_InitializeCtrl(list, multipleSelection);
    if (plat::Control* control = listOf(state))
        control->setVirtualRowSource([state](int row, int column, plat::VirtualCell& cell) {
            vyxdoclistview_CellLook(&cell, row, column, state);
        });
    const auto* view = reinterpret_cast<const ViewCfg*>(state->viewCfg);
    // The desktop's view is loaded when no name is given and the state holds no view. Its failure
    // is not reported: the list then has no view columns and S_OK is returned.
    if ((!viewName || !*viewName) && !view->hdr.achName[0])
        vyxdoclistview_LoadViewFromDesktopLib(state, nullptr);
    return S_OK;
}

HRESULT vyxdoclistview_LoadViewFromDesktopLib(DocListViewState* state, const char* library)
{
    if (!state)
        return E_FAIL;
    ObjectRecord view(vyxLibTypeHoldfastMgr, vyxDmObjTypeViewCfg);
    plat::Variant sort, display;
    plat::HWND desktopList{};
    if (!view || vyxdsktpcmd_libraryGetViewData(view.get(), &sort, &display, &desktopList, library, nullptr) != S_OK)
        return E_FAIL;
    // The old view is released only after the new one was read, so a failed read leaves the
    // state's view in place.
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(state->viewCfg));
    vyxdmobj_ObjectCopy(reinterpret_cast<DmObj*>(state->viewCfg), view.get());
    // The bytes are copied only when their size is exactly that of the target. A value of another
    // size is passed over and the state keeps its former sort or columns.
    const auto copyBytes = [](void* to, std::size_t size, const VARIANT* from) {
        const auto bytes = plat::bytesOf(from);
        if (bytes.size() == size)
            std::memcpy(to, bytes.data(), size);
    };
    copyBytes(&state->userSort, sizeof state->userSort, &sort);
    copyBytes(&state->display, sizeof state->display, &display);
    return vyxdoclistview_InsertDocListColumns(state);
}

HRESULT vyxdoclistview_InsertDocListColumns(DocListViewState* state)
{
    plat::Control* list = state ? listOf(state) : nullptr;
    if (!list)
        return E_FAIL;
    list->clearColumns();
    // The count came in as raw bytes or from a caller, so it is held to the size of the column
    // array before it is used as an index limit.
    const DWORD count = std::min<DWORD>(state->display.dwCount, kDocListMaxColumns);
    // Puts the state column first, which moves each view column one place to the right. Sorting
    // and GetDispInfo subtract that one again. Without view columns there is no state column
    // either.
    if ((state->dwOptions & kDocListRelationImages) && count > 0)
        list->addColumn(rscText(kStateColumnTitle));
    for (DWORD c = 0; c < count; ++c)
        list->addColumn(fieldText(&state->display.columns[c], 0, sizeof state->display.columns[c].achDisplayName));
    // Starting widths from the titles alone; loading rows with sizing widens the columns to their
    // contents.
    for (int c = 0; c < list->columnCount(); ++c) {
        int width = static_cast<int>(list->column(c)->text.size()) * kCharWidth + kColumnPadding;
        if (state->userSort.lDirection != 0 && c == state->userSort.lColumn)
            width += 12;
        list->setColumnWidth(c, width);
    }
    return S_OK;
}

HRESULT vyxdoclistview_GetDocPropDefList(utlVyxList* definitions, plat::HWND window, BOOL showErrors, ClientLib* lib)
{
    if (!definitions || !lib)
        return E_FAIL;
    const CacheKeys keys = cacheKeys(lib);
    const LONG type = libraryType(lib);
    const HRESULT hr = vyxcache_clientReadDocPropDefList(definitions, keys.library, keys.cacheMachine, keys.soapUrl,
                                                         type, 1);
    // The message is optional, the error code is returned either way. The name given to the
    // message depends on the library type, with "viewprops" for vyxLibTypeVelcorDoc.
    if (hr != S_OK && showErrors) {
        char cacheName[65] = "viewprops";
        if (type != vyxLibTypeVelcorDoc)
            vyxdmobj_ObjectGetCacheName(cacheName, sizeof cacheName, vyxDmObjTypeDocPropDef);
        vyxclientdlg_FillOutAndDisplayError(hr, 0, lib, window, cacheName, nullptr, nullptr, nullptr, nullptr);
    }
    return hr;
}

HRESULT vyxdoclistview_GetDisplayPropertiesFromViewProperties(ViewDisplayProperties* display,
                                                              const ViewPropertyList* properties, plat::HWND window,
                                                              BOOL showErrors, ClientLib* lib)
{
    if (!display || !properties || !lib)
        return E_FAIL;
    // Cleared first, so a property without a definition keeps length, data type and attribute type
    // 0 and is still shown under its name.
    std::memset(display, 0, sizeof *display);
    // The user's date and time formats: an unreadable client configuration
    // leaves the default forms.
    ObjectRecord client(libraryType(lib), vyxDmObjTypeClientCfg);
    if (client && vyxdsktpcmd_clientLibraryGetLibAndClientCfg(nullptr, client.get(), lib, nullptr) == S_OK) {
        const auto* cfg = reinterpret_cast<const ClientCfg*>(client.get());
        vyxutil_utlSafeStrcpy(display->achDateFormat, sizeof display->achDateFormat, cfg->achText301);
        vyxutil_utlSafeStrcpy(display->achTimeFormat, sizeof display->achTimeFormat, cfg->achText304);
    }
    utlVyxList definitions{};
    // The list is freed on failure too, since the read may have filled part of it before it
    // stopped.
    if (vyxdoclistview_GetDocPropDefList(&definitions, window, showErrors, lib) != S_OK) {
        vyxdmobj_ObjectListFree(&definitions);
        return E_FAIL;
    }
    const LONG type = libraryType(lib);
    const DWORD wanted = std::min<DWORD>(properties->dwCount, kDocListMaxColumns);
    // Definitions are held at a fixed stride of kDmObjLargestSize, larger than or equal to the
    // record itself, so items must be fetched with that size and not by plain pointer steps.
    const DWORD defined = vyxutil_utlVyxListHeldCount(&definitions, kDmObjLargestSize);
    for (DWORD i = 0; i < wanted; ++i) {
        const std::string name = fieldText(properties->achNames[i], 0, sizeof properties->achNames[i]);
        ViewDisplayColumn& column = display->columns[i];
        // The property's own name serves as the title until a definition gives a display name that
        // is not empty.
        setFieldText(column.achDisplayName, 0, sizeof column.achDisplayName, name);
        for (DWORD d = 0; d < defined; ++d) {
            const auto* def = static_cast<const DocPropDef*>(vyxutil_utlVyxListItem(&definitions, d, kDmObjLargestSize));
            if (!equalsIgnoringCase(fieldText(def, offsetof(DmObjHeader, achName), 65), name))
                continue;
            const std::string shown = fieldText(def, offsetof(DocPropDef, achDisplayName), 65);
            if (!shown.empty())
                setFieldText(column.achDisplayName, 0, sizeof column.achDisplayName, shown);
            column.lMaxLength = def->lValueSize;
            // Takes bits 2 to 4 of the flags: 0x0C gives 3.
            column.lDataType = static_cast<LONG>((def->dwFlags >> 2) & 0x7);
            if (type == vyxLibTypeHoldfastMgr)
                column.lAttrType = static_cast<LONG>((def->dwTypeWord >> kPropDefDataTypeShift) &
                                                     ((1u << kPropDefDataTypeWidth) - 1));
            break;
        }
    }
    display->dwCount = wanted;
    vyxdmobj_ObjectListFree(&definitions);
    return S_OK;
}

// Adds rows to the list or, with updateExisting, renews those already shown. The results are
// copied or appended to the state, so the caller keeps ownership of its set. The user's sort is
// applied again at the end.
HRESULT vyxdoclistview_LoadDocList(DocListViewState* state, const DocSearchResults* results, BOOL skipExisting,
                                   BOOL updateExisting, BOOL sizeColumnsToo, BOOL matchVersion, ClientLib* /*lib*/,
                                   plat::HWND statusWindow)
{
    if (!state || !results)
        return E_FAIL;
    LONG opened = 0;
    std::vector<DWORD> shown = shownItems(state);
    // Items from this index on are the new ones. Taken before the append, it lets the loop below
    // leave the older items alone.
    const DWORD first = state->results.dwNumItems;
    if (results->dwNumItems > 0) {
        vyxdmmsg_dialogsStatusMsgDisplay(statusWindow, &opened, resources(), kVyxStatusAddLine, 0, kLoadingText);
        // Rows in the control without items behind them are leftovers; their indexes would point
        // at the wrong new items.
        if (!shown.empty() && state->results.dwNumItems == 0)
            shown.clear();
        // The first load frees what the empty set may still hold and copies, which also brings
        // over the library type and columns. Later loads append so that existing item indexes stay
        // valid.
        const HRESULT added = state->results.dwNumItems == 0 && state->results.dwNumRows == 0
                                  ? (vyxdmobj_DocSearchResultsFree(&state->results),
                                     vyxdmobj_DocSearchResultsCopy(&state->results, results))
                                  : vyxdmobj_DocSearchResultsAppend(&state->results, results);
        if (added != S_OK) {
            vyxdmmsg_dialogsStatusMsgDisplay({}, &opened, resources(), kVyxStatusClose, 0, 0);
            return added;
        }
    }
    const bool tree = isTreeView(state);
    std::optional<ShownDocuments> known;
    if (skipExisting || updateExisting)
        known.emplace(state, shown);
    for (DWORD i = first; i < state->results.dwNumItems; ++i) {
        DocSearchResultItem* item = itemAt(state, i);
        if (item->lParent >= 0 && static_cast<DWORD>(item->lParent) < first)
            continue;
        if (item->lParent >= 0)
            continue;   // members of a tree are shown when their row opens
        // Only items with a result row can be matched by id. The new item stays in the results
        // even when it gets no row of its own, so item indexes do not shift.
        if (item->lRow >= 0 && (skipExisting || updateExisting)) {
            const int match = known->find(field(state, item->lRow, 0, 0), field(state, item->lRow, 1, 0),
                                          matchVersion != 0);
            // An update adds no rows: a document that is not shown is passed over.
            if (updateExisting) {
                if (match >= 0) {
                    DocSearchResultItem* old = itemAt(state, shown[static_cast<std::size_t>(match)]);
                    // The shown item is pointed at the new result row and keeps its place, its
                    // children and its open mark.
                    old->lRow = item->lRow;
                    flagsOf(old) &= ~kItemFormatted;
                    // The colour bit must go as well, because workOutFormatting does not write
                    // over an item that has it.
                    old->dwState2 &= ~kFormatColour;
                }
                continue;
            }
            if (match >= 0)
                continue;
        }
        // In a tree a document gets its box before its relations are known; asking for them now
        // would cost a command per row.
        if (tree && !(flagsOf(item) & kItemFetched))
            flagsOf(item) |= kItemHasChildren;
        // Rows just accepted are entered too, so a document that occurs twice in one load is shown
        // once when existing ones are skipped. The position is taken before the push below, when
        // it equals the size.
        if (known)
            known->add(i, shown.size());
        shown.push_back(i);
    }
    showItems(state, shown);
    if (sizeColumnsToo)
        sizeColumns(state);
    if (state->userSort.lDirection != 0)
        sortList(state);
    vyxdmmsg_dialogsStatusMsgDisplay({}, &opened, resources(), kVyxStatusClose, 0, 0);
    return S_OK;
}

// Reads the rows for the ids through the view data command without touching the list. The result
// set is zeroed, not freed, so it must own nothing on entry; an empty id list gives an empty set
// and S_OK.
HRESULT vyxdoclistview_GetDocIdListResults(DocSearchResults* results, DocListViewState* state,
                                           const utlVyxList* docIds, plat::HWND parent, ClientLib* lib)
{
    if (!results || !state || !docIds || !lib)
        return E_FAIL;
    std::memset(static_cast<void*>(results), 0, sizeof *results);
    if (docIds->dwNumInList == 0)
        return S_OK;
    CommandRecord cmd(libraryType(lib), kViewDataCmd);
    if (!cmd)
        return E_OUTOFMEMORY;
    setWordAt(cmd.get(), kCmdFlags, 0x1823);
    setWordAt(cmd.get(), kCmdDocsPerBatch, 1000);
    if (showsFixedView(state)) {
        // Unlike in fetchRelations, a fixed view that cannot be built ends the read here, and the
        // caller gets the error.
        if (const HRESULT hr =
                fixedSearchView(reinterpret_cast<BYTE*>(textAt(cmd.get(), kCmdViewDataSearchView)), state, parent, lib);
            hr != S_OK)
            return hr;
    } else {
        setFieldText(cmd.get(), kCmdViewDataViewName, 65, viewNameOf(state));
    }
    // The command takes a list it may change, while the caller's is const, so it works on a copy
    // that is freed whatever the outcome.
    utlVyxList ids{};
    vyxdmobj_DocIdListAppend(&ids, docIds);
    plat::Variant answer;
    HRESULT hr = vyxmaincmd_cmdProcess(&ids, cmd.get(), &answer, parent, lib);
    vyxdmobj_DocIdListFree(&ids);
    if (hr == S_OK)
        hr = vyxdmobj_DocSearchResultsCreateFromVariant(results, &answer);
    return hr;
}

// Reads first and loads after, so a failed read leaves the shown rows as they are. The rows read
// are freed in both cases, since the list keeps its own copy.
HRESULT vyxdoclistview_LoadDocIdListResults(DocListViewState* state, const utlVyxList* docIds, BOOL skipExisting,
                                            plat::HWND parent, ClientLib* lib)
{
    DocSearchResults read{};
    HRESULT hr = vyxdoclistview_GetDocIdListResults(&read, state, docIds, parent, lib);
    if (hr == S_OK)
        hr = vyxdoclistview_LoadDocList(state, &read, skipExisting, 0, 1, 0, lib, parent);
    vyxdmobj_DocSearchResultsFree(&read);
    return hr;
}

HRESULT vyxdoclistview_RefreshDocIdListResults(DocListViewState* state, const utlVyxList* docIds, LONG /*unused*/,
                                               BOOL matchVersion, plat::HWND parent, ClientLib* lib)
{
    LONG opened = 0;
    vyxdmmsg_dialogsStatusMsgDisplay(parent, &opened, resources(), kVyxStatusAddLine, 0, kRefreshingText);
    DocSearchResults read{};
    HRESULT hr = vyxdoclistview_GetDocIdListResults(&read, state, docIds, parent, lib);
    // Updates the rows already shown and leaves the column widths alone, so the list does not jump
    // under the user. Ids that are not shown add nothing.
    if (hr == S_OK)
        vyxdoclistview_LoadDocList(state, &read, 0, 1, 0, matchVersion, lib, parent);
    vyxdmobj_DocSearchResultsFree(&read);
    vyxdmmsg_dialogsStatusMsgDisplay({}, &opened, resources(), kVyxStatusClose, 0, 0);
    return hr;
}

// Empties the list for new rows but keeps view, columns, options and sort. The row source stays
// attached as well.
void vyxdoclistview_ClearResults(DocListViewState* state)
{
    if (!state)
        return;
    // The control's rows go first, so it has none left to ask for once their items are freed.
    if (plat::Control* list = listOf(state))
        list->setVirtualItemCount(0);
    forgetLines(state);
    // The image list and the image cache must go together: the cache holds indexes into the list,
    // and with a new list they would name the wrong pictures.
    if (state->imageList)
        plat::destroyImageList(state->imageList);
    state->imageList = {};
    vyxutil_utlVyxListFree(&state->imageCache, nullptr, 144);
    vyxdmobj_DocSearchResultsFree(&state->results);
}

// Ends the use of the state, including its view. The state is zeroed at the end and can then be
// initialized again.
void vyxdoclistview_Free(DocListViewState* state)
{
    if (!state)
        return;
    // Done before anything is freed, because painting would otherwise reach the state through the
    // address kept in the source.
    if (plat::Control* list = listOf(state))
        list->setVirtualRowSource({});
    forgetLines(state);
    vyxdmobj_DocSearchResultsFree(&state->results);
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(state->viewCfg));
    vyxutil_utlVyxListFree(&state->imageCache, nullptr, 144);
    if (state->imageList)
        plat::destroyImageList(state->imageList);
    std::memset(static_cast<void*>(state), 0, sizeof *state);
}

// Gives the text of one cell. A row or item that does not exist leaves the text empty and still
// returns S_OK, so painting during a change of rows shows a blank cell and no error.
HRESULT vyxdoclistview_GetDispInfo(char* text, DWORD size, int row, int column, DocListViewState* state)
{
    if (!text || size == 0 || !state)
        return E_FAIL;
    text[0] = '\0';
    plat::Control* list = listOf(state);
    if (!list || row < 0 || row >= list->itemCount() || state->results.dwNumItems == 0)
        return S_OK;
    DocSearchResultItem* item = itemAt(state, list->itemData(row));
    if (!item)
        return S_OK;
    // Turns the control's column into the view's. With the state column in front, control column 0
    // becomes -1 and has no text.
    int c = column;
    if (state->dwOptions & kDocListRelationImages)
        --c;
    if (c < 0)
        return S_OK;
    std::string value;
    // Result rows show the view's column in display format. Items without a result row, such as
    // group nodes, show their label in the first view column and nothing in the others.
    if (item->lRow >= 0)
        value = field(state, item->lRow, static_cast<DWORD>(c), 1);
    else if (c == 0)
        value = fieldText(item, kItemLabel, kItemTextSize);
    vyxutil_utlSafeStrcpy(text, size, value.c_str());
    return S_OK;
}

HRESULT vyxdoclistview_CustomDraw(DocListRowFormat* format, int row, DocListViewState* state)
{
    plat::Control* list = state ? listOf(state) : nullptr;
    if (!format || !list || row < 0 || row >= list->itemCount())
        return E_FAIL;
    const DWORD index = list->itemData(row);
    if (!itemAt(state, index))
        return E_FAIL;
    // Formatting is worked out at the first painting of a row, so rows that are not scrolled into
    // view cost no library or picture access.
    workOutFormatting(state, index);
    // Fetched after the formatting, which may ask the desktop while it loads pictures.
    DocSearchResultItem* item = itemAt(state, index);
    *format = {};
    format->bold = (item->dwState2 & kFormatBold) ? 1 : 0;
    format->italic = (item->dwState2 & kFormatItalic) ? 1 : 0;
    format->colourSet = (item->dwState2 & kFormatColour) ? 1 : 0;
    format->colour = wordAt(item, kItemColour);
    const DWORD options = viewOptions(state);
    // Shading goes by the row's place in the list, not by the item, so it stays alternating after
    // a sort.
    format->background = (options & kViewShadeOddRows) && (row % 2) == 1 ? kOddRowColour : kDocListNoColour;
    const ListViewImages& images = listViewImages();
    format->states = images.states;
    // The icon: a document row's own, a group node's of its kind (a
    // component group its own when it has one).
    const LONG kind = kindOf(item);
    format->image = item->lLink;
    if (kind == kKindDocument && item->lLink < 0)
        // A document row without a picture of its own shows the desktop's
        // picture for the kind of its file.
        format->image = item->lRow >= 0 ? docFileTypeIcon(state, item->lRow) : -1;
    // Read after docFileTypeIcon, since that call may be the one that creates the list.
    format->icons = state->imageList;   // made by the first picture loaded
    // Group nodes draw from the shared node pictures: kinds 1 to 3 use the picture of their own
    // number, and a component group without an icon uses picture 0.
    if (kind != kKindDocument && (kind != kKindComponentGroup || item->lLink < 0)) {
        format->icons = images.nodes;
        format->image = kind >= 1 && kind <= 3 ? static_cast<int>(kind) : 0;
    }
    const bool tree = isTreeView(state);
    const RowLines lines = tree ? linesOf(state, row) : RowLines{};
    format->level = lines.level;
    // In a tree a row at level 2 starts at 2 * 18 + 18 + 1 = 55, which leaves 18 for the box; in a
    // flat list it starts at 4.
    format->indent = tree ? lines.level * kLevelIndent + kLevelIndent + 1 : 4;
    if (tree && (flagsOf(item) & kItemHasChildren))
        format->box = (flagsOf(item) & kItemOpen) ? 2 : 1;
    format->lineColour = tree && lines.level > 0 ? kDocListLineColour : kDocListNoColour;
    format->linesThrough = lines.through;
    format->lastChild = lines.lastChild ? 1 : 0;
    // The state images of a document row, each slot in its place.
    const DWORD* settingsOfRows = state->results.pRowValues.get();
    // The settings lie per result row, so they are indexed by lRow and not by the item's index. A
    // missing array or a row beyond the count reads as no settings.
    const DWORD settings = kind == kKindDocument && item->lRow >= 0 && settingsOfRows &&
                                   static_cast<DWORD>(item->lRow) < state->results.dwNumRows
                               ? settingsOfRows[item->lRow]
                               : 0;
    // A slot without a picture is filled with -1 and still counts, so the pictures after it keep
    // their column from row to row. At most three slots are filled below.
    const auto slot = [format](int image) { format->stateImages[format->stateSlots++] = image; };
    if (kind == kKindDocument) {
        if (state->dwOptions & kDocListStateImages)
            slot((settings & kSettingCheckedOut)                                  ? kStateCheckedOut
                 : (options & kViewLockImage4) && (settings & kSettingLocked) ? kStateLocked
                                                                                  : -1);
        if (state->dwOptions & kDocListRelationImages) {
            if (options & kViewCompoundColumn)
                slot((settings & kSettingCompound) ? kStateCompound : -1);
            if (options & kViewLockColumn)
                slot((settings & kSettingLinked) ? kStateLinked : -1);
        }
    }
    return S_OK;
}

// The control calls this for each cell it paints. An exception must not pass into the control's
// painting, so the body is caught as a whole.
void vyxdoclistview_CellLook(plat::VirtualCell* cell, int row, int column, DocListViewState* state)
{
    if (!cell)
        return;
    try {
        char text[kDocListCellTextSize] = {};
        vyxdoclistview_GetDispInfo(text, sizeof text, row, column, state);
        cell->text = text;
        DocListRowFormat format{};
        // The text is set before this point, so a row whose look cannot be worked out still shows
        // its text in the control's own colours.
        if (FAILED(vyxdoclistview_CustomDraw(&format, row, state)))
            return;
        if (format.colourSet)
            cell->textColour = format.colour;
        if (format.background != kDocListNoColour)
            cell->backColour = format.background;
        cell->bold = format.bold != 0;
        cell->italic = format.italic != 0;
        // The other columns need just text, colours and font; tree parts and pictures belong to
        // the first.
        if (column != 0)
            return;
        // The first column: indent and box, the lines, the icon, the state images.
        cell->indent = format.indent;
        cell->box = format.box == 1   ? plat::CellBox::kClosed
                    : format.box == 2 ? plat::CellBox::kOpen
                                      : plat::CellBox::kNone;
        if (format.lineColour != kDocListNoColour)
            cell->lines = {static_cast<int>(format.level), format.linesThrough, format.lastChild != 0,
                           format.lineColour};
        cell->addPicture(format.icons, format.image, kIconSide);
        // The limit guards the fixed array even if more slots were counted than it holds.
        for (int i = 0; i < format.stateSlots && i < kDocListStateSlots; ++i)
            cell->addPicture(format.states, format.stateImages[i], kStateImageWidth);
    } catch (...) {
        cell->text.clear();   // out of memory: an empty cell
    }
}

// Returns 1 to refuse the change and 0 to let it happen. Deselecting a row or starting a new
// selection is let through; the rules apply when a selection is extended.
LONG vyxdoclistview_HandleItemChanging(DocListViewState* state, LONG maximumSelection,
                                       const DocListItemChanging* change)
{
    plat::Control* list = state ? listOf(state) : nullptr;
    if (!list || !change || !change->selecting || !change->extending || !list->hasItem(change->row))
        return 0;
    // The first selected row and the count, without walking the selection:
    // a selection of many rows asks this for each row it adds.
    const int front = list->selection();
    if (front < 0 || front == change->row)
        return 0;
    const DocSearchResultItem* first = itemAt(state, list->itemData(front));
    const DocSearchResultItem* next = itemAt(state, list->itemData(change->row));
    if (!first || !next)
        return 0;
    // Comparing with the first selected row is enough, because rows added before were held to the
    // same parent and kind by this test.
    if (first->lParent != next->lParent || kindOf(first) != kindOf(next))
        return 1;
    // A maximum of 0 means no limit. With a maximum of 3, the fourth row is refused, since three
    // are already selected.
    if (maximumSelection > 0 && static_cast<LONG>(list->selectedCount()) >= maximumSelection)
        return 1;
    return 0;
}

// Returns 1 when the click hit a box and opened or closed its row, 0 when the click is left to the
// list.
LONG vyxdoclistview_HandleLButtonDown(DocListViewState* state, int x, int y)
{
    plat::Control* list = state ? listOf(state) : nullptr;
    if (!list || !isTreeView(state))
        return 0;
    // The row under the point as the list lays its rows out, and where its
    // first column begins.
    const int row = list->listHitTest(x, y).row;
    plat::ControlRect first;
    if (!list->hasItem(row) || list->columnCount() == 0 || !list->listCellRect(row, 0, first))
        return 0;
    DocSearchResultItem* item = itemAt(state, list->itemData(row));
    if (!item)
        return 0;
    // The box begins at the row's shown level: with the column at 0, a level 1 row has it from x =
    // 18 up to 35. The same shownLevel is used for painting, so hit area and picture agree.
    const int left = first.left + shownLevel(state, item) * kLevelIndent;
    if (x < left || x >= left + kBoxWidth)
        return 0;
    // Tested first, because an open row also carries the mark for having children.
    if (flagsOf(item) & kItemOpen)
        closeRow(state, row);
    else if (flagsOf(item) & kItemHasChildren)
        openRow(state, row);
    else
        return 0;
    return 1;
}

LONG vyxdoclistview_ShowToolTip(plat::HWND list, plat::LPARAM /*unused*/, plat::LRESULT* result)
{
    // Set while the narrowed tip updates itself: the update comes back as a
    // second notification, which is the one that answers.
    static bool narrowing = false;
    plat::Control* c = plat::controlFromHandle(list);
    if (!c || !result)
        return 0;
    // This is the repeated notification caused by updateTip below. It clears the mark and sets the
    // result, and does not narrow the tip again, which would go round without end.
    if (narrowing) {
        narrowing = false;
        *result = 1;
        return 0;
    }
    const plat::Control::TipPlace& place = c->tipPlace();
    if (!c->hasItem(place.row))
        return 0;
    // The tip may reach from the cell's left edge to the screen's right, less 12. A cell near or
    // past the edge would give zero or less, so the width is held at 1 or more.
    c->setTipMaxWidth(std::max(1, place.screenRight - place.cellLeft - 12));
    narrowing = true;
    c->updateTip();
    // Outside a showing nothing comes back for the mark.
    narrowing = false;
    return 0;
}

// Clicks on the same column go through directions 1, 2 and 0, where 0 is load order. A click on
// another column starts it at 1. The state column does not sort.
void vyxdoclistview_UserSortHandleColumnClick(DocListViewState* state, int column, plat::HWND /*window*/)
{
    if (!state || ((state->dwOptions & kDocListRelationImages) && column == 0))
        return;
    DocListViewUserSort& sort = state->userSort;
    if (column != sort.lColumn) {
        sort.lColumn = column;
        sort.lDirection = 0;
    }
    sort.lDirection = (sort.lDirection + 1) % 3;
    // With the sort switched off the column goes back to 0, so the next click there counts as the
    // same column and gives direction 1.
    if (sort.lDirection == 0)
        sort.lColumn = 0;
    const plat::CursorHandle before = plat::setCursor(plat::kWaitCursor);
    sortList(state);
    plat::setCursor(before);
}

// Adds to the given list without emptying it first. Items whose id cannot be built are left out,
// so the list may grow by fewer ids than rows chosen.
void vyxdoclistview_GetDocIds(utlVyxList* docIds, DocListViewState* state, LONG mode, const DocId* parent,
                              LONG childTypes, const char* componentName)
{
    if (!docIds || !state)
        return;
    for (const DocSearchResultItem* item : chosenItems(state, mode, parent, childTypes, componentName)) {
        DocId id{};
        if (vyxdmobj_DocIdGetFromDocSearchResults(&id, &state->results, static_cast<DWORD>(item->lRow)) == S_OK)
            vyxdmobj_DocIdListAddObject(docIds, &id);
    }
}

HRESULT vyxdoclistview_GetDocIdResults(DocSearchResults* results, DocListViewState* state, LONG mode,
                                       const DocId* parent, LONG childTypes, const char* componentName)
{
    if (!results || !state)
        return E_FAIL;
    // The caller's set is freed before it is filled again, so it must be zeroed or hold a valid
    // earlier result.
    vyxdmobj_DocSearchResultsFree(results);
    std::vector<const DocSearchResultItem*> chosen = chosenItems(state, mode, parent, childTypes, componentName);
    // Of a parent's relations only the document rows, not the group nodes.
    if (!(mode & 0x3))
        std::erase_if(chosen, [](const DocSearchResultItem* item) { return kindOf(item) != kKindDocument; });
    results->lLibType = state->results.lLibType;
    // The copy below writes the column count and the column descriptions in one block. The assert
    // makes sure that the two layouts have the same total size.
    static_assert(sizeof state->display == sizeof results->dwNumPropColumns + sizeof results->achPropColumns);
    std::memcpy(&results->dwNumPropColumns, &state->display, sizeof state->display);
    results->dwNumColumns = state->results.dwNumColumns;
    // Without chosen rows the set still carries library type and columns, and the answer is S_OK.
    if (chosen.empty())
        return S_OK;
    // Room for each row: the fixed fields and the columns' longest values,
    // or what the row's texts take when they are longer.
    std::uint64_t perRow = kRowTextReserve;
    // With columns of at most 20 and 30 characters a row is given 586 + 50 = 636 bytes; a row
    // whose texts need 700 is given 700. Negative lengths count as 0.
    for (DWORD c = 0; c < state->display.dwCount && c < kDocListMaxColumns; ++c)
        perRow += static_cast<std::uint64_t>(std::max<LONG>(state->display.columns[c].lMaxLength, 0));
    std::uint64_t text = 0;
    for (const DocSearchResultItem* item : chosen) {
        std::uint64_t needed = 0;
        for (DWORD c = 0; c < state->results.dwNumColumns; ++c)
            needed += field(state, item->lRow, c, 0).size() + 1;
        text += std::max(perRow, needed);
    }
    // The sum is kept in 64 bits and checked before it is narrowed; a wrapped size would allocate
    // a buffer too small for the copies.
    if (text > UINT32_MAX)
        return E_OUTOFMEMORY;
    results->dwNumRows = results->dwNumItems = static_cast<DWORD>(chosen.size());
    results->dwTextSize = static_cast<DWORD>(text);
    if (const HRESULT hr = vyxdmobj_DocSearchResultsAlloc(results); FAILED(hr)) {
        vyxdmobj_DocSearchResultsFree(results);
        return hr;
    }
    DWORD cursor = 0;
    for (DWORD i = 0; i < chosen.size(); ++i) {
        // The chosen pointers lead into the state's item array, so the difference to its start is
        // the item's index there.
        const DWORD source = static_cast<DWORD>(chosen[i] - state->results.pItems.get());
        // cursor carries the text position from one row's copy to the next. If one row fails, the
        // whole set is freed, so the caller does not get a partly filled one.
        if (const HRESULT hr = vyxdmobj_DocSearchResultsCopyItem(results, i, i, &cursor, &state->results, source);
            FAILED(hr)) {
            vyxdmobj_DocSearchResultsFree(results);
            return hr;
        }
    }
    return S_OK;
}

// Returns the picture's index in the state's image list, or -1 when an argument is missing or
// empty. It does not look in the image cache; callers go through cachedImage to avoid loading a
// file twice.
LONG vyxdoclistview_LoadImage(DocListViewState* state, const char* fileName, ClientLib* lib)
{
    if (!state || !fileName || !*fileName || !lib)
        return -1;
    if (!plat::isImageList(state->imageList))
        state->imageList = plat::createImageList(kIconSide, kIconSide, kIconListGrowth);
    return supportImageAdd(state->imageList, fileName, lib);
}

LONG vyxdoclistview_GetCheckoutStateImageMask(LONG first, LONG second)
{
    // The first argument takes precedence: with both set the answer is 20480, with the second
    // alone 8192, and with neither 4096.
    return first ? 20480 : second ? 8192 : 4096;
}
