// client/dialogs/searchrules.cpp — operators, multi-value texts, the search
// form grid, the power search's criteria list and the cabinet slots.

#include "client/dialogs/searchrules.h"

#include "client/dialogs/formfield.h"
#include "core/objects/queries/query.h"
#include "core/objects/session/docid.h"
#include "core/util/vyxlist.h"

#include <algorithm>
#include <cstring>

namespace cldlg {

namespace {

// Converts operators and links between codes, stored texts and display strings, places the fields
// of the search form, and edits the criteria rows of the power search. A row's achLogical1 links
// it to the row after it, so the last row carries none; its lOpenParens and lCloseParens mark
// where groups begin and end. Adding, inserting, deleting and grouping adjust the parentheses near
// the change, moving wipes them, and powerBalance takes out those without a partner. criteriaOf
// and replaceCriteria carry rows between a utlVyxList and the vector these functions work on.
struct OperatorEntry {
    const char* text;
    UINT displayId;
    const char* display;
};
// The index is the operator code, so the order must stay: the code lists below name entries by
// number, for example 5 for ">=" and 7 for "like".
constexpr OperatorEntry kOperators[kOperatorCount] = {
    {"", 13800, "(none)"},  {"=", 13801, "="},          {"<>", 13802, "<>"},
    {">", 13803, ">"},      {"<", 13804, "<"},          {">=", 13805, ">="},
    {"<=", 13806, "<="},    {"like", 13807, "like"},    {"not like", 13808, "not like"},
};

constexpr UINT kLinkAndId = 13810;
constexpr UINT kLinkOrId = 13811;

// The search form's metrics.
constexpr int kGridColumnGap = 10;
constexpr int kGridLabelHeight = 13;
// Measured from the field's top; with a label 13 high this leaves 2 between label and value.
constexpr int kGridValueTop = 15;
constexpr int kGridLineHeight = 23;
constexpr int kGridFieldGap = 4;
constexpr int kGridOperatorWidth = 80;
// The operator box of 80 plus a gap of 4 to the value on its left.
constexpr int kGridOperatorRoom = 84;
constexpr int kGridDropDownRoom = 200;
// What the value gives up for a button of 22 and a gap of 5.
constexpr int kGridButtonRoom = 27;
constexpr int kGridButtonSize = 22;

// Both ids must be empty; a folder with just one of them set still counts as a cabinet.
bool folderEmpty(const FolderId& f) noexcept
{
    return f.achRepositoryId[0] == '\0' && f.achLocalId[0] == '\0';
}

// The depth a row adds going forward: its openings, or minus its closings
// when it opens nothing.
int forwardStep(const VyxCriteria& c) noexcept
{
    // Closings are ignored on a row that also opens, so the sum is a true depth only after
    // dropOpenAndClose has run.
    return c.lOpenParens > 0 ? c.lOpenParens : -c.lCloseParens;
}

// Cancels pairs within one row, which keeps its net depth: 2 openings and 1 closing become 1
// opening and none closing.
void dropOpenAndClose(CriteriaRows& rows)
{
    for (VyxCriteria& c : rows)
        while (c.lOpenParens > 0 && c.lCloseParens > 0) {
            --c.lOpenParens;
            --c.lCloseParens;
        }
}

} // namespace

const char* operatorText(int code) noexcept
{
    // Code 0, no operator, gives the same empty text as a code out of range.
    return code >= 1 && code < kOperatorCount ? kOperators[code].text : "";
}

int operatorCode(const char* text, int current) noexcept
{
    if (!text)
        return current;
    // Starts at 1, so an empty text does not select the no-operator entry but leaves current in
    // force.
    for (int code = 1; code < kOperatorCount; ++code)
        if (equalsNoCase(text, kOperators[code].text))
            return code;
    return current;
}

std::string operatorDisplay(int code)
{
    if (code < 0 || code >= kOperatorCount)
        return {};
    return text(kOperators[code].displayId, kOperators[code].display);
}

int linkCode(const char* linkTextIn) noexcept
{
    // Null and unknown texts fall back to "and", as linkText does for unknown codes.
    return linkTextIn && equalsNoCase(linkTextIn, "or") ? 2 : 1;
}

const char* linkText(int code) noexcept
{
    return code == 2 ? "or" : "and";
}

std::string linkDisplay(int code)
{
    return code == 2 ? text(kLinkOrId, "or") : text(kLinkAndId, "and");
}

std::vector<int> fieldOperatorCodes(LONG fieldKind, LONG subtype, LONG libType)
{
    const bool typed = fieldKind == kFieldText || fieldKind == kFieldCombo || fieldKind == kFieldDate ||
                       fieldKind == kFieldPlugin;
    if (typed && subtype == kSubtypeDigits)
        return {1, 2, 3, 4, 5, 6};
    // ">=" and "<" in this order: together they describe a span that includes its start and
    // excludes its end.
    if (typed && (subtype == kSubtypeDate || subtype == kSubtypeTime || subtype == kSubtypeDateTime))
        return {5, 4};
    // Text operators, also reached by the digit and date subtypes when the field kind is not one
    // of the four above. "=" and "<>" go to the end, so ">" stays the first one offered.
    std::vector<int> codes{3, 4, 5, 6, 7, 8};
    if (libType != vyxLibTypeVelcorDoc)
        codes.insert(codes.end(), {1, 2});
    return codes;
}

std::vector<int> propertyOperatorCodes(LONG dataType, LONG libType)
{
    // Type 0 follows the text rule of fieldOperatorCodes, 2 its date rule, 1 and 3 its digit rule;
    // an unknown type gets an empty list.
    switch (dataType) {
    case 0: {
        std::vector<int> codes{3, 4, 5, 6, 7, 8};
        if (libType != vyxLibTypeVelcorDoc)
            codes.insert(codes.end(), {1, 2});
        return codes;
    }
    case 2: return {5, 4};
    case 1:
    case 3: return {1, 2, 3, 4, 5, 6};
    default: return {};
    }
}

// Used through CRIT_SET, which takes the size with sizeof; the member must therefore be a char
// array, since a pointer would give the pointer's size.
void setCriterionText(char* field, std::size_t size, const std::string& value)
{
    copyText(field, size, value.c_str());
}

void clearLastLinks(utlVyxList& criteria)
{
    const DWORD count = vyxutil_utlVyxListHeldCount(&criteria, sizeof(VyxCriteria));
    if (count == 0)
        return;
    // The last entry has no successor to be linked to; the pointer leads into the list, so the
    // change is made in place.
    auto* last = static_cast<VyxCriteria*>(vyxutil_utlVyxListItem(&criteria, count - 1, sizeof(VyxCriteria)));
    last->achLogical1[0] = '\0';
    last->achLogical2[0] = '\0';
}

// The rows are copies: edits to them reach the list only through replaceCriteria.
std::vector<VyxCriteria> criteriaOf(const utlVyxList& list)
{
    const DWORD count = vyxutil_utlVyxListHeldCount(&list, sizeof(VyxCriteria));
    const auto* items = vyxutil_utlVyxListItems<VyxCriteria>(list);
    return std::vector<VyxCriteria>(items, items + count);
}

void replaceCriteria(utlVyxList& list, const std::vector<VyxCriteria>& rows)
{
    // The old entries go first, as the add below appends.
    vyxdmobj_VyxQueryCriteriaListFree(&list);
    for (const VyxCriteria& c : rows)
        vyxdmobj_VyxQueryCriteriaListAdd(&list, &c);
}

// ---- the grid ----------------------------------------------------------------------------------

int searchColumns(LONG configured) noexcept
{
    if (configured <= 0)
        return 1;
    return configured > kSearchMaxColumns ? kSearchMaxColumns : static_cast<int>(configured);
}

// Each column remembers where its next field may start, and fields are dealt out left to right,
// row by row. In a form 430 wide with 2 columns each column gets (430 - 10) / 2 = 210, of which
// 126 go to the value and 80 to the operator.
SearchGrid layoutSearchGrid(const plat::ControlRect& form, int columns, const std::vector<SearchGridField>& fields,
                            int firstVisibleRow)
{
    SearchGrid grid;
    columns = std::clamp(columns, 1, kSearchMaxColumns);
    const int width = (form.width() - kGridColumnGap * (columns - 1)) / columns;
    std::vector<int> nextTop(static_cast<std::size_t>(columns), form.top);
    int row = 1;
    int column = 0;
    for (const SearchGridField& f : fields) {
        int chosen = -1;
        // A column is free in a row when its next top lies above the row's lower line, 38 * row
        // below the form top. A one-line field ends at 38 and sets the next top to 42, which is
        // under 76, so row 2 can use the column; a three-line field sets it to 88, so row 2 skips
        // it and row 3, with its line at 114, takes it. The line drops with each new row, so the
        // search ends.
        while (chosen < 0) {
            const int line = form.top + kSearchRowPitch * row;
            for (int c = column; c < columns && chosen < 0; ++c)
                if (nextTop[static_cast<std::size_t>(c)] < line)
                    chosen = c;
            if (chosen < 0) {
                ++row;
                column = 0;
            }
        }
        const int left = form.left + chosen * (width + kGridColumnGap);
        const int top = nextTop[static_cast<std::size_t>(chosen)];
        const int bottom = top + kGridValueTop + kGridLineHeight * std::max(1, f.lines);
        SearchGridPlace p;
        p.row = row;
        p.label = {left, top, left + width, top + kGridLabelHeight};
        p.value = {left, top + kGridValueTop, left + width - kGridOperatorRoom, bottom};
        p.op = {left + width - kGridOperatorWidth, top + kGridValueTop, left + width, bottom + kGridDropDownRoom};
        // Only the control's rectangle grows; bottom stays as it was, so the drop-down neither
        // hides the field nor pushes the next one down.
        if (f.combo)
            p.value.bottom += kGridDropDownRoom;
        if (f.button) {
            const int right = p.value.right;
            p.value.right -= kGridButtonRoom;
            p.button = {right - kGridButtonSize, p.value.top, right, p.value.top + kGridButtonSize};
        }
        // The row test does the scrolling and the bottom test cuts off what does not fit.
        p.visible = row >= firstVisibleRow && top >= form.top && bottom < form.bottom;
        if (p.visible) {
            // Hidden fields do not move the column on, so the first visible row starts at the
            // form's top however many rows precede it.
            nextTop[static_cast<std::size_t>(chosen)] = bottom + kGridFieldGap;
            grid.lastVisibleRow = std::max(grid.lastVisibleRow, row);
        }
        grid.neededHeight = std::max(grid.neededHeight, bottom - form.top + kGridFieldGap);
        grid.lastRow = row;
        grid.places.push_back(p);
        // The next field continues to the right of this one, even if a column further left has
        // become free.
        column = chosen + 1;
        if (column >= columns) {
            ++row;
            column = 0;
        }
    }
    return grid;
}

// ---- the power search's rows -------------------------------------------------------------------

void powerAdd(CriteriaRows& rows, const VyxCriteria& row)
{
    // A single row has no earlier link to copy, so "and" is used; with more rows the former last
    // one takes the link of the row before it.
    if (rows.size() == 1 && rows[0].achLogical1[0] == '\0') {
        CRIT_SET(rows[0], achLogical1, "and");
    } else if (rows.size() > 1) {
        VyxCriteria& last = rows.back();
        // One closing at the old end is given up, so the group that ended there no longer ends
        // before the new row.
        if (last.lCloseParens > 0)
            --last.lCloseParens;
        CRIT_SET(last, achLogical1, rows[rows.size() - 2].achLogical1);
    }
    VyxCriteria added = row;
    added.achLogical1[0] = '\0';
    added.lCloseParens = 0;
    rows.push_back(added);
}

void powerInsert(CriteriaRows& rows, int before, const VyxCriteria& row)
{
    // Without a valid row to insert before, the new one goes to the end.
    if (rows.empty() || before < 0 || before >= static_cast<int>(rows.size())) {
        powerAdd(rows, row);
        return;
    }
    VyxCriteria added = row;
    VyxCriteria& selected = rows[static_cast<std::size_t>(before)];
    if (selected.lOpenParens <= 0) {
        // Inside a run of rows the new one repeats the link above it; before the first row it
        // takes that row's own link.
        const VyxCriteria& linkFrom = before > 0 ? rows[static_cast<std::size_t>(before) - 1] : selected;
        CRIT_SET(added, achLogical1, linkFrom.achLogical1);
        added.lOpenParens = 0;
    } else {
        // The new row takes over one opening and becomes the group's first member: A put before B
        // in (B or C) gives (A or B or C).
        added.lOpenParens = 1;
        --selected.lOpenParens;
        CRIT_SET(added, achLogical1, selected.achLogical1);
    }
    // Comes last, because inserting may move the rows that the references above point to.
    rows.insert(rows.begin() + before, added);
}

void powerDelete(CriteriaRows& rows, const std::vector<int>& selected)
{
    std::vector<int> order = selected;
    std::sort(order.begin(), order.end());
    int removed = 0;
    for (int s : order) {
        // The indexes refer to the list before the call, and each erased row shifts later ones up
        // by one: of 1 and 3, the second is found at 2. Each index must be given once.
        const int i = s - removed;
        if (i < 0 || i >= static_cast<int>(rows.size()))
            continue;
        const VyxCriteria gone = rows[static_cast<std::size_t>(i)];
        if (rows.size() > 1) {
            // A group that began at the deleted row now begins at the next one.
            if (i + 1 < static_cast<int>(rows.size()))
                rows[static_cast<std::size_t>(i) + 1].lOpenParens += gone.lOpenParens;
            if (i > 0 && gone.lCloseParens > 1)
                rows[static_cast<std::size_t>(i) - 1].lCloseParens += gone.lCloseParens;
        }
        rows.erase(rows.begin() + i);
        ++removed;
    }
    // Openings handed on may meet a closing in the same row, a group of one, which is dropped
    // here.
    dropOpenAndClose(rows);
    if (!rows.empty())
        rows.back().achLogical1[0] = '\0';
}

int powerMove(CriteriaRows& rows, int index, int direction)
{
    const int to = index + direction;
    if (index < 0 || index >= static_cast<int>(rows.size()) || to < 0 || to >= static_cast<int>(rows.size()))
        return -1;
    std::swap(rows[static_cast<std::size_t>(index)], rows[static_cast<std::size_t>(to)]);
    // Swapped rows carry their parentheses and links to places where these no longer pair up, so
    // the whole list starts afresh.
    for (VyxCriteria& c : rows) {
        c.lOpenParens = 0;
        c.lCloseParens = 0;
        CRIT_SET(c, achLogical1, "and");
    }
    rows.back().achLogical1[0] = '\0';
    return to;
}

GroupResult powerGroup(CriteriaRows& rows, const std::vector<int>& selectedIn, const char* link)
{
    std::vector<int> selected = selectedIn;
    std::sort(selected.begin(), selected.end());
    if (selected.size() < 2)
        return GroupResult::kNotAdjacent;
    // Equal neighbours fail this test too, so a repeated index counts as not adjacent.
    for (std::size_t k = 1; k < selected.size(); ++k)
        if (selected[k] != selected[k - 1] + 1)
            return GroupResult::kNotAdjacent;
    const int first = selected.front();
    const int last = selected.back();
    if (first < 0 || last >= static_cast<int>(rows.size()))
        return GroupResult::kNotAdjacent;
    auto at = [&](int i) -> VyxCriteria& { return rows[static_cast<std::size_t>(i)]; };
    int opening = 0;
    int closing = 0;
    for (int i = first + 1; i < last; ++i) {
        if (at(i).lOpenParens > 0)
            ++opening;
        else if (at(i).lCloseParens > 0)
            ++closing;
    }
    // A first row that closes a group, or a last row that opens one, ties the selection to a group
    // reaching outside it.
    if (at(first).lCloseParens > 0 || at(last).lOpenParens > 0 || opening != closing)
        return GroupResult::kCrossing;
    // The refusals lie above this first change, so a refused call leaves the rows as they were.
    // The last row keeps its link, which belongs to the row after the selection.
    for (int i = first; i < last; ++i)
        CRIT_SET(at(i), achLogical1, link);
    // A group whose link equals the one around it says nothing: it goes.
    const bool sameBefore = first > 0 && equalsNoCase(at(first - 1).achLogical1, link);
    const bool sameAfter = last + 1 < static_cast<int>(rows.size()) && equalsNoCase(at(last).achLogical1, link);
    const bool grouped = at(first).lOpenParens > 0 && at(last).lCloseParens > 0;
    if (sameBefore || sameAfter || grouped) {
        // The ends may have no parentheses here, as when just the neighbouring link matched, hence
        // the floor of 0.
        at(first).lOpenParens = std::max(0, at(first).lOpenParens - 1);
        at(last).lCloseParens = std::max(0, at(last).lCloseParens - 1);
        return GroupResult::kDone;
    }
    const bool whole = first == 0 && last == static_cast<int>(rows.size()) - 1;
    bool opensInside = false;
    for (int i = first; i <= last; ++i)
        opensInside = opensInside || at(i).lOpenParens > 0;
    // Parentheses around the whole list would change nothing. In "a and b and c", grouping the
    // last two with "or" opens at b and closes at c: a and (b or c).
    if (!whole && !opensInside) {
        ++at(first).lOpenParens;
        ++at(last).lCloseParens;
    }
    return GroupResult::kDone;
}

void powerBalance(CriteriaRows& rows)
{
    // A row that both opens and closes would never balance by the scans
    // below (they count only one side of it): such pairs say nothing and go.
    dropOpenAndClose(rows);
    const int n = static_cast<int>(rows.size());
    for (;;) {
        // A depth below 0 means a closing without an opening: one is removed and the scan
        // restarts, as later depths change with it.
        for (int i = 0, depth = 0; i < n; ++i) {
            depth += forwardStep(rows[static_cast<std::size_t>(i)]);
            if (depth < 0) {
                --rows[static_cast<std::size_t>(i)].lCloseParens;
                i = -1;
                depth = 0;
            }
        }
        // The mirror image from the end: a positive count means an opening that is not closed
        // further down. Setting i to n restarts at the last row after the loop's decrement.
        for (int i = n - 1, count = 0; i >= 0; --i) {
            const VyxCriteria& c = rows[static_cast<std::size_t>(i)];
            count += c.lCloseParens > 0 ? -c.lCloseParens : c.lOpenParens;
            if (count > 0) {
                --rows[static_cast<std::size_t>(i)].lOpenParens;
                i = n;
                count = 0;
            }
        }
        int sum = 0;
        for (const VyxCriteria& c : rows)
            sum += forwardStep(c);
        // With no suffix left above 0, a sum of 0 also means that no depth from the front is
        // negative. Each restart takes away one parenthesis, so the loops end.
        if (sum == 0)
            return;
    }
}

std::vector<std::string> powerLinkColumn(const CriteriaRows& rows)
{
    std::vector<std::string> out;
    int depth = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const VyxCriteria& c = rows[i];
        // The depth is that before the row, so a row opening a group is not indented by it. For a
        // and (b or c) the cells are empty, "and (", and "or )" after 9 spaces.
        std::string cell(static_cast<std::size_t>(std::max(0, depth)) * 9, ' ');
        if (i > 0)
            cell += rows[i - 1].achLogical1;
        if (c.lOpenParens > 0)
            for (int k = 0; k < c.lOpenParens; ++k)
                cell += " (";
        else
            for (int k = 0; k < c.lCloseParens; ++k)
                cell += " )";
        // Cut to 99 characters; from 11 open groups on, the indent alone fills them.
        out.push_back(cell.substr(0, 99));
        depth += forwardStep(c);
    }
    return out;
}

// ---- cabinets ----------------------------------------------------------------------------------

bool sameFolder(const FolderId& a, const FolderId& b) noexcept
{
    return vyxdmobj_FolderIdsAreSame(&a, &b) != 0;
}

// An empty cabinet also yields -1, so that result alone does not mean a full shelf.
int placeCabinet(FolderId* shelf, const FolderId& cabinet, bool* replaced)
{
    if (replaced)
        *replaced = false;
    if (folderEmpty(cabinet))
        return -1;
    for (int i = 0; i < kLibCriteriaCabinets; ++i) {
        // The search stops at the first empty slot, so an equal folder behind a gap is not found;
        // the shelf is expected to be filled from the front.
        if (folderEmpty(shelf[i])) {
            shelf[i] = cabinet;
            return i;
        }
        if (sameFolder(shelf[i], cabinet)) {
            shelf[i] = cabinet;
            if (replaced)
                *replaced = true;
            return i;
        }
    }
    return -1;
}

} // namespace cldlg
