// core/util/msg/msgchoices.cpp — the choice lists loaded into combo and list
// boxes: values with texts of the message module.

#include "core/util/msg/dmmsg.h"
#include "core/util/msg/msginternal.h"

#include <span>

using namespace qanmsg;

namespace {

// Loads one of six fixed choice lists into a combo or list box. Each list pairs numbers with
// string ids of the message module: the text becomes the item, the number its item data, so
// callers work with numbers whatever language is shown. Both entry points go through loadChoices
// and turn an exception into E_FAIL; only the combo box variant also selects an item.
constexpr std::size_t kChoiceTextMax = 256;

struct Choice {
    int value;
    UINT textId;
};

struct ChoiceList {
    int row;   // checked against the row asked for
    std::span<const Choice> choices;
};

// Negative values survive the trip through DWORD item data because storing and looking up use the
// same cast: -4 is stored as 0xFFFFFFFC and searched for as 0xFFFFFFFC.
constexpr Choice kRow0[] = {{-4, 3072}, {-3, 3073}, {-2, 3074}, {-1, 3075}, {1, 3077},
                            {2, 3078},  {10, 3085}, {11, 3086}, {12, 3087}};
constexpr Choice kRow1[] = {{4, 3132}, {5, 3133}, {6, 3134}};
constexpr Choice kRow2[] = {{0, 3127}, {1, 3128}, {2, 3129}};
constexpr Choice kRow3[] = {{4, 3137},  {30, 3138}, {46, 3139}, {37, 3140}, {40, 3141},
                            {16, 3145}, {42, 3146}, {10, 3147}, {11, 3148}};
constexpr Choice kRow4[] = {{1, 3157}, {2, 3158}, {3, 3159}, {4, 3160}, {5, 3161}};
constexpr Choice kRow5[] = {{1, 3167}, {2, 3168}, {3, 3169}};

constexpr ChoiceList kChoiceLists[VYXDMMSG_CHOICE_LISTS] = {
    {0, kRow0}, {1, kRow1}, {2, kRow2}, {3, kRow3}, {4, kRow4}, {5, kRow5},
};

// Fills the box; the control kind tells combo from list box.
HRESULT loadChoices(HWND box, plat::ControlKind kind, int row, const int* select)
{
    // The range test must come first, as it guards the index into kChoiceLists.
    if (row < 0 || row >= VYXDMMSG_CHOICE_LISTS || kChoiceLists[row].row != row)
        return E_FAIL;
    plat::Control* control = plat::controlFromHandle(box);
    if (!control || control->kind() != kind)
        return E_FAIL;
    // From here on the old items are gone: a later failure leaves the box with just the items
    // added so far.
    control->clearItems();
    for (const Choice& choice : kChoiceLists[row].choices) {
        const std::string text = loadText(messageModule(), choice.textId, kChoiceTextMax);
        if (text.empty())
            return E_FAIL;
        const int index = control->addItem(text);
        if (index < 0 || !control->setItemData(index, static_cast<DWORD>(choice.value)))
            return E_FAIL;
    }
    // Null for the list box, which keeps no preselection.
    if (select)
        control->setSelection(control->findItemData(static_cast<DWORD>(*select)));
    return S_OK;
}

} // namespace

HRESULT vyxdmmsg_settingsComboBoxLoadChoices(HWND combo, int row, int value)
{
    try {
        return loadChoices(combo, plat::ControlKind::kCombo, row, &value);
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT vyxdmmsg_settingsListBoxLoadChoices(HWND list, int row)
{
    try {
        return loadChoices(list, plat::ControlKind::kListBox, row, nullptr);
    } catch (...) {
        return E_FAIL;
    }
}
