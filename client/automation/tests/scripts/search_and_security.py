# Finding and guarding documents through the automation objects, as a user's
# script does it: read the configuration and walk the lifecycle of the class
# "Document", add two documents, change a property and read it back, give one
# new content, search with two criteria, save the search and run it again
# loaded from the library, link the two documents and ask for the links, and
# grant a document to a second user, who cannot read it before and can
# after. Prints one line per step; any failure ends the script with a
# traceback.
#
#     python3 search_and_security.py URL LIBRARY ADMIN PASSWORD WORK MACHINE READER READER_PASSWORD

import configparser
import os
import sys

import qancom

url, library, admin, password, work, machine, reader, reader_password = sys.argv[1:9]
CLASS = "Document"


def open_library(user, secret):
    api = qancom.create("ZEVoziziAPI.ZEVoziziAPI")
    lib = api.GetLibrary(library, machine, machine, library)
    lib.DMSOAPServerURL = url
    lib.Login(user, secret)
    return lib


def add_document(lib, name, text):
    path = os.path.join(work, "in", name)
    with open(path, "w") as f:
        f.write(text)
    item = lib.CreateItem(CLASS, "Draft")
    item.Add(path)
    return item


def property_of(item, name):
    for p in item.ItemProperties:
        if p.Name == name:
            return p
    raise KeyError(name)


lib = open_library(admin, password)

# The class's lifecycle, as the configuration knows it.
cfg = lib.Configuration
print("class property", cfg.GetDMSystemPropertyName(0), "state property", cfg.GetDMSystemPropertyName(1))
print("states for add", [n.Name for n in cfg.StateNamesForAdd(CLASS)])
walked = set()
todo = [n.Name for n in cfg.StateNamesForAdd(CLASS)]
while todo:
    state = todo.pop(0)
    if state in walked:
        continue
    walked.add(state)
    for role in ("Author", "Approver"):
        for target in cfg.StateNamesForTransition(CLASS, state, role):
            label = cfg.LabelNameForTransition(CLASS, state, target.Name)
            print("route %s -> %s by %s: %s" % (state, target.Name, role, label))
            todo.append(target.Name)
def names(listed):
    return sorted(n.Name for n in listed)


print("classes", sorted((n.Name, n.DisplayName) for n in cfg.ListObjectNames(1)))
print("privilege sets", names(cfg.ListObjectNames(4)))
print("access lists", names(cfg.ListObjectNames(8)))
print("views", names(cfg.ListObjectNames(5, CLASS)))
print("properties", sorted((n.Name, n.DisplayName) for n in cfg.ListObjectNames(3) if n.Name in ("Description", "FileName")))
for kind, what in ((0, "item types"), (2, "states")):
    try:
        print(what, sorted((n.Name, n.DisplayName) for n in cfg.ListObjectNames(kind)))
    except qancom.ComError as e:
        print(what, "not listed by the cache 0x%08X" % e.hresult)
try:
    print("roles in Draft", names(cfg.ListUserRoleNames(CLASS, "Draft")))
except qancom.ComError as e:
    print("roles in Draft 0x%08X" % e.hresult)
print("view", cfg.GetViewDefinition("Documents").PropertyNames)
print("property", cfg.GetPropertyDefinition("Description", False).Name)
try:
    cfg.LabelNameForTransition(CLASS, "Released", "Draft")
    print("a route that is not there has a label")
except qancom.ComError as e:
    print("no route Released -> Draft 0x%08X" % e.hresult)

# Two documents; the first one's description is changed and read back.
pump = add_document(lib, "pump-report.txt", "Pump report.\n")
valve = add_document(lib, "valve-report.txt", "Valve report.\n")
print("added", pump.ItemDescriptor.Id, valve.ItemDescriptor.Id)
property_of(pump, "Description").Value = "seals replaced"
pump.Update(False)
again = lib.RetrieveItem(pump.ItemDescriptor)
print("description read back:", property_of(again, "Description").Value)
d = again.ItemDescriptor
print("descriptor", d.Class, d.State, "controlled", d.IsControlled, "type", property_of(again, "Description").Type)
try:
    print("supports content", d.SupportsContent)
except qancom.ComError as e:
    print("supports content: item type not in the cache 0x%08X" % e.hresult)

# New content for a document that is not checked out: it is checked out
# without its content and checked in again with the new file.
newer = os.path.join(work, "newer")
os.makedirs(newer)
with open(os.path.join(newer, "valve-report.txt"), "w") as f:
    f.write("Valve report, second look.\n")
valve.Update(False, newer)
back = os.path.join(work, "back")
os.makedirs(back)
valve.RetrieveContent(back)
with open(os.path.join(back, "valve-report.txt")) as f:
    print("content now", valve.ItemDescriptor.Version, f.read().strip())

# A search with two criteria: the description and the file name.
def criterion(name, op, value, logical=0):
    c = qancom.create("ZEVoziziAPI.DMPropertyCriterion")
    c.PropertyName = name
    c.CompareOp = op
    c.PropertyValue = value
    c.LogicalOp = logical
    return c


criteria = qancom.create("ZEVoziziAPI.DMPropertyCriteria")
criteria.Add(criterion("Description", 0, "seals replaced"))
criteria.Add(criterion("FileName", 6, "pump"))
search = lib.CreateSearch(1)
search.PropertyCriteria = criteria
print("criteria read back", [(c.PropertyName, c.CompareOp, c.PropertyValue, c.LogicalOp)
                             for c in search.PropertyCriteria])
results = search.Execute("Documents")
rows = list(results.SearchResultItems)
print("found", len(rows), "view", results.ViewName, "columns", results.PropertyDisplayNames)
for row in rows:
    print("row", row.ItemDescriptor.Id, row.ItemDescriptor.FileName, row.ViewValues)

# A value is a value: quotes in it do not change the query.
quoted = qancom.create("ZEVoziziAPI.DMPropertyCriteria")
quoted.Add(criterion("FileName", 0, "x' or ''='"))
tricky = lib.CreateSearch(1)
tricky.PropertyCriteria = quoted
print("quoted value found", len(list(tricky.Execute().SearchResultItems)))

# The search saved as an item of the library, loaded back and run again.
saved = lib.CreateItem(CLASS, "Draft")
search.Save(saved)
print("saved search %s %s" % (saved.ItemDescriptor.Id, saved.ItemDescriptor.FileName))
# A second search saved within the same second is an item of its own.
other_saved = lib.CreateItem(CLASS, "Draft")
tricky.Save(other_saved)
print("second saved search is another item", other_saved.ItemDescriptor.Id != saved.ItemDescriptor.Id)
loaded = lib.LoadSearch(saved.ItemDescriptor)
print("loaded search found", len(list(loaded.Execute("Documents").SearchResultItems)))
search.Update()
print("saved search updated")

# The valve report as a child of the pump report, and the links asked back.
link = lib.CreateCompoundDocLink(pump.ItemDescriptor, valve.ItemDescriptor, 16)
link.Add()
children = pump.RetrieveCompoundDocLinks(1, -1, 0, 0)
print("children", [l.ChildItemDescriptor.FileName for l in children])
print("parents of the valve", [l.ParentItemDescriptor.FileName for l in valve.RetrieveCompoundDocLinks(0, 16, 1, 0)])
print("children of another relationship", len(pump.RetrieveCompoundDocLinks(1, 1, 0, 0)))

# The pump report kept to its author, then granted to the reader.
only_admin = qancom.create("ZEVoziziAPI.DMSecurityACL")
only_admin.Type = 1
entries = qancom.create("ZEVoziziAPI.DMSecurityACEs")
entry = qancom.create("ZEVoziziAPI.DMSecurityACE")
entry.Name = admin
entry.NameType = 0
entry.PrivilegeSetName = "AllPrivs"
entries.Add(entry)
only_admin.UserSecurityACEs = entries
pump.Security = only_admin
pump.Update(False)
acl = pump.Security
print("access list", acl.Type, [(e.Name, e.NameType, e.PrivilegeSetName) for e in acl.UserSecurityACEs])

pump_id = pump.ItemDescriptor.Id
other = open_library(reader, reader_password)
try:
    other.RetrieveItemById(pump_id)
    print("the reader read it before the grant")
except qancom.ComError as e:
    print("reader refused 0x%08X" % e.hresult)

grant = qancom.create("ZEVoziziAPI.DMSecurityACE")
grant.Name = reader
grant.NameType = 0
grant.PrivilegeSetName = "ClientUserRead"
acl.UserSecurityACEs.Add(grant)
pump.Security = acl
pump.Update(False)
read = other.RetrieveItemById(pump_id)
print("reader reads", read.ItemDescriptor.FileName)

other.Logout()
lib.Logout()
print("END")
