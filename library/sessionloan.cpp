// library/sessionloan.cpp — a program's live library session lent to the
// plug-in libraries it calls in its own process, for the length of one call.
//
// The request file such a plug-in reads carries no password: its section
// "Library" names the loan by a token of random digits instead. The token is
// a key of this process's table of loans; it means nothing to any other
// process and nothing once the loan has ended. A record read from the file
// while the loan lasts gets a copy of the lender's session, logged in as it
// is; the borrower never logs it in again nor out on the library.

#include "library/libmg.h"

#include "core/util/vyxutil.h"
#include "library/libmginternal.h"
#include "library/libmgtrace.h"
#include "platform/entropy.h"
#include "platform/profile.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

using libmg::TracedCall;
using libmg::guarded;

namespace {

constexpr std::size_t kTokenBytes = 16;
constexpr DWORD kTokenTextSize = 2 * kTokenBytes + 1;
constexpr const char* kPasswordKey = "Password";

// A lent record: the lender's login settings and live session, without a
// driver, freed when the loan ends.
struct Loan {
    ClientLib record{};
    Loan() = default;
    Loan(const Loan&) = delete;
    Loan& operator=(const Loan&) = delete;
    ~Loan() { vyxdmobj_ClientLibFree(&record); }
};

struct LoanTable {
    std::mutex mutex;
    std::map<std::string, std::unique_ptr<Loan>> loans;
};

LoanTable& table()
{
    static LoanTable* loans = new LoanTable;   // lives as long as the process
    return *loans;
}

std::string newToken()
{
    unsigned char bytes[kTokenBytes] = {};
    if (!plat::fillRandomBytes(bytes, sizeof bytes))
        return {};
    std::string text;
    char digits[3];
    for (unsigned char b : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", b);
        text += digits;
    }
    return text;
}

} // namespace

namespace libmg {

bool borrowLentSession(ClientLib* lib, const char* token)
{
    if (!lib || !token || !*token)
        return false;
    LoanTable& loans = table();
    std::lock_guard lock(loans.mutex);
    const auto found = loans.loans.find(token);
    if (found == loans.loans.end())
        return false;
    auto copy = std::make_unique<ClientLib>();
    if (FAILED(vyxdmobj_ClientLibCopy(copy.get(), &found->second->record)))
        return false;
    vyxdmobj_ClientLibFree(lib);
    std::memcpy(static_cast<void*>(lib), copy.get(), sizeof *lib);   // the copy's session moves over
    lib->dwFlags |= kClientLibBorrowedSession;
    lib->dwFlags &= ~kClientLibSaveLogin;
    return true;
}

} // namespace libmg

HRESULT vyxlibmg_librarySessionLend(char* token, DWORD tokenSize, const char* iniFile, ClientLib* lib)
{
    TracedCall call("vyxlibmg_librarySessionLend");
    return call.result(guarded([&]() -> HRESULT {
        if (!token || tokenSize < kTokenTextSize || !iniFile || !lib)
            return E_INVALIDARG;
        *token = '\0';
        auto loan = std::make_unique<Loan>();
        if (HRESULT hr = vyxdmobj_ClientLibCopy(&loan->record, lib); FAILED(hr))
            return hr;
        vyxdmobj_ClientLibReleaseDriver(&loan->record);
        loan->record.dwFlags &= ~kClientLibBorrowedSession;
        const std::string text = newToken();
        if (text.empty()) {
            LIBMG_ERROR("No token could be made for the session");
            return E_FAIL;
        }
        // The token stands in for the password, which is never beside it.
        if (plat::profileWriteString(libmg::kLentSessionSection, kPasswordKey, "", iniFile) != 0 ||
            plat::profileWriteString(libmg::kLentSessionSection, libmg::kLentSessionKey, text.c_str(), iniFile) != 0) {
            LIBMG_ERROR("The session's token could not be written");
            return E_FAIL;
        }
        {
            LoanTable& loans = table();
            std::lock_guard lock(loans.mutex);
            loans.loans[text] = std::move(loan);
        }
        vyxutil_utlSafeStrcpy(token, tokenSize, text.c_str());
        return S_OK;
    }));
}

HRESULT vyxlibmg_librarySessionEndLoan(const char* token)
{
    TracedCall call("vyxlibmg_librarySessionEndLoan");
    return call.result(guarded([&]() -> HRESULT {
        if (!token || !*token)
            return E_INVALIDARG;
        std::unique_ptr<Loan> ended;
        {
            LoanTable& loans = table();
            std::lock_guard lock(loans.mutex);
            const auto found = loans.loans.find(token);
            if (found == loans.loans.end())
                return E_FAIL;
            ended = std::move(found->second);
            loans.loans.erase(found);
        }
        return S_OK;
    }));
}
