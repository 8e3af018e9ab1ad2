# The running desktop from the script's process: GetClient finds it in the
# running-object table, lists its libraries, reads the rows of its document
# list and highlights none. Without a desktop it fails with MK_E_UNAVAILABLE,
# which the script prints.
#
#     python3 desktop_client.py

import qancom

api = qancom.create("ZEVoziziAPI.ZEVoziziAPI")
try:
    client = api.GetClient(0)
except qancom.ComError as e:
    print("no desktop 0x%08X" % e.hresult)
else:
    libraries = client.Libraries
    print("libraries", len(libraries))
    for library in libraries:
        print("library", library.DisplayName, "logged in", library.IsLoggedIn)
    try:
        results = client.GetResults()
        print("rows", len(list(results.SearchResultItems)), "columns", len(results.PropertyDisplayNames or []))
    except qancom.ComError as e:
        print("rows refused by the desktop 0x%08X" % e.hresult)   # a desktop that shows no list
    print("highlighted", client.SelectResults(qancom.create("ZEVoziziAPI.DMItemDescriptors")))
print("END")
