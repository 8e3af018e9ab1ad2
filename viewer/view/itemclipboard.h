// viewer/view/itemclipboard.h — the item commands' pictures on the system
// clipboard, through Qt (the Qt application must be running).
#pragma once

namespace viewer {

// Sets the item host's clipboard hooks to Qt's clipboard.
void useQtClipboardForItems();

} // namespace viewer
