# A document's life through the automation objects, as a user's script lives
# it: log in (first with a wrong password), add a document from a file, check
# it out, change it, check it in, read it back, check it in without a file,
# move it on in its lifecycle and log out. Prints one line
# per step; any failure ends the script with a traceback.
#
#     python3 document_life.py URL LIBRARY USER PASSWORD WORK_FOLDER MACHINE

import os
import sys

import qancom

url, library, user, password, work, machine = sys.argv[1:7]
FILE = "pump-report.txt"
SECOND = "Pump report, second draft: the seals were replaced.\n"

api = qancom.create("ZEVoziziAPI.ZEVoziziAPI")
print("version", api.ApiVersion)
lib = api.GetLibrary(library, machine, machine, library)   # the server hosts the cache too
lib.DMSOAPServerURL = url
print("library", lib.DisplayName, lib.SystemName, "logged in", lib.IsLoggedIn, "groups", lib.Groups)

try:
    lib.Login(user, "not-the-password")
    print("a wrong password was accepted")
    sys.exit(2)
except qancom.ComError as e:
    print("refused 0x%08X from %s: %s" % (e.hresult, e.source, e.message))
print("logged in after the refusal", lib.IsLoggedIn)

lib.Login(user, password)
print("logged in", lib.IsLoggedIn, "as", lib.UserName)

# The class "Document" has a lifecycle: its documents start as drafts.
item = lib.CreateItem("Document", "Draft")
item.Add(os.path.join(work, "in", FILE))
print("added")

out = os.path.join(work, "out")
item.Checkout(out)
path = os.path.join(out, FILE)
with open(path) as f:
    print("checked out:", f.read().strip())
with open(path, "w") as f:
    f.write(SECOND)
item.Checkin(out)
print("checked in")

fetched = os.path.join(work, "fetched")
os.makedirs(fetched)
item.RetrieveContent(fetched)
with open(os.path.join(fetched, FILE)) as f:
    print("retrieved:", f.read().strip())
# A check-in without a file keeps the content the library holds.
item.Checkout(out, FILE, True)
item.Checkin()
print("checked in without a file")

# The class's lifecycle map leads from Draft to In Review.
item.Transition("In Review", "Author")
print("transition asked")

lib.Logout()
print("logged out", not lib.IsLoggedIn)
print("END")
