// core/objects/errors/dmerror.h — error sets, the error block that carries a failure
// with its arguments, the formatting of product and user messages, and the
// user error message file (.Ver).
//
// A product failure is an HRESULT 0x8004xxxx whose low 16 bits number its
// message text in the messages language library. A product message names its
// arguments the way message inserts do: %1 to %5, each optionally followed by
// a printf conversion between exclamation marks (%1!s!, %2!d!); %% is a
// percent sign. Use single-letter conversions (s, d, u, x): the product-text
// formatter skips only conversion letters between the marks.
//
// An administrator may replace product messages by texts of their own in a
// .Ver file, an INI file with two sections:
//
//     [Dialog]            ShowDetails, DlgTitle, ErrNumberLabel, ErrMessageLabel,
//                         DetailsBtnLabel, OKBtnLabel, YESBtnLabel, NOBtnLabel
//     [Error Messages]    0x80044a01=<user text, line breaks stored as 0x04>
//
// User texts name the arguments %1 to %5 without conversions.
#pragma once

#include "core/objects/dmobj.h"
#include "platform/export.h"
#include "platform/types.h"

#include <cstddef>

// ---------------------------------------------------------------------------
// Error sets: the ranges of product codes the message editor lists.

struct VyxErrorSet {
    LONG lSetNumber;
    DWORD dwFirstCode;
    DWORD dwCodeCount;
};
static_assert(sizeof(VyxErrorSet) == 12);

inline constexpr LONG kVyxErrorSetCount = 10;

// The general failure; its text stands in for a code that has none.
inline constexpr HRESULT VYX_E_GENERAL_FAILURE = plat::hresult(0x80044818);

// ---------------------------------------------------------------------------
// The error block: a failure and up to five argument texts, embedded at fixed
// places in command, request and error display records.

// Where the failure came from (dwSource).
enum VyxErrorSource : DWORD {
    kVyxErrorSourceProduct = 0,      // a product code with arguments
    kVyxErrorSourceComponent1 = 1,   // 1 to 3: an outside component's number and text
    kVyxErrorSourceComponent2 = 2,
    kVyxErrorSourceComponent3 = 3,
    kVyxErrorSourceSystem = 4,       // a system error number and the system's text
};

inline constexpr std::size_t kVyxErrorArgCount = 5;
inline constexpr std::size_t kVyxErrorArgSize = 65;       // 64 characters and the terminator
inline constexpr std::size_t kVyxErrorTextSize = 520;     // an outside component's text, to the record's end
inline constexpr std::size_t kVyxErrorSystemTextSize = 513;

// The system error form of the text area.
struct VyxErrorSystemText {
    DWORD dwHexNumber;                        // 1: show the number in hexadecimal, 0: in decimal
    char achText[kVyxErrorSystemTextSize];
    BYTE pad[3];
};
static_assert(sizeof(VyxErrorSystemText) == kVyxErrorTextSize);

struct VyxErrorBlock {
    DWORD dwSource;                                   // VyxErrorSource
    HRESULT hrCode;                                   // source 0: 0 or above means no error
    char achArgs[kVyxErrorArgCount][kVyxErrorArgSize];
    BYTE pad[3];
    LONG lNativeCode;                                 // sources 1 to 4: the outside error number
    union {
        char achText[kVyxErrorTextSize];              // sources 1 to 3
        VyxErrorSystemText system;                    // source 4
    };
};
static_assert(sizeof(VyxErrorBlock) == 860);
static_assert(offsetof(VyxErrorBlock, hrCode) == 4);
static_assert(offsetof(VyxErrorBlock, achArgs) == 8);
static_assert(offsetof(VyxErrorBlock, pad) == 333);
static_assert(offsetof(VyxErrorBlock, lNativeCode) == 336);
static_assert(offsetof(VyxErrorBlock, achText) == 340);
static_assert(offsetof(VyxErrorBlock, system.dwHexNumber) == 340);
static_assert(offsetof(VyxErrorBlock, system.achText) == 344);
static_assert(offsetof(VyxErrorBlock, system.pad) == 857);

// ---------------------------------------------------------------------------
// The error dialog settings of an error message configuration, kept in the
// [Dialog] section of its .Ver file.

inline constexpr DWORD kVyxErrorDialogShowDetails = 1u << 0;
inline constexpr std::size_t kVyxErrorDialogTitleSize = 257;
inline constexpr std::size_t kVyxErrorDialogLabelSize = 65;

struct VyxErrorDialog {
    DWORD dwFlags;                                    // kVyxErrorDialogShowDetails; other bits 0
    char achTitle[kVyxErrorDialogTitleSize];          // DlgTitle
    char achErrNumberLabel[kVyxErrorDialogLabelSize];
    char achErrMessageLabel[kVyxErrorDialogLabelSize];
    char achDetailsBtnLabel[kVyxErrorDialogLabelSize];
    char achOKBtnLabel[kVyxErrorDialogLabelSize];
    char achYESBtnLabel[kVyxErrorDialogLabelSize];
    char achNOBtnLabel[kVyxErrorDialogLabelSize];
    BYTE pad;
};
static_assert(sizeof(VyxErrorDialog) == 652);
static_assert(offsetof(VyxErrorDialog, achTitle) == 4);
static_assert(offsetof(VyxErrorDialog, achErrNumberLabel) == 261);
static_assert(offsetof(VyxErrorDialog, achErrMessageLabel) == 326);
static_assert(offsetof(VyxErrorDialog, achDetailsBtnLabel) == 391);
static_assert(offsetof(VyxErrorDialog, achOKBtnLabel) == 456);
static_assert(offsetof(VyxErrorDialog, achYESBtnLabel) == 521);
static_assert(offsetof(VyxErrorDialog, achNOBtnLabel) == 586);
static_assert(offsetof(VyxErrorDialog, pad) == 651);

// A user text holds at most this many characters.
inline constexpr std::size_t kVyxUserMessageMax = 2055;

// ---------------------------------------------------------------------------
// Error sets and numbers.

// Copies row setNumber (0 to 9) of the set table. E_FAIL for another number,
// leaving *set untouched.
QAN_EXPORT_C HRESULT vyxdmerror_readErrorSetByType(VyxErrorSet* set, LONG setNumber);

// direction 1: writes *number into text as "0x" and eight lower-case hex
// digits (text holds at least 11 bytes). Any other direction: reads text as
// hexadecimal ("0x" allowed) into *number, which stays as it was when text
// holds no hex digits.
QAN_EXPORT_C void vyxdmerror_numberToDisplayString(char* text, DWORD* number, int direction);

// ---------------------------------------------------------------------------
// The .Ver file. Missing files and keys read as empty texts; write failures
// of the file are not reported.

// When path (a buffer of at least 261 bytes) names an existing file it is
// left as it is; otherwise it becomes <folder>/<object name>.Ver, with the
// temporary folder when folder is null or empty. Nothing is written to disk.
// E_FAIL, path untouched, for a null path or object, an object name that holds
// a folder separator, or a name that does not fit in 261 bytes.
QAN_EXPORT_C HRESULT vyxdmerror_initializeFile(char* path, const DmObj* errorMsgCfg, const char* folder);

// The file has no header; both return S_OK.
QAN_EXPORT_C HRESULT vyxdmerror_readHeader();
QAN_EXPORT_C HRESULT vyxdmerror_writeHeader();

// Clears the record and reads [Dialog] into it.
QAN_EXPORT_C HRESULT vyxdmerror_readDialog(VyxErrorDialog* dialog, const char* file);
QAN_EXPORT_C HRESULT vyxdmerror_writeDialog(const VyxErrorDialog* dialog, const char* file);

// The user text of a code with its line breaks as CR LF, cut to size; an
// empty text when there is none.
QAN_EXPORT_C HRESULT vyxdmerror_readErrorByNumber(char* text, DWORD size, HRESULT code, const char* file);
// Stores the user text of a code. A CR LF pair, or a CR or LF alone, is one
// line break.
QAN_EXPORT_C HRESULT vyxdmerror_writeError(const char* text, HRESULT code, const char* file);

// ---------------------------------------------------------------------------
// Messages.

// Sets the block's code, clears its argument texts and fills them from the
// arguments in the order the product message of the code names them: a text
// argument (conversion s) points to its characters, any other to a 32-bit
// value. A null argument gives an empty text.
QAN_EXPORT_C HRESULT vyxdmerror_formatArgs(VyxErrorBlock* block, HRESULT code, const void* arg1 = nullptr,
                                           const void* arg2 = nullptr, const void* arg3 = nullptr,
                                           const void* arg4 = nullptr, const void* arg5 = nullptr);

// The full product text of the failure, cut to size. Source 0: the product
// message with the argument texts (S_OK; an empty text when the code is not a
// failure). Sources 1 to 4: the block's own text, returned with E_FAIL, so
// callers judge by the length of the text.
QAN_EXPORT_C HRESULT vyxdmerror_formatVyxMsg(char* text, DWORD size, const VyxErrorBlock* block);

// The product message of a code as a user text: each placeholder written
// %1 to %5, conversions dropped, %% kept. E_FAIL only for a null text.
QAN_EXPORT_C HRESULT vyxdmerror_translateVyxMsgFmtToUserMsgFmt(char* text, DWORD size, HRESULT code);

// The user text of the block's code with %1 to %5 replaced by its argument
// texts (other numbers vanish, %% gives %). E_FAIL when text is null, the
// file does not exist or holds no text for the code: the caller then falls
// back to vyxdmerror_formatVyxMsg.
QAN_EXPORT_C HRESULT vyxdmerror_formatUserMsg(char* text, DWORD size, const char* file, const VyxErrorBlock* block);
