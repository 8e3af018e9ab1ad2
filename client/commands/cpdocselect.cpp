// client/commands/cpdocselect.cpp — the choice of the compound-document
// children that come along with a check-out, copy or view: the children that
// pass the command's filter, listed in the library's view with a first
// column naming what is done with each (nothing, copy, check out), changed
// by the buttons before the command goes on. The choice stays in the
// operation flags of the caller's tree.

#include "client/commands/doccmdinternal.h"
#include "client/commands/doclistpane.h"

#include "core/objects/compound/cpdoctree.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/msg/dmmsg.h"
#include "platform/variant.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace clcmd;

namespace {

using plat::ControlKind;
namespace style = plat::style;

constexpr UINT kSelectTemplate = 3700;
constexpr int kSelectList = 3701;
constexpr int kSelectNone = 3702;
constexpr int kSelectCopy = 3703;
constexpr int kSelectCheckout = 3704;
constexpr int kSelectOk = 3705;
constexpr UINT kOperationHeader = 3060;
constexpr UINT kOperationNames[] = {3063, 3062, 3061};   // 0 nothing, 1 check out, 2 copy
constexpr UINT kSecondSetTitle = 3064;
constexpr UINT kFirstSetTitle = 3065;
constexpr DWORD kSecondSet = 1u << 10;
constexpr LONG kFixedViewCmd = 210;

const plat::DialogTemplate& selectTemplate()
{
    static const plat::DialogTemplate tpl{
        kSelectTemplate,
        "Compound Document",
        {
            {kSelectList, ControlKind::kListView, {}, style::kOwnerData | style::kMultiSelect},
            {kSelectNone, ControlKind::kButton, "Nothing for All"},
            {kSelectCopy, ControlKind::kButton, "Copy"},
            {kSelectCheckout, ControlKind::kButton, "Check Out"},
            {kSelectOk, ControlKind::kButton, "OK", style::kDefaultButton},
            {plat::IDCANCEL, ControlKind::kButton, "Cancel"},
        }};
    return tpl;
}

struct FlatNode {
    CpDoc* node;
    int depth;
};

// The children that pass the filter, each followed at once by its own.
void flatten(CpDoc* node, const CpDocFilter* filter, int depth, std::vector<FlatNode>& out)
{
    for (DWORD i = 0; i < cpdocChildCount(node); ++i) {
        CpDoc* child = cpdocChild(node, i);
        if (!vyxdmobj_CpDocFilterApplyAllFilters(child, filter))
            continue;
        out.push_back({child, depth});
        flatten(child, filter, depth + 1, out);
    }
}

std::string operationName(LONG operation)
{
    return operation >= 0 && operation <= 2 ? rscText(kOperationNames[operation]) : std::string();
}

class ChildrenDialog : public plat::Dialog {
public:
    ChildrenDialog(CpDoc* tree, const CpDocFilter* filter, LONG cmdId, ClientLib* lib)
        : Dialog(selectTemplate(), resources()), tree_(tree), filter_(filter), cmdId_(cmdId), lib_(lib)
    {
    }

protected:
    bool onInitDialog() override
    {
        bringToTop();
        plat::Control* list = control(kSelectList);
        // The library's current view when the desktop has one.
        pane_.attach(list, true, true, true, false);
        pane_.state.dwOptions |= kDocListHideGroups;
        loadChildren();
        list->setVirtualRowSource([this](int row, int column, plat::VirtualCell& cell) {
            if (column == 0) {
                if (row >= 0 && row < static_cast<int>(nodes_.size()))
                    cell.text = std::string(static_cast<std::size_t>(nodes_[row].depth) * 2, ' ') +
                                operationName(nodes_[row].node->lOperation);
                return;
            }
            char text[1024] = {};
            vyxdoclistview_GetDispInfo(text, sizeof text, row, column, &pane_.state);
            cell.text = text;
        });
        if (cmdId_ == 42 || cmdId_ == 13)
            showControl(kSelectCheckout, false);
        const bool second = (filter_->dwFlags & kSecondSet) != 0;
        const std::string title = rscText(second ? kSecondSetTitle : kFirstSetTitle);
        if (!title.empty())
            setTitle(title);
        if (second)
            setAll(0);
        list->setSelection(-1);
        return true;
    }

    void onCommand(UINT id) override
    {
        switch (id) {
        case kSelectNone: setAll(0); control(kSelectList)->setSelection(-1); return;
        case kSelectCopy: setSelected(2); return;
        case kSelectCheckout: setSelected(1); return;
        case kSelectOk: endDialog(plat::IDOK); return;
        default: Dialog::onCommand(id);
        }
    }

private:
    // The rows of the children in the columns of the view: read through the
    // fixed-view command, else made of what the links know.
    void loadChildren()
    {
        flatten(tree_, filter_, 0, nodes_);
        utlVyxList ids{};
        for (const FlatNode& n : nodes_)
            vyxdmobj_DocIdListAddObject(&ids, &n.node->child);
        DocSearchResults rows{};
        CommandRecord cmd(libraryType(lib_), kFixedViewCmd);
        plat::Variant answer;
        bool read = false;
        if (cmd && ids.dwNumInList > 0) {
            setCmdFlags(cmd.get(), flag::kPerDocument | flag::kWholeList | flag::kInteractive | (1u << 11) | (1u << 12),
                        flag::kFromMenu | flag::kValidate | 0x700);
            setWordAt(cmd.get(), kCmdDocsPerBatch, 1000);
            setFieldText(cmd.get(), kCmdViewDataViewName, 65,
                         fieldText(pane_.state.viewCfg, offsetof(DmObjHeader, achName), sizeof(DmObjHeader::achName)));
            read = vyxmaincmd_cmdProcess(&ids, cmd.get(), &answer, {}, lib_) == S_OK &&
                   vyxdmobj_DocSearchResultsCreateFromVariant(&rows, &answer) == S_OK &&
                   rows.dwNumItems == nodes_.size();
        }
        vyxdmobj_DocIdListFree(&ids);
        if (!read) {
            vyxdmobj_DocSearchResultsFree(&rows);
            rowsFromLinks(&rows);
        }
        pane_.show(&rows, lib_);
        control(kSelectList)->setColumnText(0, rscText(kOperationHeader));
        vyxdmobj_DocSearchResultsFree(&rows);
        fitOperationColumn();
    }

    // Rows of the file name and relation type of each child.
    void rowsFromLinks(DocSearchResults* rows)
    {
        std::vector<std::vector<std::string>> texts;
        for (const FlatNode& n : nodes_) {
            const DocId& id = n.node->child;
            texts.push_back({id.id.holdfast.achItemId, id.id.holdfast.achVersion, "", "", id.achDisplay2, "",
                             id.achFileName, id.achFileName,
                             fieldText(n.node, offsetof(CpDoc, achRelationType), sizeof n.node->achRelationType)});
        }
        docListRowsFromTexts(rows, libraryType(lib_), {"File Name", "Relation"}, texts);
    }

    void fitOperationColumn()
    {
        plat::Control* list = control(kSelectList);
        int width = static_cast<int>(rscText(kOperationHeader).size());
        for (LONG op = 0; op <= 2; ++op)
            width = std::max(width, static_cast<int>(operationName(op).size()));
        list->setColumnWidth(0, width * 8 + 24);
    }

    // A check-out of a child that is checked out already is refused.
    void setOperation(int row, LONG operation)
    {
        if (row < 0 || row >= static_cast<int>(nodes_.size()) || operation < 0)
            return;
        CpDoc* node = nodes_[static_cast<std::size_t>(row)].node;
        if (operation == kCpDocOpCheckout && wordAt(node, kCpDocCheckedOut) == 1)
            return;
        node->lOperation = operation;
    }

    void setSelected(LONG operation)
    {
        for (int row : control(kSelectList)->selectedItems())
            setOperation(row, operation);
        control(kSelectList)->redrawVirtualRows();
    }

    void setAll(LONG operation)
    {
        for (std::size_t row = 0; row < nodes_.size(); ++row)
            setOperation(static_cast<int>(row), operation);
        control(kSelectList)->redrawVirtualRows();
    }

    CpDoc* tree_;
    const CpDocFilter* filter_;
    LONG cmdId_;
    ClientLib* lib_;
    DocListPane pane_;
    std::vector<FlatNode> nodes_;
};

} // namespace

HRESULT vyxcpdoccmd_cpdocSelectChildren(CpDoc* tree, CpDocFilter* filter, LONG cmdId, HWND parent, ClientLib* lib)
{
    const plat::TraceScope scope(trace(), "vyxcpdoccmd_cpdocSelectChildren");
    if (!tree || !filter || !lib || cpdocChildCount(tree) == 0)
        return E_FAIL;
    LONG passing = 0;
    vyxdmobj_CpDocGetNumberByRelType(&passing, tree, filter, 0);
    if (passing == 0)
        return E_FAIL;
    vyxdmmsg_dialogsStatusMsgDisplay({}, nullptr, resources(), kVyxStatusClose, 0, 0);
    auto dialog = std::make_unique<ChildrenDialog>(tree, filter, cmdId, lib);
    return dialog->doModal(ownerOr(parent)) == plat::IDOK ? S_OK : E_FAIL;
}
