# Drives the running viewer from another process through its automation
# object, as a user's script does, and prints one line per step; any failure
# ends the script with a traceback.
#
#     python3 drive_viewer.py DATA_FILE

import sys

import olefile
import qancom

data_file = sys.argv[1]

viewer = qancom.active_object("qzViewer")
print("window", viewer.GethWnd() != 0)
print("last error", viewer.GetLastErrorNumber())
viewer.EnableMessageBoxes(False)

# The thumbnail bar follows its rows: above 0 shows it, 0 hides it.
viewer.ThumbnailRows = 2
print("thumbnails", viewer.ThumbnailRows, viewer.ThumbnailsShowing)
viewer.LargeThumbnails = True
print("large", viewer.LargeThumbnails)
viewer.ThumbnailRows = 0
print("thumbnails", viewer.ThumbnailRows, viewer.ThumbnailsShowing)

# The capture settings start empty and keep only valid values.
print("pages", viewer.ScnGetNumPages())
print("set pages 0", viewer.ScnSetNumPages(0), viewer.ScnGetNumPages())
print("set mode 2", viewer.ScnSetFileNameIncMode(2), "set mode 3", viewer.ScnSetFileNameIncMode(3),
      "mode", viewer.ScnGetFileNameIncMode())
print("execute without a name", viewer.ScnExecute())
print("set name", viewer.ScnSetFileName("/tmp/capture.tif"), viewer.ScnGetFileName())
print("capture types", viewer.ScnGetNumFileTypes(), "title", repr(viewer.ScnGetEnumFileTypeTitle(5)))

# An object the viewer gives back is driven across the processes too.
parser = viewer.CreateFileNameParser("/scans|one.tif|two.tif")
print("parsed", parser.GetNumFileNames(), parser.GetFileName(1))

comment = viewer.CreateCommentFile(data_file, "Written by a script")
print("comment file", comment)
with olefile.OleFileIO(comment) as ole:
    meta = ole.get_metadata()
    print("summary", meta.title.decode(), "|", meta.author.decode(), "|", meta.creating_application.decode(),
          "| revision", meta.revision_number.decode())
print("no comment file", repr(viewer.CreateCommentFile("/no/such/folder/x.tif", "")))

# The annotation defaults' object file is the overlay library's answer.
print("defaults file", viewer.OvTLSetDefFileName(data_file + ".ovl"))
print("END")
