# Adds files to a library through the automation objects, as a user's script
# does: one item of the class for each file (CreateItem, then Add). Prints
# the seconds the adds took, the process's processor time in them and how
# many succeeded, after a first add that is timed apart (the module's and the
# objects' first use).
#
#     python3 python_adds.py URL LIBRARY USER PASSWORD MACHINE CLASS STATE FILE...

import sys
import time

import qancom

url, library, user, password, machine, cls, state = sys.argv[1:8]
files = sys.argv[8:]

api = qancom.create("ZEVoziziAPI.ZEVoziziAPI")
lib = api.GetLibrary(library, machine, machine, library)
lib.DMSOAPServerURL = url
lib.Login(user, password)

first = time.monotonic()
lib.CreateItem(cls, state).Add(files[0])
print("first add %.3f" % (time.monotonic() - first))

start = time.monotonic()
processor = time.process_time()
added = 0
for path in files[1:]:
    item = lib.CreateItem(cls, state)
    item.Add(path)
    added += 1
print("adds %d seconds %.3f processor %.3f" % (added, time.monotonic() - start, time.process_time() - processor))
lib.Logout()
print("END")
