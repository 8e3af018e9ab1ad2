// client/dialogs/searchrules.h — the rules both search dialogs share, kept
// apart from their windows: operators and links, the operator lists a field
// offers, multi-value texts, the grid of the search form, the criteria list
// of the power search (links, groups and their balance) and the library
// criteria slots.
#pragma once

#include "client/dialogs/dlginternal.h"
#include "client/dialogs/fieldmask.h"
#include "core/objects/records/cmdrecords.h"
#include "platform/control.h"

#include <string>
#include <vector>

namespace cldlg {

// ---- operators and links ---------------------------------------------------------------

inline constexpr int kOperatorNone = 0;
inline constexpr int kOperatorCount = 9;
// The operator text of a code 1 to 8; empty otherwise.
const char* operatorText(int code) noexcept;
// The code of an operator text (ignoring case); current when the text is unknown.
int operatorCode(const char* text, int current) noexcept;
// The display string of a code (strings 13800 to 13808).
std::string operatorDisplay(int code);
// "or" is 2, anything else 1; the texts of codes 1 and 2.
int linkCode(const char* text) noexcept;
const char* linkText(int code) noexcept;
std::string linkDisplay(int code);

// The operator codes a search form field offers after the no-operator entry:
// by field kind and subtype, and the library type (type 1 has no "=" and no
// "<>" on text).
std::vector<int> fieldOperatorCodes(LONG fieldKind, LONG subtype, LONG libType);
// The same for a property's data type in the power search.
std::vector<int> propertyOperatorCodes(LONG dataType, LONG libType);

// Clears Logical_1 and Logical_2 of a criteria list's last entry.
void clearLastLinks(utlVyxList& criteria);
std::vector<VyxCriteria> criteriaOf(const utlVyxList& list);
void replaceCriteria(utlVyxList& list, const std::vector<VyxCriteria>& rows);
void setCriterionText(char* field, std::size_t size, const std::string& text);
#define CRIT_SET(c, member, text) ::cldlg::setCriterionText((c).member, sizeof (c).member, (text))

// ---- the search form grid ----------------------------------------------------------------

inline constexpr int kSearchMaxColumns = 4;
inline constexpr int kSearchRowPitch = 38;

struct SearchGridField {
    int lines = 1;          // rows of its value control (at least 1)
    bool combo = false;     // kinds 4 and 5: room for the drop-down
    bool button = false;    // a multi-value field with its button
};
struct SearchGridPlace {
    int row = 0;
    bool visible = false;
    plat::ControlRect label, value, op, button;
};
struct SearchGrid {
    std::vector<SearchGridPlace> places;
    int lastVisibleRow = 0;
    int neededHeight = 0;   // from the form top, plus 4
    int lastRow = 0;        // the row of the last field
};
// The columns a configuration asks for: 0 counts as 1, more than 4 as 4.
int searchColumns(LONG configured) noexcept;
// Places the fields in the form area, from the first visible row on.
SearchGrid layoutSearchGrid(const plat::ControlRect& form, int columns, const std::vector<SearchGridField>& fields,
                            int firstVisibleRow);

// ---- the power search's criteria list ------------------------------------------------------

// The rows as the power search edits them.
using CriteriaRows = std::vector<VyxCriteria>;
void powerAdd(CriteriaRows& rows, const VyxCriteria& row);
void powerInsert(CriteriaRows& rows, int before, const VyxCriteria& row);
void powerDelete(CriteriaRows& rows, const std::vector<int>& selected);
// Up (-1) or down (+1); every group goes and every link becomes "and". The
// new place, or -1 when nothing moved.
int powerMove(CriteriaRows& rows, int index, int direction);
enum class GroupResult { kDone, kNotAdjacent, kCrossing };
GroupResult powerGroup(CriteriaRows& rows, const std::vector<int>& selected, const char* link);
// Removes unmatched parentheses until the openings and closings balance.
void powerBalance(CriteriaRows& rows);
// The first column of a row as the list shows it: the link before it and
// its parentheses, indented by the groups open before it.
std::vector<std::string> powerLinkColumn(const CriteriaRows& rows);

// ---- library criteria -------------------------------------------------------------------------

// Puts a cabinet into the first empty slot of ten, or over the slot holding
// the same folder; the slot index, or -1 when all ten hold others.
int placeCabinet(FolderId* shelf, const FolderId& cabinet, bool* replaced = nullptr);
bool sameFolder(const FolderId& a, const FolderId& b) noexcept;

} // namespace cldlg
