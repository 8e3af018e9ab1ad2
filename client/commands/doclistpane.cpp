// client/commands/doclistpane.cpp — the document list view in a dialog's
// list control: rows read for document ids in the library's view, and rows
// of what the ids know when the library cannot read them.

#include "client/commands/doclistpane.h"

#include "client/commands/clcmdinternal.h"

#include "core/objects/lists/typedlists.h"
#include "core/util/safestring.h"

#include <algorithm>
#include <cstring>

namespace clcmd {

namespace {

// The titles of the columns of rows made from ids: the file name, the id.
constexpr UINT kPaneFileNameColumn = 11300;
constexpr UINT kPaneIdColumn = 11301;

// The fixed columns of a result row for the id, as the library writes them.
std::vector<std::string> paneFixedTexts(const DocId& id)
{
    // A field may fill its whole array with no terminating zero, so strnlen stops at the array's
    // size instead of reading on into the next field.
    const auto text = [](const char* field, std::size_t size) { return std::string(field, strnlen(field, size)); };
    std::string item, version, identity;
    switch (id.lLibType) {
    case vyxLibTypeBrixomDS:
        item = text(id.id.brixom.achItemId, sizeof id.id.brixom.achItemId);
        version = text(id.id.brixom.achVersionId, sizeof id.id.brixom.achVersionId);
        break;
    case vyxLibTypeVelcorDoc:
        item = text(id.id.velcor.achDocId, sizeof id.id.velcor.achDocId);
        version = text(id.id.velcor.achVersion, sizeof id.id.velcor.achVersion);
        break;
    // This branch alone sets identity. For the two types above it stays empty, but its place in
    // the list below is still taken, so later texts keep their positions.
    default:
        item = text(id.id.holdfast.achItemId, sizeof id.id.holdfast.achItemId);
        version = text(id.id.holdfast.achVersion, sizeof id.id.holdfast.achVersion);
        identity = text(id.id.holdfast.achIdentity, sizeof id.id.holdfast.achIdentity);
        break;
    }
    // The view reads these by position: item id at 0, version at 1, library at 3, class at 4 and
    // file name at 6. Changing the order would mix up the ids, icons and matching of the rows.
    return {item,
            version,
            identity,
            text(id.achDisplay1, sizeof id.achDisplay1),
            text(id.achDisplay2, sizeof id.achDisplay2),
            text(id.achDisplay3, sizeof id.achDisplay3),
            text(id.achFileName, sizeof id.achFileName)};
}

} // namespace

// Works in two passes over the texts: the first adds up counts and text size for the allocation,
// the second copies the cells. The result set is zeroed without being freed, so the caller must
// pass one that owns nothing.
bool docListRowsFromTexts(DocSearchResults* rows, LONG libType, const std::vector<std::string>& columns,
                          const std::vector<std::vector<std::string>>& texts)
{
    std::memset(static_cast<void*>(rows), 0, sizeof *rows);
    rows->lLibType = libType;
    // Names beyond kSearchMaxPropColumns are dropped, and their cells with them, because the
    // column count used by both passes comes from this capped number.
    rows->dwNumPropColumns = static_cast<DWORD>(std::min<std::size_t>(columns.size(), kSearchMaxPropColumns));
    for (DWORD c = 0; c < rows->dwNumPropColumns; ++c)
        setFieldText(rows->achPropColumns, c * kSearchColumnDescSize, 65, columns[c]);
    rows->dwNumColumns = kSearchFixedColumns + rows->dwNumPropColumns;
    rows->dwNumRows = rows->dwNumItems = static_cast<DWORD>(texts.size());
    // A missing cell counts as an empty text of one byte: a row holding "ab" and one missing cell
    // takes 3 + 1 = 4 bytes. The copy below must follow the same rule or it would run past the
    // buffer.
    for (const auto& row : texts)
        for (DWORD c = 0; c < rows->dwNumColumns; ++c)
            rows->dwTextSize += static_cast<DWORD>((c < row.size() ? row[c].size() : 0) + 1);
    if (rows->dwNumRows == 0)
        return true;   // the columns alone
    if (vyxdmobj_DocSearchResultsAlloc(rows) != S_OK) {
        std::memset(static_cast<void*>(rows), 0, sizeof *rows);
        return false;
    }
    DWORD cursor = 0;
    for (DWORD r = 0; r < rows->dwNumRows; ++r) {
        for (DWORD c = 0; c < rows->dwNumColumns; ++c) {
            const std::string& cell = c < texts[r].size() ? texts[r][c] : std::string();
            std::memcpy(rows->pText.get() + cursor, cell.c_str(), cell.size() + 1);
            // Offsets lie row after row: with 9 columns, row 2 and column 3 is entry 2 * 9 + 3 =
            // 21.
            rows->pOffsets.get()[r * rows->dwNumColumns + c] = cursor;
            cursor += static_cast<DWORD>(cell.size() + 1);
        }
        rows->pItems.get()[r].lRow = static_cast<LONG>(r);
        rows->pItems.get()[r].lParent = -1;
    }
    return true;
}

DocListPane::DocListPane()
{
    std::memset(static_cast<void*>(&state), 0, sizeof state);
}

DocListPane::~DocListPane()
{
    // Also takes the row source off the list control. That source holds the address of this pane's
    // state and must not outlive it.
    vyxdoclistview_Free(&state);
}

void DocListPane::attach(plat::Control* list, bool multipleSelection, bool stateImages, bool relationImages, bool flat)
{
    list_ = list;
    if (list)
        vyxdoclistview_Initialize(&state, nullptr, list->handle(), multipleSelection, stateImages, relationImages, flat);
    // Kept apart because show() may set the state's column count to 0 for rows made from ids.
    viewDisplay_ = state.display;
}

HRESULT DocListPane::show(const utlVyxList* docIds, plat::HWND parent, ClientLib* lib)
{
    clear();
    if (!docIds || docIds->dwNumInList == 0)
        return S_OK;
    DocSearchResults rows{};
    const HRESULT read = lib ? vyxdoclistview_GetDocIdListResults(&rows, &state, docIds, parent, lib) : E_FAIL;
    // An earlier call may have left the columns of id rows here; the view's own are put back
    // before the new rows are judged.
    state.display = viewDisplay_;
    // A read that succeeds but brings no items also gets rows made from ids, and S_OK is still
    // returned.
    if (read != S_OK || rows.dwNumItems == 0) {
        // Freed first, because docListRowsFromTexts overwrites the structure without freeing it.
        vyxdmobj_DocSearchResultsFree(&rows);
        std::vector<std::vector<std::string>> texts;
        const auto* ids = static_cast<const DocId*>(docIds->pArray.get());
        for (DWORD i = 0; ids && i < docIds->dwNumInList; ++i) {
            texts.push_back(paneFixedTexts(ids[i]));
            char idText[200] = {};
            vyxdmobj_DocIdToString(&ids[i], idText, sizeof idText, ' ');
            texts.back().push_back(fieldText(&ids[i], offsetof(DocId, achFileName), sizeof ids[i].achFileName));
            texts.back().push_back(idText);
        }
        const LONG type = lib ? libraryType(lib) : ids ? ids[0].lLibType : 0;
        // One text row was made per id, so row i belongs to ids[i]. With a null id array there are
        // no texts and the loop does not run.
        if (docListRowsFromTexts(&rows, type, {rscText(kPaneFileNameColumn), rscText(kPaneIdColumn)}, texts)) {
            // The settings of each id stay with its row.
            for (DWORD i = 0; i < rows.dwNumRows; ++i)
                rows.pRowValues.get()[i] = ids[i].dwRowFlags;
            // The view's columns would find nothing in these rows: theirs are shown.
            state.display.dwCount = 0;
        }
    }
    // The list takes its own copy of the rows, so they can be freed right after.
    show(&rows, lib);
    vyxdmobj_DocSearchResultsFree(&rows);
    return read;
}

HRESULT DocListPane::show(const DocSearchResults* rows, ClientLib* lib)
{
    clear();
    if (!rows)
        return E_FAIL;
    // A count of 0 means there are no view columns to show, so the titles come from the rows
    // themselves.
    if (state.display.dwCount == 0) {
        state.display.dwCount = std::min<DWORD>(rows->dwNumPropColumns, kDocListMaxColumns);
        for (DWORD c = 0; c < state.display.dwCount; ++c)
            setFieldText(&state.display.columns[c], 0, sizeof state.display.columns[c].achDisplayName,
                         fieldText(rows->achPropColumns, c * kSearchColumnDescSize, 65));
    }
    vyxdoclistview_InsertDocListColumns(&state);
    return vyxdoclistview_LoadDocList(&state, rows, 0, 0, 1, 0, lib, {});
}

void DocListPane::clear()
{
    // The view, its columns and the user's sort stay, so the next rows loaded come up in the same
    // order.
    vyxdoclistview_ClearResults(&state);
}

void DocListPane::selectAll()
{
    for (int row = 0; list_ && row < list_->itemCount(); ++row)
        list_->setItemSelected(row, true);
}

int DocListPane::rowCount() const
{
    return list_ ? list_->itemCount() : 0;
}

void DocListPane::ids(utlVyxList* out, LONG mode)
{
    vyxdoclistview_GetDocIds(out, &state, mode, nullptr, 0, nullptr);
}

bool DocListPane::handle(const plat::ControlEvent& event)
{
    // Events of other controls are answered with false, so a dialog can offer its events here
    // first.
    if (!list_ || event.controlId != list_->id())
        return false;
    if (event.kind == plat::ControlEvent::kColumnClicked) {
        vyxdoclistview_UserSortHandleColumnClick(&state, event.item, {});
        return true;
    }
    return false;
}

} // namespace clcmd
