// client/dialogs/listeditor.cpp — the multi-value list editor.

#include "client/dialogs/listeditor.h"

#include "client/dialogs/dlginternal.h"
#include "client/dialogs/fieldmask.h"

namespace cldlg {

namespace {

using plat::ControlKind;

class ListEditorDialog : public plat::Dialog {
public:
    ListEditorDialog(std::string& text, int entryLength, const std::vector<std::string>& values, bool freeEntry)
        : Dialog(plat::DialogTemplate(kListEditorTemplate, "Values",
                                      {
                                          {kListEditorList, ControlKind::kListView, "", plat::style::kMultiSelect},
                                          {kListEditorEntryLabel, ControlKind::kStatic, "Value:", 0, 13743},
                                          {kListEditorEntry, ControlKind::kEdit},
                                          {kListEditorAdd, ControlKind::kButton, "Add", 0, 13745},
                                          {kListEditorRemove, ControlKind::kButton, "Remove", 0, 13746},
                                          {plat::IDOK, ControlKind::kButton, "OK", plat::style::kDefaultButton},
                                          {plat::IDCANCEL, ControlKind::kButton, "Cancel"},
                                      },
                                      kListEditorTemplate),
                 resources()),
          text_(text), entryLength_(entryLength), values_(values), freeEntry_(freeEntry)
    {
    }

protected:
    bool onInitDialog() override
    {
        centerOn(owner());
        plat::Control* list = control(kListEditorList);
        list->addColumn(cldlg::text(13630, "Value"));
        for (int id : {kListEditorEntryLabel, kListEditorEntry, kListEditorAdd, kListEditorRemove})
            showControl(id, freeEntry_);
        if (entryLength_ > 1)
            control(kListEditorEntry)->setTextLimit(entryLength_ - 1);
        for (const std::string& v : values_)
            if (!v.empty())
                list->addItem(v);
        for (const std::string& v : splitMultiValue(text_))
            select(v);
        return true;
    }

    void onCommand(UINT id) override
    {
        plat::Control* list = control(kListEditorList);
        if (id == static_cast<UINT>(kListEditorAdd)) {
            const std::string entry = trimmed(itemText(kListEditorEntry));
            if (!entry.empty())
                select(entry);
            return;
        }
        if (id == static_cast<UINT>(kListEditorRemove)) {
            const std::vector<int> rows = list->selectedItems();
            for (auto it = rows.rbegin(); it != rows.rend(); ++it)
                list->deleteItem(*it);
            return;
        }
        Dialog::onCommand(id);
    }

    void onOK() override
    {
        plat::Control* list = control(kListEditorList);
        std::vector<std::string> chosen;
        for (int row : list->selectedItems())
            chosen.push_back(list->itemText(row));
        text_ = joinMultiValue(chosen);
        endDialog(plat::IDOK);
    }

private:
    void select(const std::string& value)
    {
        plat::Control* list = control(kListEditorList);
        int index = -1;
        for (int i = 0; i < list->itemCount() && index < 0; ++i)
            if (list->itemText(i) == value)
                index = i;
        if (index < 0)
            index = list->addItem(value);
        list->setItemSelected(index, true);
    }

    std::string& text_;
    int entryLength_;
    std::vector<std::string> values_;
    bool freeEntry_;
};

} // namespace

bool runListEditor(plat::HWND owner, std::string& text, int entryLength, const std::vector<std::string>& values,
                   bool freeEntry)
{
    std::string result = text;
    ListEditorDialog dialog(result, entryLength, values, freeEntry);
    if (dialog.doModal(owner) != plat::IDOK)
        return false;
    text = result;
    return true;
}

} // namespace cldlg
