// The choice of the children of a compound document: refusals that show
// nothing, the buttons and their refusal of a check-out of a checked-out
// child, the two sets of a check-out, Cancel, and the dialog on screen.

#include "client/commands/tests/clcmdtest.h"

#include "client/commands/doccmdinternal.h"
#include "platform/gui/qtview.h"
#include "tests/support/screen_check.h"
#include "tests/support/ui_script.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

using namespace clcmdtest;

namespace {

// The tests reach the dialog's controls by these ids; the template id also tells the poll of the
// last test which window is the selection and which is only an error in the way.
constexpr UINT kSelectTemplate = 3700;
constexpr int kChildrenList = 3701, kChildrenNone = 3702, kChildrenCopy = 3703, kChildrenCheckout = 3704, kChildrenOk = 3705;

// A tree of a parent with children (file name, operation, checked out), the
// second with a child of its own.
struct Children {
    clcmd::ObjectRecord record{vyxLibTypeHoldfastMgr, vyxDmObjTypeCpDocLink};
    CpDoc* tree() const { return reinterpret_cast<CpDoc*>(record.get()); }
    static CpDoc node(const char* file, LONG operation, bool checkedOut = false)
    {
        CpDoc n{};
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&n), vyxLibTypeHoldfastMgr, vyxDmObjTypeCpDocLink, nullptr);
        n.child = docId(file);
        vyxutil_utlSafeStrcpy(n.child.achFileName, sizeof n.child.achFileName, file);
        n.lOperation = operation;
        clcmd::setWordAt(&n, kCpDocCheckedOut, checkedOut ? 1 : 0);
        return n;
    }
    Children()
    {
        CpDoc a = node("bolt.dwg", 1), b = node("frame.dwg", 2, true), inner = node("weld.dwg", 0);
        // The weld goes into the frame before the frame goes into the tree. Both locals end with
        // the constructor while operations() reads the tree later, so the tree works on its own
        // entries and a child added to b afterwards would not be found there.
        vyxutil_utlVyxListAdd(&b.children, &inner, sizeof inner);
        vyxutil_utlVyxListAdd(&tree()->children, &a, sizeof a);
        vyxutil_utlVyxListAdd(&tree()->children, &b, sizeof b);
    }
    // Flattens the tree in the order of the dialog's rows: bolt, frame, then the weld under it. A
    // fresh tree gives {1, 2, 0}, which the dialog shows as check out, copy and nothing.
    std::vector<LONG> operations() const
    {
        const CpDoc* b = clcmd::cpdocChild(tree(), 1);
        return {clcmd::cpdocChild(tree(), 0)->lOperation, b->lOperation, clcmd::cpdocChild(b, 0)->lOperation};
    }
};

struct Filter {
    clcmd::MemBlock block{clcmd::kCpDocFilterSize};
    explicit Filter(DWORD flags = 0x10) { get()->dwFlags = flags; }
    CpDocFilter* get() const { return reinterpret_cast<CpDocFilter*>(block.get()); }
};

} // namespace

TEST(ChildrenSelection, RefusedWithoutShowingAnything)
{
    qantest::UiScript ui;
    auto lib = libraryRecord(true);
    Children children;
    Filter all, none;
    vyxutil_utlSafeStrcpy(none.get()->achRelationType, sizeof none.get()->achRelationType, "NoSuchRelation");
    clcmd::ObjectRecord empty(vyxLibTypeHoldfastMgr, vyxDmObjTypeCpDocLink);
    // Each call spoils one argument and leaves the others usable, so each refusal points at that
    // one: no tree, no filter, no library, a tree without children, and a filter whose relation
    // type matches no child.
    EXPECT_EQ(vyxcpdoccmd_cpdocSelectChildren(nullptr, all.get(), 11, {}, lib.get()), E_FAIL);
    EXPECT_EQ(vyxcpdoccmd_cpdocSelectChildren(children.tree(), nullptr, 11, {}, lib.get()), E_FAIL);
    EXPECT_EQ(vyxcpdoccmd_cpdocSelectChildren(children.tree(), all.get(), 11, {}, nullptr), E_FAIL);
    EXPECT_EQ(vyxcpdoccmd_cpdocSelectChildren(reinterpret_cast<CpDoc*>(empty.get()), all.get(), 11, {}, lib.get()),
              E_FAIL);
    EXPECT_EQ(vyxcpdoccmd_cpdocSelectChildren(children.tree(), none.get(), 11, {}, lib.get()), E_FAIL)
        << "no child passes the filter";
    EXPECT_TRUE(ui.windows().empty());
}

TEST(ChildrenSelection, ButtonsSetTheOperationsOfTheTree)
{
    qantest::UiScript ui;
    answerErrors(ui);
    auto lib = libraryRecord(true);
    Children children;
    Filter first;
    std::vector<std::string> shown;
    bool checkoutShown = false;
    // The handler is set before the call, which returns only when the dialog has ended. The rows
    // are numbered over the whole tree: 0 is the bolt, 1 the frame, 2 the weld.
    ui.answer(kSelectTemplate, [&](plat::DialogDriver& d) {
        shown = d.items(kChildrenList);
        checkoutShown = d.visible(kChildrenCheckout);
        EXPECT_EQ(d.caption(), "Choose the children that come along");
        EXPECT_TRUE(d.selectItems(kChildrenList, {0, 1}));
        d.press(kChildrenCheckout);   // the checked-out frame cannot be checked out again
        EXPECT_TRUE(d.selectItems(kChildrenList, {2}));
        d.press(kChildrenCopy);
        d.press(kChildrenOk);
    });
    EXPECT_EQ(vyxcpdoccmd_cpdocSelectChildren(children.tree(), first.get(), 11, {}, lib.get()), S_OK);
    EXPECT_EQ(shown, (std::vector<std::string>{"Check out", "Copy", "  Nothing"})) << "the caller's values first";
    EXPECT_TRUE(checkoutShown);
    // The bolt keeps 1 from the check-out, the frame keeps its 2 because the check-out is refused
    // for it, and the weld goes from 0 to 2 by the copy.
    EXPECT_EQ(children.operations(), (std::vector<LONG>{1, 2, 2}));

    // The second set of a check-out starts at nothing; Cancel keeps what was set.
    Filter second(0x10 | 0x400);
    ui.answer(kSelectTemplate, [&](plat::DialogDriver& d) {
        shown = d.items(kChildrenList);
        EXPECT_EQ(d.caption(), "Choose the related documents that come along");
        EXPECT_TRUE(d.selectItems(kChildrenList, {0}));
        d.press(kChildrenCopy);
        d.press(plat::IDCANCEL);
    });
    EXPECT_EQ(vyxcpdoccmd_cpdocSelectChildren(children.tree(), second.get(), 11, {}, lib.get()), E_FAIL);
    EXPECT_EQ(shown, (std::vector<std::string>{"Nothing", "Nothing", "  Nothing"}));
    // Cancel answers E_FAIL, yet the tree has changed: {1, 2, 2} was cleared to {0, 0, 0} for the
    // dialog and the bolt then took 2. A caller cannot take the failure as a sign that the
    // operations are as before.
    EXPECT_EQ(children.operations(), (std::vector<LONG>{2, 0, 0}));

    // A view offers no check-out; "nothing for all" clears every row.
    ui.answer(kSelectTemplate, [&](plat::DialogDriver& d) {
        checkoutShown = d.visible(kChildrenCheckout);
        d.press(kChildrenNone);
        d.press(kChildrenOk);
    });
    // The filter is the first one again, with 42 in place of 11: the command number decides here
    // whether the check-out button shows.
    EXPECT_EQ(vyxcpdoccmd_cpdocSelectChildren(children.tree(), first.get(), 42, {}, lib.get()), S_OK);
    EXPECT_FALSE(checkoutShown);
    EXPECT_EQ(children.operations(), (std::vector<LONG>{0, 0, 0}));
}

TEST(ChildrenSelection, AsPeopleSeeIt)
{
    ASSERT_TRUE(plat::gui::useQtView()) << "Qt cannot start (QT_QPA_PLATFORM=offscreen?)";
    auto lib = libraryRecord(true);
    Children children;
    Filter first;
    bool checked = false;
    int tries = 0;
    QTimer poll;
    poll.setInterval(20);
    // The selection is modal inside the call below, so the timer does its work while that call is
    // still running. It closes the errors that come up, one a tick, until the selection is the
    // active window.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // The library of the test cannot be reached: its error is closed,
        // whether it comes as a message box or as a dialog of its own.
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            box->reject();
            return;
        }
        auto* dialog = dynamic_cast<plat::Dialog*>(plat::windowFromHandle(plat::activeWindow()));
        if (dialog && dialog->templateId() != kSelectTemplate && !dialog->isEnded()) {
            dialog->endDialog(plat::IDOK);
            return;
        }
        if (!dialog || dialog->templateId() != kSelectTemplate || dialog->isEnded()) {
            // Only ticks that find no usable window count: at 20 ms each, the 251st, after some
            // five seconds, stops the poll.
            if (++tries > 250)
                poll.stop();
            return;
        }
        poll.stop();
        EXPECT_GT(qantest::checkWindowOnScreen(*dialog, QString(qantest::screenshotFolder()), "cpdocselect.png"), 1);
        checked = true;
        dialog->endDialog(plat::IDCANCEL);
    });
    poll.start();
    vyxcpdoccmd_cpdocSelectChildren(children.tree(), first.get(), 11, {}, lib.get());
    EXPECT_TRUE(checked);
}
