// platform/types.h — the fixed-width scalar types and result codes of the suite.
//
// Records are laid out as on a 32-bit Windows machine: "long", DWORD and BOOL
// are 32 bits wide whatever the host's own long is. Records use only these.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat {

using BYTE = std::uint8_t;
using CHAR = char;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using INT = std::int32_t;
using UINT = std::uint32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using FLOAT = float;
using DOUBLE = double;
using BOOL = std::int32_t;
using HRESULT = std::int32_t;
using SCODE = std::int32_t;
using VARIANT_BOOL = std::int16_t;
using OLECHAR = char16_t;
using DATE = double;

static_assert(sizeof(DWORD) == 4 && sizeof(LONG) == 4 && sizeof(BOOL) == 4);

inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

// Windows FILETIME: 100-ns intervals since 1601, two 32-bit halves, 4-byte aligned.
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
static_assert(sizeof(FILETIME) == 8 && alignof(FILETIME) == 4);

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};
static_assert(sizeof(SYSTEMTIME) == 16);

constexpr HRESULT hresult(std::uint32_t code) { return static_cast<HRESULT>(code); }

// The common result codes.
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = hresult(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = hresult(0x80004002);
inline constexpr HRESULT E_POINTER = hresult(0x80004003);
inline constexpr HRESULT E_ABORT = hresult(0x80004004);
inline constexpr HRESULT E_FAIL = hresult(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = hresult(0x8000FFFF);
inline constexpr HRESULT E_ACCESSDENIED = hresult(0x80070005);
inline constexpr HRESULT E_HANDLE = hresult(0x80070006);
inline constexpr HRESULT E_OUTOFMEMORY = hresult(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = hresult(0x80070057);
// HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER): a text was cut to fit.
inline constexpr HRESULT STRSAFE_E_INSUFFICIENT_BUFFER = hresult(0x8007007A);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = hresult(0x80020005);
inline constexpr HRESULT DISP_E_OVERFLOW = hresult(0x8002000A);
inline constexpr HRESULT DISP_E_BADVARTYPE = hresult(0x80020008);
inline constexpr HRESULT DISP_E_ARRAYISLOCKED = hresult(0x8002000D);
inline constexpr HRESULT DISP_E_BADINDEX = hresult(0x8002000B);
inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = hresult(0x80020001);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = hresult(0x80020003);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = hresult(0x80020004);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = hresult(0x80020006);
inline constexpr HRESULT DISP_E_NONAMEDARGS = hresult(0x80020007);
inline constexpr HRESULT DISP_E_EXCEPTION = hresult(0x80020009);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = hresult(0x8002000E);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = hresult(0x80040111);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = hresult(0x80040154);

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// HRESULT_FROM_WIN32 of a Windows error number.
constexpr HRESULT hresultFromWin32(std::uint32_t error)
{
    return error == 0 ? S_OK : hresult((error & 0x0000FFFFu) | 0x80070000u);
}

} // namespace plat

// The suite's code and records are written with the Windows names.
using plat::BOOL;
using plat::BYTE;
using plat::CHAR;
using plat::DATE;
using plat::DOUBLE;
using plat::DWORD;
using plat::FILETIME;
using plat::FLOAT;
using plat::HRESULT;
using plat::INT;
using plat::LONG;
using plat::LONGLONG;
using plat::OLECHAR;
using plat::SCODE;
using plat::SHORT;
using plat::SYSTEMTIME;
using plat::UINT;
using plat::ULONG;
using plat::ULONGLONG;
using plat::USHORT;
using plat::VARIANT_BOOL;
using plat::WORD;

using plat::E_ABORT;
using plat::E_ACCESSDENIED;
using plat::E_FAIL;
using plat::E_HANDLE;
using plat::E_INVALIDARG;
using plat::E_NOINTERFACE;
using plat::E_NOTIMPL;
using plat::E_OUTOFMEMORY;
using plat::E_POINTER;
using plat::E_UNEXPECTED;
using plat::FAILED;
using plat::S_FALSE;
using plat::S_OK;
using plat::SUCCEEDED;
using plat::VARIANT_FALSE;
using plat::VARIANT_TRUE;
