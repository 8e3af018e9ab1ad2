# Drives a running viewer document from another process, as a user's script
# does: finds it in the running-object table by its class id, reads its
# files, turns to a page of its second file, asks for its view and saves
# its annotations. Prints one line per step, END last.
#
#     python3 drive_document.py CLASS_ID OVERLAY_FILE

import sys

import qancom

clsid, overlays = sys.argv[1:3]
doc = qancom.active_object(clsid)
print("pages", doc.TotalPages, "files", doc.TotalFiles())
print("second file", doc.GetFileName(2))
print("show file 2 page 1", doc.ShowFilePage(2, 1), "active", doc.GetActivePageNum())
print("show file 1 page 4", doc.ShowFilePage(1, 4))
try:
    doc.TotalPages = 3
    print("pages set")
except qancom.ComError as e:
    print("pages refused 0x%08X" % e.hresult)
view = doc.GetView()
print("zoom", view.Zoom, "left", view.GetZoomRectLeft())
print("save", doc.SaveOverlays(overlays))
print("END")
