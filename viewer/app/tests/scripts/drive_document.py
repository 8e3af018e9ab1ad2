# Makes documents in the running viewer from another process and drives them
# through the objects it gives back: files added, a page shown through the
# view object, pages printed silently and a failed print's reason read back.
# One line per step; any failure ends the script with a traceback.
#
#     python3 drive_document.py TWO_PAGE_FILE PRINTER UNPAINTABLE_FILE

import sys

import qancom

two_pages, printer, unpaintable = sys.argv[1:4]

viewer = qancom.active_object("qzViewer")
viewer.EnableMessageBoxes(False)

document = viewer.CreateDocument()
print("empty", document.TotalPages, document.TotalFiles(), "last error", viewer.GetLastErrorNumber())
print("added", document.AddFile(two_pages), "pages", document.TotalPages, "files", document.TotalFiles())

view = document.GetView()
print("view shows 2", view.ShowPage(2), "active", document.GetActivePageNum())

print("printer", document.PrintSetup1(1, 9, printer))
print("page set-up", document.PageSetup(10, 280, 15, 200), "header",
      document.AddPrintHeader("From a script", 50, 50, "Sans", 12, 0))
print("refused", document.PrintPages(0, 2), document.PrintPages(2, 0), document.PrintPages(1, 3),
      document.PrintPages(-1, 2))
print("printed", document.PrintPages(1, 2))

hidden = viewer.CreateHiddenDocument()
print("hidden added", hidden.AddFile(unpaintable), "pages", hidden.TotalPages)
print("hidden printed", hidden.PrintPages(0, 0))
reason = hidden.GetPrintErrorStr()
print("reason names the error", " Error" in reason, reason == document.GetPrintErrorStr())
print("END")
