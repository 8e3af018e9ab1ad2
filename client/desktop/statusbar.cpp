// client/desktop/statusbar.cpp — the pressable status panes: pane 0 opens the
// history of status messages, pane 2 logs the current library in, pane 3
// opens the list of the user's groups, from which another group is chosen.

#include "client/desktop/desktop.h"

#include "core/objects/lists/typedlists.h"
#include "platform/bstr.h"
#include "platform/variant.h"

namespace qandsk {

void DesktopControl::onPaneClicked(int pane)
{
    plat::Control* list = window_->control(kPopupList);
    if (list == nullptr)
        return;
    // A second click on the pane of the open list closes it.
    const int open = popupPane;
    if (open != -1)
        closePopup();
    if (open == pane)
        return;

    if (pane == 0) {
        list->clearItems();
        list->setStyle(plat::style::kSorted, false);
        for (int i = 0; i < statusHistorySize; ++i) {
            const std::string& text = statusHistory[static_cast<std::size_t>((statusHistoryNext + i) % statusHistorySize)];
            if (!text.empty())
                list->addItem(text);
        }
        if (list->itemCount() == 0)
            return;
        popupPane = 0;
        list->setSelection(list->itemCount() - 1);
    } else if (pane == 2) {
        if (currentLib && currentLib->lib && !currentLib->lib->login.achSignOnUser[0])
            plat::postMessage(hwnd(), kCommandMessage, static_cast<WPARAM>(kCommandLogin));
        return;
    } else if (pane == 3) {
        if (!currentLib || !currentLib->loggedIn())
            return;
        const utlVyxList* groups = vyxdmobj_SessionGroupList(&currentLib->lib->session);
        if (groups == nullptr || groups->dwNumInList == 0)
            return;
        list->clearItems();
        list->setStyle(plat::style::kSorted, true);
        const auto* names = static_cast<const NameEntry*>(groups->pArray.get());
        for (DWORD i = 0; i < groups->dwNumInList; ++i)
            list->addItem(names[i].achName);
        char group[257] = {};
        vyxdmobj_SessionGetUserAndGroup(nullptr, 0, group, sizeof group, &currentLib->lib->session);
        list->setSelection(list->findItemText(group));
        popupPane = 3;
    } else {
        return;
    }
    placePopup();
    focusBeforePopup = window_->controlHandle(window_->focus());
    window_->showControl(kPopupList, true);
    window_->setFocus(kPopupList);
}

void DesktopControl::choosePopupLine()
{
    plat::Control* list = window_->control(kPopupList);
    const int pane = popupPane;
    const std::string chosen = list && list->selection() >= 0 ? list->itemText(list->selection()) : std::string();
    closePopup();
    if (pane == 3 && currentLib && !chosen.empty()) {
        plat::Bstr group = plat::Bstr::fromUtf8(chosen);
        plat::Variant library = plat::Variant::ofText(currentLib->name());
        ChangeGroup(group.get(), plat::VARIANT_TRUE, library);
    }
}

void DesktopControl::closePopup()
{
    if (popupPane == -1)
        return;
    popupPane = -1;
    window_->showControl(kPopupList, false);
    if (plat::Control* list = window_->control(kPopupList))
        list->clearItems();
    if (focusBeforePopup) {
        if (plat::Control* c = plat::controlFromHandle(focusBeforePopup))
            window_->setFocus(c->id());
        focusBeforePopup = {};
    }
}

} // namespace qandsk
