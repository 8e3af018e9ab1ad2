// client/dialogs/listeditor.h — the multi-value list editor of text fields.
#pragma once

#include "platform/window.h"

#include <string>
#include <vector>

namespace cldlg {

inline constexpr UINT kListEditorTemplate = 13740;
inline constexpr int kListEditorList = 13741;
inline constexpr int kListEditorEntryLabel = 13743;
inline constexpr int kListEditorEntry = 13744;
inline constexpr int kListEditorAdd = 13745;
inline constexpr int kListEditorRemove = 13746;

// Shows the values to choose from with the field's current values selected
// (a current value not among them is added at the end); the free-entry
// controls only when freeEntry. On OK text becomes the selected values in
// list order, quoted where needed, and true is returned.
bool runListEditor(plat::HWND owner, std::string& text, int entryLength, const std::vector<std::string>& values,
                   bool freeEntry);

} // namespace cldlg
