// client/desktop/toolbardraw.cpp — how the main toolbar's drop-down buttons
// are drawn: without edges, the text of a button the mouse is over (and
// nothing else: not pressed, not checked) in green.

#include "client/desktop/desktop.h"

namespace qandsk {

DWORD mainToolbarDraw(DWORD stage, UINT itemState, DWORD* textColour) noexcept
{
    if (stage == kDrawPrePaint)
        return kDrawNotifyItems;   // each button is asked for below
    if (stage != kDrawItemPrePaint)
        return kDrawDefault;
    if (itemState == kItemHot && textColour)
        *textColour = kHotToolbarText;
    return kDrawNoEdges;
}

} // namespace qandsk
