# Drives the running viewer's menu manager from another process, as a user's
# script does, and prints one line per step; any failure ends the script with
# a traceback.
#
#     python3 drive_menus.py PAGE_FILE

import sys
import time

import qancom

PRINT = 57607
PRINT_I2 = PRINT - 0x10000   # IsMenuIDEnabled takes a 16-bit signed id
CLOSE = 61536
THUMBNAIL_BAR = 32920
TWO_ROWS = 32911


def choose_print(menus):
    """Chooses File > Print and waits until the viewer has handled it: the
    Thumbnail Bar chosen after it toggles the bar once both are done."""
    showing = viewer.ThumbnailsShowing
    chosen = menus.Execute("File|Print...")
    menus.ExecuteID(THUMBNAIL_BAR)
    for _ in range(600):
        if viewer.ThumbnailsShowing != showing:
            return chosen
        time.sleep(0.05)
    raise RuntimeError("the viewer did not handle the commands")


viewer = qancom.active_object("qzViewer")
viewer.EnableMessageBoxes(False)
document = viewer.CreateDocument()
print("document", document.AddFile(sys.argv[1]), document.TotalPages)
menus = viewer.GetMenuManager()
count = menus.GetMenuItemCount()
paths = [menus.GetMenuItem(i) for i in range(count)]
print("listed", paths[0], paths[1], "File|Print..." in paths, repr(menus.GetMenuItem(count)))

# Paths match in any case; a command a client switches off stays off.
print("disable", menus.Enable("file|PRINT...", 0), menus.IsEnabled("File|Print..."),
      menus.IsEnabledID(PRINT), menus.IsMenuIDEnabled(PRINT_I2))
print("refused", menus.Enable("File|Print...", 2), menus.EnableID(PRINT, 2), menus.IsEnabled("File|Print..."))
print("unknown", menus.IsEnabled("File|Nothing"), menus.IsEnabled("File|Print...|Deeper"),
      menus.Enable("Nothing", 1), menus.EnableID(1, 1), menus.Execute("Nothing"), menus.IsMenuIDEnabled(1))
print("chosen while off", choose_print(menus))
print("enable", menus.EnableID(PRINT, 1), menus.IsEnabled("File|Print..."), menus.IsMenuIDEnabled(PRINT_I2))
print("chosen while on", choose_print(menus))
print("settings", menus.SaveSettings("x"), menus.LoadSettings("x"))

# The system menu's Close: switched off without greying, so it reads as on.
print("system", menus.SysEnable(CLOSE, False, 1), menus.SysIsEnabled(CLOSE, 1), menus.SysIsEnabled(CLOSE, 0),
      menus.SysEnable(CLOSE, True, 3), menus.SysEnable(CLOSE, True, 0))

# A row command is greyed by its own rule while the bar is hidden, and a
# client that posts it then gets nothing done: the bar, shown again by the
# command posted after it, keeps its one row.
viewer.ThumbnailRows = 1
viewer.ThumbnailRows = 0
menus.ExecuteID(TWO_ROWS)
menus.ExecuteID(THUMBNAIL_BAR)
for _ in range(600):
    if viewer.ThumbnailsShowing:
        break
    time.sleep(0.05)
print("rows posted while hidden", viewer.ThumbnailsShowing, viewer.ThumbnailRows)
print("END")
