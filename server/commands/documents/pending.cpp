// server/commands/documents/pending.cpp — stand-ins for the handlers of the
// command-code switch that are not built yet: each answers E_FAIL, as a
// command id without a handler does. They are weak: the file that builds a
// handler replaces its stand-in without touching this one. The routines of
// parts that are not built yet answer E_NOTIMPL the same way.

#include "server/commands/documents/cdtws.h"

// Gives the command handlers a fallback definition, so the library links and a command without a
// fuller handler simply fails. The functions share no state and call nothing; control returns at
// once with a fixed failure code. The weak attribute lets an ordinary definition of the same
// function win at link time without a duplicate-symbol error. That definition's object file has to
// be linked directly: a linker does not pull a member out of a static archive for a symbol that a
// weak definition already satisfies.
#define CDTWS_PENDING __attribute__((weak))

// The parameters stay unnamed because nothing reads or writes them. Null arguments are therefore
// harmless, and the returned code is the only sign of failure: no text reaches the command's error
// block.
CDTWS_PENDING HRESULT vyxcdtws_documentAddFromTransfer(DmCmd*, VARIANT*, IVyxDmsLibrary*) { return E_FAIL; }
CDTWS_PENDING HRESULT vyxcdtws_documentAddFromLibrary(DmCmd*, VARIANT*, IVyxDmsLibrary*) { return E_FAIL; }

CDTWS_PENDING HRESULT vyxcdtws_cancelCheckoutDocId(DmCmd*, VARIANT*, IVyxDmsLibrary*) { return E_FAIL; }

CDTWS_PENDING HRESULT vyxcdtws_checkoutDocId(DmCmd*, VARIANT*, IVyxDmsLibrary*) { return E_FAIL; }

CDTWS_PENDING HRESULT vyxcdtws_copyDocId(DmCmd*, LONG, VARIANT*, IVyxDmsLibrary*) { return E_FAIL; }

CDTWS_PENDING HRESULT vyxcdtws_viewDocId(DmCmd*, VARIANT*, IVyxDmsLibrary*) { return E_FAIL; }

CDTWS_PENDING HRESULT vyxcdtws_changePasswordCmd(DmCmd*, VARIANT*, IVyxDmsLibrary*) { return E_FAIL; }

CDTWS_PENDING HRESULT vyxcdtws_checkinByTransfer(DmCmd*, LONG, VARIANT*, IVyxDmsLibrary*) { return E_FAIL; }

CDTWS_PENDING HRESULT vyxcdtws_renameDocId(DmCmd*, VARIANT*, IVyxDmsLibrary*) { return E_FAIL; }

CDTWS_PENDING HRESULT vyxcdtws_reviseDocId(DmCmd*, VARIANT*, IVyxDmsLibrary*) { return E_FAIL; }

// A replacement must accept a null VARIANT: vyxcdtws_transitionPreviousVersionsCmd passes one,
// with a list that holds just the current document.
CDTWS_PENDING HRESULT vyxcdtws_deleteDocIdList(DmCmd*, utlVyxList*, VARIANT*, IVyxDmsLibrary*) { return E_FAIL; }

CDTWS_PENDING HRESULT vyxcdtws_documentUpdateLibrary(DmCmd*, VARIANT*, IVyxDmsLibrary*) { return E_FAIL; }

CDTWS_PENDING HRESULT vyxcdtws_folderassignDocIdList(DmCmd*, utlVyxList*, VARIANT*, IVyxDmsLibrary*) { return E_FAIL; }

CDTWS_PENDING HRESULT vyxcdtws_propertiesDocIdList(DmCmd*, utlVyxList*, VARIANT*, IVyxDmsLibrary*) { return E_FAIL; }

CDTWS_PENDING HRESULT vyxcdtws_documentData(DmCmd*, VARIANT*, IVyxDmsLibrary*) { return E_FAIL; }

CDTWS_PENDING HRESULT vyxcdtws_attributeModify(DmCmd*, VARIANT*, IVyxDmsLibrary*) { return E_FAIL; }

CDTWS_PENDING HRESULT vyxcdtws_docprofilesDocIdList(DmCmd*, utlVyxList*, VARIANT*, IVyxDmsLibrary*) { return E_FAIL; }

CDTWS_PENDING HRESULT vyxcdtws_securityactionDocIdList(DmCmd*, utlVyxList*, VARIANT*, IVyxDmsLibrary*) { return E_FAIL; }

CDTWS_PENDING HRESULT vyxcdtws_getdocinfoCmd(DmCmd*, VARIANT*, IVyxDmsLibrary*) { return E_FAIL; }

CDTWS_PENDING HRESULT vyxcdtws_velcorDocVersionDocIdList(DmCmd*, utlVyxList*, VARIANT*, IVyxDmsLibrary*) { return E_FAIL; }

CDTWS_PENDING HRESULT vyxcdtws_versionarchiveDocIdList(DmCmd*, utlVyxList*, VARIANT*, IVyxDmsLibrary*) { return E_FAIL; }

CDTWS_PENDING HRESULT vyxcdtws_versionindexDocIdList(DmCmd*, utlVyxList*, VARIANT*, IVyxDmsLibrary*) { return E_FAIL; }

CDTWS_PENDING HRESULT vyxcdtws_versionHistory(DmCmd*, VARIANT*, IVyxDmsLibrary*) { return E_FAIL; }

CDTWS_PENDING HRESULT vyxcdtws_versionpermanentDocIdList(DmCmd*, utlVyxList*, VARIANT*, IVyxDmsLibrary*) { return E_FAIL; }

CDTWS_PENDING HRESULT vyxcdtws_indexDocIdList(DmCmd*, utlVyxList*, VARIANT*, IVyxDmsLibrary*) { return E_FAIL; }

CDTWS_PENDING HRESULT vyxcdtws_onlinelimitDocIdList(DmCmd*, utlVyxList*, VARIANT*, IVyxDmsLibrary*) { return E_FAIL; }

// findOthers in prevversions.cpp calls this with a null command and a null VARIANT to fill the ids
// it found, and command 222 then groups them by achDisplay3. A replacement has to work from the
// list and the driver alone.
CDTWS_PENDING HRESULT vyxcdtws_validateDocIdDataByList(DmCmd*, utlVyxList*, VARIANT*, IVyxDmsLibrary*) { return E_FAIL; }

CDTWS_PENDING HRESULT vyxcdtws_vyxSearchCmd(VyxSearch*, VARIANT*, IVyxDmsLibrary*) { return E_FAIL; }

// No document in the list receives a status of its own here; E_FAIL stands for the whole list.
CDTWS_PENDING HRESULT vyxcdtws_transitionDocIdList(DmCmd*, utlVyxList*, VARIANT*, IVyxDmsLibrary*) { return E_FAIL; }
CDTWS_PENDING HRESULT vyxcdtws_transitionDocIdListByVote(DmCmd*, utlVyxList*, VARIANT*, IVyxDmsLibrary*) { return E_FAIL; }
// prevversions.cpp defines this and vyxcdtws_transitionWipsToStateCmd without the weak attribute,
// so its versions are used when both files are linked.
CDTWS_PENDING HRESULT vyxcdtws_transitionPreviousVersionsCmd(DmCmd*, utlVyxList*, IVyxDmsLibrary*) { return E_FAIL; }
CDTWS_PENDING HRESULT vyxcdtws_transitionWipsToStateCmd(DmCmd*, IVyxDmsLibrary*) { return E_FAIL; }
CDTWS_PENDING HRESULT vyxcdtws_docrenditionCmd(DmCmd*, utlVyxList*, VARIANT*, IVyxDmsLibrary*) { return E_FAIL; }
CDTWS_PENDING HRESULT vyxcdtws_documentBulkLoad(DmCmd*, VARIANT*, IVyxDmsLibrary*) { return E_FAIL; }

// Routines of parts not built yet.
CDTWS_PENDING HRESULT vyxcdtws_transitionDocId(DocId*, LONG, LONG, IVyxDmsLibrary*) { return E_NOTIMPL; }
// The prototype is in lifecycle.h, which is not included directly above, so keep the parameter
// types in step by hand.
CDTWS_PENDING HRESULT vyxcddochists_lifecycleAddEvent(const BYTE*, DocId*, IVyxDmsLibrary*) { return E_NOTIMPL; }
