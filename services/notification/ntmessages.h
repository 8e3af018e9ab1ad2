// services/notification/ntmessages.h — the status messages of the
// notification service (texts in the message library QanMsgs).
#pragma once

enum : unsigned {
    kMsgLogoutFailed = 11536,         // error, library
    kMsgRequestIdVersion = 11572,     // id, version
    kMsgRequestId = 11573,            // id
    kMsgReadingRequest = 11574,
    kMsgRequestStatus = 11575,        // status
    kMsgLocking = 11576,
    kMsgReadingConfig = 11577,        // name
    kMsgPreProcessing = 11579,
    kMsgPostProcessing = 11580,
    kMsgTempFolder = 11581,           // folder
    kMsgCopyingDocument = 11582,
    kMsgStopRestore = 11584,
    kMsgDeletingFolder = 11585,
    kMsgDeletingRequest = 11586,
    kMsgReadingProfile = 11602,
    kMsgAddingHistory = 11608,
    kMsgLockedElsewhere = 11613,
    kMsgRequestErrored = 11614,
    kMsgReadRequestFailed = 11641,    // error
    kMsgLockFailed = 11642,           // error
    kMsgReadConfigFailed = 11643,     // error
    kMsgAttachFailed = 11645,         // error
    kMsgProfileFailed = 11648,        // error
    kMsgLibraryReadFailed = 11650,    // error, name, cache folder
    kMsgConfigInactive = 11670,
    kMsgSetInactive = 11671,
    kMsgCacheReadFailed = 11672,      // name, cache folder
    kMsgCacheReadFallback = 11673,
    kMsgPreResult = 12520,            // text
    kMsgPostResult = 12521,           // text
    kMsgMailProgram = 12522,          // program path
    kMsgMailFile = 12523,             // file path
    kMsgBuildingFile = 12524,         // path
    kMsgSendingMail = 12525,
    kMsgReadingMessageFile = 12526,   // configured path
    kMsgMessageProgram = 12527,       // program path
    kMsgMessageFile = 12528,          // file path
    kMsgSenderFailed = 12529,         // program, exit code
    kMsgSending = 12530,
    kMsgSendingMessage = 12531,
    kMsgSenderTimedOut = 12532,       // program, seconds
    kMsgSendingGroupware = 12533,
    kMsgLibraryUser = 12534,          // name
    kMsgRecipient = 12535,            // text
    kMsgGroupMembers = 12536,         // group
    kMsgRoleMembers = 12537,          // role
    kMsgSenderNotStarted = 12538,     // program, error
    kMsgNoRecipients = 12539,
    kMsgSentToSome = 12540,           // program
    kMsgRefusedForGood = 12541,       // program
    kMsgFileNotWritten = 12542,       // path, the system's text
    kMsgSentBefore = 12543,           // Message-ID
    kMsgMarkingSent = 12544,
    kMsgUpdateFailed = 12550,         // error
    kMsgPreFailed = 12551,            // error
    kMsgNoLibraryConfig = 13172,
    kMsgNoClassAttribute = 13173,
};
