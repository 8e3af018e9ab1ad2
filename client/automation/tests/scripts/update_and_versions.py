# A document's versions as a script makes them: check it out and in again
# without a file, write a changed property with a new version on a document
# that is not checked out, update once more with nothing changed (nothing is
# sent), give it new content with a new version, and change a property with a
# new version while it is checked out. Prints the version and the check-out
# state after each step; any failure ends the script with a traceback.
#
#     python3 update_and_versions.py URL LIBRARY ADMIN PASSWORD WORK MACHINE

import os
import sys

import qancom

url, library, admin, password, work, machine = sys.argv[1:7]
FILE = "gauge-report.txt"
NEW_VERSION = -1   # a script's TRUE

api = qancom.create("ZEVoziziAPI.ZEVoziziAPI")
lib = api.GetLibrary(library, machine, machine, library)
lib.DMSOAPServerURL = url
lib.Login(admin, password)


def property_of(item, name):
    for p in item.ItemProperties:
        if p.Name == name:
            return p
    raise KeyError(name)


def state(step, item):
    d = item.ItemDescriptor
    print("%s: version %s checked out %s" % (step, d.Version, d.IsCheckedOut))


def content(item, folder):
    target = os.path.join(work, folder)
    os.makedirs(target)
    item.RetrieveContent(target)
    with open(os.path.join(target, FILE)) as f:
        return f.read().strip()


source = os.path.join(work, "in", FILE)
with open(source, "w") as f:
    f.write("Gauge report.\n")
item = lib.CreateItem("Document", "Draft")
item.Add(source)
state("added", item)

# Out and in again without a file: the library keeps what it holds.
item.Checkout()
state("checked out without a file", item)
item.Checkin()
state("checked in without a file", item)
print("content after the check-in:", content(item, "after-checkin"))

# A changed property with a new version, no new file, not checked out.
property_of(item, "Description").Value = "needle sticks"
item.Update(NEW_VERSION)
state("updated with a new version", item)
print("description now:", property_of(lib.RetrieveItem(item.ItemDescriptor), "Description").Value)
# The update cleared the change marks: a second one sends nothing.
item.Update(NEW_VERSION)
state("updated again with nothing changed", item)

# New content with a new version.
newer = os.path.join(work, "newer")
os.makedirs(newer)
with open(os.path.join(newer, FILE), "w") as f:
    f.write("Gauge report, needle freed.\n")
item.Update(NEW_VERSION, newer)
state("updated with a new file", item)
print("content after the new file:", content(item, "after-update"))

# A changed property with a new version while checked out: it stays out.
item.Checkout()
property_of(item, "Description").Value = "needle freed"
item.Update(NEW_VERSION)
state("updated while checked out", item)
print("description now:", property_of(lib.RetrieveItem(item.ItemDescriptor), "Description").Value)
item.CancelCheckout()
state("check-out cancelled", item)

lib.Logout()
print("END")
