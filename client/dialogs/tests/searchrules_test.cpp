// client/dialogs/tests/searchrules_test.cpp — the rules of the search
// dialogs: operator lists, the search form grid, the power search's groups
// and their balance, cabinet shelf, and the new-document form's class filter.

#include "client/dialogs/newdocform.h"
#include "client/dialogs/searchrules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace cldlg;

// Walks two tables, one for form fields and one for library properties, then the text and code
// conversions. The code lists are compared as vectors, so the order of the operators counts as
// much as their presence.
TEST(SearchOperators, ListsByFieldKindSubtypeAndLibraryType)
{
    struct Case {
        const char* what;
        LONG kind, subtype, libType;
        std::vector<int> codes;
    };
    // The subtype decides only for text, combo, date and plug-in kinds; list and multi-line fields
    // fall back to the plain text operators whatever their subtype. The library type matters only
    // in that fallback: vyxLibTypeVelcorDoc loses codes 1 and 2 there, yet a digits combo of the
    // same library keeps them.
    const Case cases[] = {
        {"digits text, type 3", kFieldText, kSubtypeDigits, vyxLibTypeHoldfastMgr, {1, 2, 3, 4, 5, 6}},
        {"digits combo, type 1", kFieldCombo, kSubtypeDigits, vyxLibTypeVelcorDoc, {1, 2, 3, 4, 5, 6}},
        {"date field", kFieldDate, kSubtypeDate, vyxLibTypeHoldfastMgr, {5, 4}},
        {"time plug-in field", kFieldPlugin, kSubtypeTime, vyxLibTypeBrixomDS, {5, 4}},
        {"date-and-time text", kFieldText, kSubtypeDateTime, vyxLibTypeVelcorDoc, {5, 4}},
        {"text, type 3", kFieldText, 0, vyxLibTypeHoldfastMgr, {3, 4, 5, 6, 7, 8, 1, 2}},
        {"text, type 1: no = and no <>", kFieldText, 0, vyxLibTypeVelcorDoc, {3, 4, 5, 6, 7, 8}},
        {"list with a date subtype is not a typed kind", kFieldList, kSubtypeDate, vyxLibTypeBrixomDS,
         {3, 4, 5, 6, 7, 8, 1, 2}},
        {"multi-line digits is not a typed kind", kFieldMultiLine, kSubtypeDigits, vyxLibTypeVelcorDoc,
         {3, 4, 5, 6, 7, 8}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fieldOperatorCodes(c.kind, c.subtype, c.libType), c.codes) << c.what;

    struct PropertyCase {
        LONG dataType, libType;
        std::vector<int> codes;
    };
    // Properties reach the same lists through their data type: 0 gives the text list with its
    // library exception, 1 and 3 the digits list, 2 the date list. Type 5 gives an empty list
    // rather than falling back to text.
    const PropertyCase properties[] = {
        {0, vyxLibTypeHoldfastMgr, {3, 4, 5, 6, 7, 8, 1, 2}}, {0, vyxLibTypeVelcorDoc, {3, 4, 5, 6, 7, 8}},
        {2, vyxLibTypeBrixomDS, {5, 4}},                      {1, vyxLibTypeVelcorDoc, {1, 2, 3, 4, 5, 6}},
        {3, vyxLibTypeHoldfastMgr, {1, 2, 3, 4, 5, 6}},      {5, vyxLibTypeHoldfastMgr, {}},
    };
    for (const PropertyCase& p : properties)
        EXPECT_EQ(propertyOperatorCodes(p.dataType, p.libType), p.codes) << "data type " << p.dataType;

    // A code without a text yields an empty string, not a null pointer, which EXPECT_STREQ would
    // tell apart. The way back ignores case, and its second argument is the code returned for an
    // unknown text; linkCode has no such argument and falls back to 1.
    EXPECT_STREQ(operatorText(8), "not like");
    EXPECT_STREQ(operatorText(0), "");
    EXPECT_EQ(operatorCode("NOT LIKE", 3), 8);
    EXPECT_EQ(operatorCode("between", 3), 3) << "an unknown text keeps the code";
    EXPECT_EQ(linkCode("OR"), 2);
    EXPECT_EQ(linkCode("xor"), 1);
}

TEST(SearchGrid, ColumnsRowsAndTheFourColumnLimit)
{
    // The rectangle is left, top, right, bottom, offset from the origin so that a result that
    // forgets the form's own position fails. Two gaps of 10 between three columns of 200 put the
    // columns at 10, 220 and 430.
    const plat::ControlRect form{10, 100, 10 + 620, 100 + 400};
    // Three columns, five single-line fields: W = (620 - 20) / 3 = 200.
    const std::vector<SearchGridField> five(5);
    // The last argument is the first visible row, counted from 1 as the row numbers in the places
    // are.
    SearchGrid g = layoutSearchGrid(form, searchColumns(3), five, 1);
    ASSERT_EQ(g.places.size(), 5u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(g.places[i].row, 1) << i;
        EXPECT_EQ(g.places[i].label.top, 100) << i;
        EXPECT_EQ(g.places[i].label.left, 10 + i * 210) << i;
    }
    EXPECT_EQ(g.places[3].row, 2);
    EXPECT_EQ(g.places[3].label.top, 100 + 42) << "15 + 23 + 4 below the first row";
    EXPECT_EQ(g.places[4].label.left, 220);
    // The label takes 15, so the value starts at 115 and ends 23 lower at 138. Its right edge is
    // 126, which leaves 4 before the operator box at 130; that box is 80 wide and ends at the
    // column's edge, 210.
    EXPECT_EQ(g.places[0].value, (plat::ControlRect{10, 115, 10 + 200 - 84, 138}));
    EXPECT_EQ(g.places[0].op, (plat::ControlRect{10 + 120, 115, 210, 338})) << "the operator box with its drop-down";
    // The first row counts with its gap (42), the last as label plus control (38), and 4 more
    // close the form: 84 in all.
    EXPECT_EQ(g.neededHeight, 42 + 38 + 4);
    EXPECT_EQ(g.lastRow, 2);

    // A three-line field keeps column 1 busy while the next fields fill
    // columns 2 and 3 of the next rows.
    std::vector<SearchGridField> tall(6);
    // Fields 1 and 2 complete row 1, fields 3 and 4 take columns 2 and 3 of row 2, and field 5
    // opens row 3. Two plain rows would put row 3 at 184, but it starts at 188, which is the tall
    // field's end: 100 + 15 + 3 * 23 + 4.
    tall[0].lines = 3;
    g = layoutSearchGrid(form, 3, tall, 1);
    EXPECT_EQ(g.places[3].label.left, 220) << "row 2 skips the busy first column";
    EXPECT_EQ(g.places[3].label.top, 142);
    EXPECT_EQ(g.places[5].label.left, 10) << "row 3 finds the first column free again";
    EXPECT_EQ(g.places[5].label.top, 188);

    // A combo value control gets the drop-down room; a multi-value field its button.
    std::vector<SearchGridField> kinds{{1, true, false}, {1, false, true}};
    g = layoutSearchGrid(form, 2, kinds, 1);
    EXPECT_EQ(g.places[0].value.bottom, 138 + 200);
    // The value stops 5 before the button's left edge, so the two controls do not touch.
    EXPECT_EQ(g.places[1].value.right, g.places[1].button.left + 22 - 27);
    EXPECT_EQ(g.places[1].button.height(), 22);

    struct ColumnCase {
        LONG configured;
        int used;
    };
    // The configured count is clamped to 1 through 4, so zero and negative settings still give one
    // column, and a layout never divides its width by zero.
    for (ColumnCase c : {ColumnCase{0, 1}, {1, 1}, {4, 4}, {6, 4}, {-2, 1}})
        EXPECT_EQ(searchColumns(c.configured), c.used) << c.configured;

    // Too low a form: the fields that do not fit are hidden; scrolled, the
    // rows before the first visible take no room.
    const plat::ControlRect low{0, 0, 600, 60};
    // One column gives three rows. Row 1 ends at 38 and fits into the height of 60; row 2 would
    // run from 42 to 80, so it is hidden as a whole instead of being cut off.
    g = layoutSearchGrid(low, 1, std::vector<SearchGridField>(3), 1);
    EXPECT_TRUE(g.places[0].visible);
    EXPECT_FALSE(g.places[1].visible);
    EXPECT_EQ(g.lastVisibleRow, 1);
    g = layoutSearchGrid(low, 1, std::vector<SearchGridField>(3), 2);
    EXPECT_FALSE(g.places[0].visible);
    EXPECT_TRUE(g.places[1].visible);
    EXPECT_EQ(g.places[1].label.top, 0);
}

// ---- the power search's rows ----------------------------------------------------------------------------

VyxCriteria row(const char* property)
{
    // Zeroing the record matters: the parenthesis counts must start at 0 and the link text empty,
    // because the grouping functions and shown() read them. Every row gets the same value, so the
    // expectations rest on the property names alone.
    VyxCriteria c{};
    std::strcpy(c.achPropertyName, property);
    std::strcpy(c.achValue, "v");
    return c;
}

// The rows as the list shows them: "A and ( B or C )".
std::string shown(const CriteriaRows& rows)
{
    // A link is stored on the row before it, so the text between two rows comes from rows[i - 1].
    // The last row's own link is therefore not printed, and a leftover one would go unnoticed
    // here.
    std::string out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0)
            out += std::string(" ") + rows[i - 1].achLogical1 + " ";
        for (int k = 0; k < rows[i].lOpenParens; ++k)
            out += "( ";
        out += rows[i].achPropertyName;
        for (int k = 0; k < rows[i].lCloseParens; ++k)
            out += " )";
    }
    return out;
}

// Builds the list through powerAdd rather than by filling the vector, so the starting links are
// those that powerAdd itself sets.
CriteriaRows rowsOf(std::initializer_list<const char*> names)
{
    CriteriaRows rows;
    for (const char* n : names)
        powerAdd(rows, row(n));
    return rows;
}

// Each case starts from a fresh A, B, C, applies its edit, balances and compares the printed form.
// Row numbers in the edits count from 0, so {1, 2} means B and C. After the table come the refused
// groupings, the link column and a list with uneven parentheses.
TEST(PowerSearchRows, GroupingBalancingAndEditsAsAnEdgeTable)
{
    struct Case {
        const char* what;
        std::function<void(CriteriaRows&)> edit;
        std::string expected;
    };
    const Case cases[] = {
        {"added rows are joined by and", [](CriteriaRows&) {}, "A and B and C"},
        {"grouping B and C with or", [](CriteriaRows& r) { powerGroup(r, {1, 2}, "or"); }, "A and ( B or C )"},
        {"grouping the same rows with or again removes the group",
         [](CriteriaRows& r) {
             // The second call takes only the parentheses away: the link between B and C stays
             // "or" and does not return to "and".
             powerGroup(r, {1, 2}, "or");
             powerGroup(r, {1, 2}, "or");
         },
         "A and B or C"},
        {"grouping the whole list sets the links but adds no group",
         [](CriteriaRows& r) { powerGroup(r, {0, 1, 2}, "or"); }, "A or B or C"},
        {"a group whose link before it is the same says nothing",
         [](CriteriaRows& r) {
             powerGroup(r, {0, 1, 2}, "or");
             powerGroup(r, {1, 2}, "or");
         },
         "A or B or C"},
        {"a group whose link after it is the same says nothing",
         [](CriteriaRows& r) {
             powerGroup(r, {0, 1, 2}, "or");
             powerGroup(r, {0, 1}, "or");
         },
         "A or B or C"},
        {"moving a row drops every group and joins by and",
         [](CriteriaRows& r) {
             powerGroup(r, {1, 2}, "or");
             // powerMove returns the row's new index: C goes from 2 to 1.
             EXPECT_EQ(powerMove(r, 2, -1), 1);
         },
         "A and C and B"},
        {"adding after a group takes its closing parenthesis; balancing drops the opening",
         [](CriteriaRows& r) {
             // C's link to D comes out as "or", the group's link, and not the "and" that powerAdd
             // gives plain rows. With the closing gone from C, B's opening has no partner until
             // powerBalance removes it.
             powerGroup(r, {1, 2}, "or");
             powerAdd(r, row("D"));
             powerBalance(r);
         },
         "A and B or C or D"},
        {"deleting the row that closes a group leaves no unmatched opening",
         [](CriteriaRows& r) {
             powerGroup(r, {1, 2}, "or");
             powerDelete(r, {2});
             powerBalance(r);
         },
         "A and B"},
        {"deleting the row that opens a group passes its opening on",
         [](CriteriaRows& r) {
             // D is added first so that B to D is not the whole list, which would get no
             // parentheses. Once B is gone, C carries the opening that matches D's closing.
             powerAdd(r, row("D"));
             powerGroup(r, {1, 2, 3}, "or");
             powerDelete(r, {1});
             powerBalance(r);
         },
         "A and ( C or D )"},
        {"inserting before a row that opens a group takes one opening and its link",
         [](CriteriaRows& r) {
             powerGroup(r, {1, 2}, "or");
             powerInsert(r, 1, row("X"));
             powerBalance(r);
         },
         "A and ( X or B or C )"},
        {"inserting before a plain row takes the link before it",
         [](CriteriaRows& r) {
             powerGroup(r, {0, 1, 2}, "or");
             powerInsert(r, 2, row("X"));
         },
         "A or B or X or C"},
    };
    for (const Case& c : cases) {
        CriteriaRows rows = rowsOf({"A", "B", "C"});
        c.edit(rows);
        // Some edits have balanced already, so this also requires that balancing a balanced list
        // changes nothing.
        powerBalance(rows);
        EXPECT_EQ(shown(rows), c.expected) << c.what;
        // Checked apart from the printed form, since shown() leaves the last row's link out.
        // Deleting the final row is the case to watch, as the row before it had a link to it.
        EXPECT_EQ(rows.back().achLogical1[0], '\0') << c.what << ": the last row has no link";
    }

    CriteriaRows rows = rowsOf({"A", "B", "C", "D"});
    EXPECT_EQ(powerGroup(rows, {1}, "or"), GroupResult::kNotAdjacent);
    EXPECT_EQ(powerGroup(rows, {0, 2}, "or"), GroupResult::kNotAdjacent);
    // Must succeed before going on: the crossing checks below need the group around B and C. Both
    // ask for one row inside that group and one outside, which would leave parentheses that
    // overlap instead of nesting.
    ASSERT_EQ(powerGroup(rows, {1, 2}, "or"), GroupResult::kDone);
    EXPECT_EQ(powerGroup(rows, {2, 3}, "and"), GroupResult::kCrossing) << "C closes a group";
    EXPECT_EQ(powerGroup(rows, {0, 1}, "and"), GroupResult::kCrossing) << "B opens a group";
    EXPECT_EQ(shown(rows), "A and ( B or C ) and D") << "a refused grouping changes nothing";

    // One entry a row: the link before the row, with the parenthesis that opens or closes at it.
    // The first row has no link, and the leading spaces of a row inside a group are part of the
    // expected text.
    EXPECT_EQ(powerLinkColumn(rows), (std::vector<std::string>{"", "and (", "         or )", "and"}));

    // Rows that open and close at once (a saved search) balance too.
    CriteriaRows odd = rowsOf({"A", "B"});
    // Unbalanced, this reads "( ( A ) and B ) ) )". A's closing cancels one of its openings, which
    // leaves one open, so only one of B's three closings has a partner and the other two are
    // dropped.
    odd[0].lOpenParens = 2;
    odd[0].lCloseParens = 1;
    odd[1].lCloseParens = 3;
    powerBalance(odd);
    EXPECT_EQ(shown(odd), "( A and B )");
}

TEST(LibraryCriteria, CabinetSlotsReplaceAnEqualFolderAndStopAtTen)
{
    // The slots must start zeroed, because an all-zero folder id is what marks a slot as free.
    FolderId shelf[kLibCriteriaCabinets]{};
    auto cabinet = [](const char* id) {
        FolderId f{};
        f.dwFlags = kFolderIdRepository;
        f.lLibType = vyxLibTypeVelcorDoc;
        std::strcpy(f.achRepositoryId, id);
        std::strcpy(f.achName, id);
        return f;
    };
    EXPECT_EQ(placeCabinet(shelf, cabinet("cab-1")), 0);
    EXPECT_EQ(placeCabinet(shelf, cabinet("cab-2")), 1);
    bool replaced = false;
    FolderId again = cabinet("CAB-1");
    // The name differs while the repository id matches, which shows that the name plays no part in
    // the comparison and that the new record overwrites the old one.
    std::strcpy(again.achName, "Renamed");
    EXPECT_EQ(placeCabinet(shelf, again, &replaced), 0) << "an equal folder (ignoring case) keeps its slot";
    EXPECT_TRUE(replaced);
    EXPECT_STREQ(shelf[0].achName, "Renamed");
    // Slots 0 and 1 are taken, so cab-3 to cab-10 fill slots 2 to 9.
    for (int i = 3; i <= 10; ++i)
        EXPECT_EQ(placeCabinet(shelf, cabinet(("cab-" + std::to_string(i)).c_str())), i - 1);
    EXPECT_EQ(placeCabinet(shelf, cabinet("cab-11")), -1) << "ten shelf hold others";
    EXPECT_EQ(placeCabinet(shelf, FolderId{}), -1) << "an empty folder id is ignored";
}

// ---- the new-document form's rules ------------------------------------------------------------------------

TEST(NewDocumentClasses, ClassesAndStatesACommandMayStartIn)
{
    ClassChoice noStates{"Memo", 1, {}};
    // Review stands first on purpose: the results must filter by the flag bits and keep the listed
    // order, Draft before Work.
    ClassChoice draftOnly{"Drawing", 0, {{"Review", 0x2}, {"Draft", 0x1}, {"Work", 0x1}}};
    ClassChoice reviewOnly{"Sheet", 0, {{"Review", 0x2}}};
    const auto allowAll = [](const std::string&) { return true; };
    const auto onlyWork = [](const std::string& s) { return s == "Work"; };
    struct Case {
        const char* what;
        // A reference, so the choices declared above must outlive the table.
        const ClassChoice& choice;
        LONG command;
        bool check;
        std::function<bool(const std::string&)> allowed;
        bool listed;
        std::vector<std::string> states;
    };
    // Command 37 looks at bit 1 of a state's flags, while 4, 6 and 59 look at bit 0. A class is
    // listed when at least one state remains; one without a lifecycle is listed for an add but not
    // for 37.
    const Case cases[] = {
        {"no lifecycle states: listed at once", noStates, 4, false, allowAll, true, {}},
        {"revise needs a state that revisions start in", noStates, 37, false, allowAll, false, {}},
        {"add: states with bit 0", draftOnly, 4, false, allowAll, true, {"Draft", "Work"}},
        {"revise: states with bit 1", draftOnly, 37, false, allowAll, true, {"Review"}},
        {"the lifecycle check filters the states", draftOnly, 6, true, onlyWork, true, {"Work"}},
        {"the check is asked only when the command wants it", draftOnly, 6, false, onlyWork, true, {"Draft", "Work"}},
        {"no state for new documents", reviewOnly, 59, false, allowAll, false, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(classQualifies(c.choice, c.command, c.check, c.allowed), c.listed) << c.what;
        // Only mode 0 has states to choose from, so the empty lists given for the other class are
        // not compared.
        if (c.choice.lifecycleMode == 0) {
            EXPECT_EQ(qualifyingStates(c.choice, c.command, c.check, c.allowed), c.states) << c.what;
        }
    }

    // The arguments are the current count, the step, and the lowest and highest values; a step
    // past either end lands on the opposite one.
    EXPECT_EQ(wrapCount(1, -1, 1, 100), 100) << "stepping down from 1 wraps to 100";
    EXPECT_EQ(wrapCount(100, 1, 1, 100), 1);
    EXPECT_EQ(wrapCount(500, 1, 1, 500), 1);
    EXPECT_EQ(wrapCount(7, 1, 1, 100), 8);
}

} // namespace
