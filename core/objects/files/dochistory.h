// core/objects/files/dochistory.h — document history files (".Vht").
//
// A history file keeps, for one document of a library, who created and last
// changed it ([Document]), the event options ([Options]), the property values
// saved for each version ([Profile]), a numbered list of events ([History])
// and a copy of the lifecycle map the document follows ([Workflow]). It is an
// INI file written with CRLF line ends; a missing section or key reads as an
// empty text or 0, so a missing file reads as a history without events,
// profiles or map.
//
// Writers of one file are kept apart by the file's named lock (the lock of
// its path, core/util/file.h): appending an event (which reads and advances
// the next event number), saving a version's profile (which tests first) and
// writing a map hold it for the whole change, so events appended by several
// processes at once all keep their own numbers. When the lock cannot be had,
// those writers change nothing and return E_FAIL.
//
// Values are written as the record holds them, except that a line break
// inside a value (or a key built from a property name) is written as a blank:
// it would otherwise end the line and start a key of the reader's choosing.
// Every other writer's failure to write is not reported. Texts read are cut
// to their fields.
#pragma once

#include "core/objects/session/docid.h"
#include "core/objects/dmobj.h"
#include "core/objects/records/wfpublishrecords.h"
#include "platform/export.h"

#include <cstddef>

// The contents of [Document]. Only the document id's repository type and id
// field travel.
struct DocHistoryHeader {
    DocId document;
    char achCreateUser[257];
    char achLastModifiedUser[257];
    BYTE pad[2];
    LONG lLastModifiedTime;      // seconds since 1970
};
static_assert(sizeof(DocHistoryHeader) == 1160);
static_assert(offsetof(DocHistoryHeader, achCreateUser) == 640);
static_assert(offsetof(DocHistoryHeader, achLastModifiedUser) == 897);
static_assert(offsetof(DocHistoryHeader, lLastModifiedTime) == 1156);

// Command ids of events with fields of their own.
enum vyxDocHistoryCommand : LONG {
    vyxDocHistoryCmdPrint = 28,
    vyxDocHistoryCmdRendition = 35,
    vyxDocHistoryCmdTransition = 40,
    vyxDocHistoryCmdDeclareRecord = 65,
    vyxDocHistoryCmdStateChange = 200,
    vyxDocHistoryCmdNotification = 214,
    vyxDocHistoryCmdJobTask = 225,
};

// How a record declaration was classified.
enum vyxDocHistoryClassify : LONG {
    vyxDocHistoryClassifyAuto = 0,
    vyxDocHistoryClassifySelected = 1,
    vyxDocHistoryClassifyByProperty = 2,
};

struct DocHistoryTransition {
    char achSourceState[65];
    char achDestinationState[65];
};

struct DocHistoryDeclaration {
    LONG lClassifyType;          // vyxDocHistoryClassify
    char achClassification[257];
    char achRecordType[257];
    BYTE reserved[18];
    char achRecordId[65];
};

struct DocHistoryNotification {
    char achNotificationCfg[65];
    char achRecipientList[513];
};

struct DocHistoryJobTask {
    char achJobName[65];
    char achJobId[65];
    char achTaskType[65];
    char achTaskName[65];
    LONG lTaskStatus;
};

// One event of [History]. The fields after the document version depend on
// the command and overlap.
struct DocHistoryEvent {
    LONG lCmdId;
    LONG lTime;                  // seconds since 1970
    LONG lNumber;                // set by reading and writing
    char achRoleName[65];        // transitions (commands 40 and 200)
    char achUser[65];
    char achGroup[65];
    char achDocVersion[33];
    union {
        char achPrintCfg[65];            // command 28
        char achRenditionCfg[65];        // command 35
        DocHistoryTransition transition; // commands 40 and 200
        DocHistoryDeclaration declaration;
        DocHistoryNotification notification;
        DocHistoryJobTask job;
        BYTE raw[604];
    } fields;
};
static_assert(sizeof(DocHistoryEvent) == 844);
static_assert(offsetof(DocHistoryEvent, achRoleName) == 12);
static_assert(offsetof(DocHistoryEvent, achUser) == 77);
static_assert(offsetof(DocHistoryEvent, achGroup) == 142);
static_assert(offsetof(DocHistoryEvent, achDocVersion) == 207);
static_assert(offsetof(DocHistoryEvent, fields.achPrintCfg) == 240);
static_assert(offsetof(DocHistoryEvent, fields.transition.achDestinationState) == 305);
static_assert(offsetof(DocHistoryEvent, fields.declaration.achClassification) == 244);
static_assert(offsetof(DocHistoryEvent, fields.declaration.achRecordType) == 501);
static_assert(offsetof(DocHistoryEvent, fields.declaration.achRecordId) == 776);
static_assert(offsetof(DocHistoryEvent, fields.notification.achRecipientList) == 305);
static_assert(offsetof(DocHistoryEvent, fields.job.achJobId) == 305);
static_assert(offsetof(DocHistoryEvent, fields.job.achTaskType) == 370);
static_assert(offsetof(DocHistoryEvent, fields.job.achTaskName) == 435);
static_assert(offsetof(DocHistoryEvent, fields.job.lTaskStatus) == 500);

// The two event options of [Options], laid out as in the workflow map
// (WFMapCfg::dwOptions and lCompressTime).
struct DocHistoryOptions {
    DWORD dwOptions;             // kWFMapCompressEvents
    LONG lCompressTime;
};
static_assert(offsetof(WFMapCfg, lCompressTime) - offsetof(WFMapCfg, dwOptions) ==
              offsetof(DocHistoryOptions, lCompressTime));

// The file name: the document's id (type 1 the document id, types 2 and 3 the
// item id; a path separator in it written '_') followed by ".Vht", or the
// current time in seconds when the id is empty; after the folder when one is
// given. path holds at least 261 bytes. S_OK; E_FAIL for a null path.
QAN_EXPORT_C HRESULT vyxdochistory_buildFileName(char* path, const char* folder, const DocId* document);
// Builds the path (folder null or empty: the temporary folder) and writes
// [Document] for the id and the creating user (may be null) and [Options]
// with CompressEvents 1 and CompressTime 7776000. S_OK; E_FAIL for a null path.
QAN_EXPORT_C HRESULT vyxdochistory_initializeFile(char* path, const char* folder, const DocId* document,
                                                  const char* user);

// [Document]. Reading gives the id the type read and the id text.
QAN_EXPORT_C HRESULT vyxdochistory_readHeader(DocHistoryHeader* header, const char* file);
QAN_EXPORT_C HRESULT vyxdochistory_writeHeader(const DocHistoryHeader* header, const char* file);

// [Options]. Reading changes only bit 0 of the options word and the time.
QAN_EXPORT_C HRESULT vyxdochistory_readWorkflowOptions(DocHistoryOptions* options, const char* file);
QAN_EXPORT_C HRESULT vyxdochistory_writeWorkflowOptions(const DocHistoryOptions* options, const char* file);

// NextEventNumber: read as 1 when missing, empty or below 1; written as the
// larger of the number and 1.
QAN_EXPORT_C HRESULT vyxdochistory_readNextEventNumber(LONG* number, const char* file);
QAN_EXPORT_C HRESULT vyxdochistory_writeNextEventNumber(LONG number, const char* file);

// Appends the event under the next event number, under the file's lock. The
// record gets its number, and the current time when its time is 0 or less.
QAN_EXPORT_C HRESULT vyxdochistory_writeEvent(DocHistoryEvent* event, const char* file);
// Sets the record's number and reads the common keys and those of its
// command; a missing event reads as command 0 with empty texts.
QAN_EXPORT_C HRESULT vyxdochistory_readEventByNumber(DocHistoryEvent* event, LONG number, const char* file);

// Saved property values by version: the caller's version text when it is not
// empty (with the caller's repository type), else the document id's version
// and type.
// 1 when the version's profile was saved, else 0.
QAN_EXPORT_C LONG vyxdochistory_verifyVersionProfileExists(const DocId* document, const char* version,
                                                           const char* file);
// Saves the values of the profile's attributes of that repository type once
// per version, under the file's lock; a version without values is marked
// "0" and may be saved again later.
QAN_EXPORT_C HRESULT vyxdochistory_writeVersionProfile(const DmObj* profile, const DocId* document, const char* version,
                                                       LONG repositoryType, const char* file);
// Fills the attributes' values from the saved values when the version's
// profile exists; an attribute without a saved value gets an empty one.
QAN_EXPORT_C HRESULT vyxdochistory_readVersionProfileByNumber(DmObj* profile, const DocId* document,
                                                              const char* version, LONG repositoryType,
                                                              const char* file);

// [Workflow] and [Options] as a workflow map (kind 27). Writing puts an
// empty state and an empty route after the lists, which end them for the
// reader; reading appends to the map's lists.
QAN_EXPORT_C HRESULT vyxdochistory_readWorkflow(WFMapCfg* map, const char* file);
QAN_EXPORT_C HRESULT vyxdochistory_writeWorkflow(const WFMapCfg* map, const char* file);
// One state or route under its number, counting from 1. The readers clear
// the record first; a state reads S_OK when it has a name, a transition or
// vote when it has a source state (E_FAIL otherwise, with what was read).
QAN_EXPORT_C HRESULT vyxdochistory_readWorkflowState(WorkflowState* state, LONG number, const char* file);
QAN_EXPORT_C HRESULT vyxdochistory_readWorkflowRoute(WorkflowRoute* route, LONG number, const char* file);
QAN_EXPORT_C HRESULT vyxdochistory_writeWorkflowState(const WorkflowState* state, LONG number, const char* file);
QAN_EXPORT_C HRESULT vyxdochistory_writeWorkflowRoute(const WorkflowRoute* route, LONG number, const char* file);
