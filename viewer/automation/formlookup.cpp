// viewer/automation/formlookup.cpp — the form lookup and its request block.
#include "viewer/automation/formlookup.h"

#include "platform/bstr.h"
#include "platform/variant.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace viewer::automation {
namespace {

constexpr std::size_t kMostErrorText = 399;
constexpr int kMostCreateTries = 16;

long freshNumber()
{
    static std::mt19937 generator{std::random_device{}()};
    return static_cast<long>(std::uniform_int_distribution<std::int32_t>(0, INT32_MAX)(generator));
}

} // namespace

std::string FormRequestBlock::nameOf(long number) { return "/GetFormMemory" + std::to_string(number); }

FormRequestBlock::~FormRequestBlock() { close(); }

void FormRequestBlock::close() noexcept
{
    if (data_)
        ::munmap(data_, kSize);
    if (owner_)
        ::shm_unlink(nameOf(number_).c_str());
    data_ = nullptr;
    owner_ = false;
    number_ = -1;
}

bool FormRequestBlock::create()
{
    close();
    for (int attempt = 0; attempt < kMostCreateTries; ++attempt) {
        const long number = freshNumber();
        const int fd = ::shm_open(nameOf(number).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        void* data = ::ftruncate(fd, kSize) == 0 ? ::mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                                                 : MAP_FAILED;
        ::close(fd);
        if (data == MAP_FAILED) {
            ::shm_unlink(nameOf(number).c_str());
            return false;
        }
        data_ = static_cast<char*>(data);
        number_ = number;
        owner_ = true;
        return true;
    }
    return false;
}

bool FormRequestBlock::open(long number)
{
    close();
    if (number < 0)
        return false;
    const int fd = ::shm_open(nameOf(number).c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0);
    if (fd < 0)
        return false;
    struct stat st {};
    void* data = MAP_FAILED;
    if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0 &&
        st.st_size == static_cast<off_t>(kSize))
        data = ::mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (data == MAP_FAILED)
        return false;
    data_ = static_cast<char*>(data);
    number_ = number;
    return true;
}

bool FormRequestBlock::put(std::string_view text) noexcept
{
    if (!data_ || text.size() >= kSize || text.find('\0') != std::string_view::npos)
        return false;
    std::memcpy(data_, text.data(), text.size());
    data_[text.size()] = '\0';
    return true;
}

std::string FormRequestBlock::text() const
{
    if (!data_)
        return {};
    const void* end = std::memchr(data_, '\0', kSize);
    return end ? std::string(data_, static_cast<std::size_t>(static_cast<const char*>(end) - data_)) : std::string();
}

FormLookup::~FormLookup() { clear(); }

void FormLookup::setFormsApplication(plat::IDispatch* application, plat::DISPID method)
{
    if (application)
        application->AddRef();
    if (application_)
        application_->Release();
    application_ = application;
    method_ = method;
}

void FormLookup::clear()
{
    pool_.clear();
    setFormsApplication(nullptr, -1);
}

std::string FormLookup::GetForm(const std::string& name)
{
    auto trace = [this](std::string_view text) {
        if (trace_)
            trace_(text);
    };
    trace("Form name requested: " + name);
    std::string answer;
    if (const auto pooled = pool_.find(name); pooled != pool_.end()) {
        answer = pooled->second;
        trace("Form name found in the pool");
    } else if (application_ && method_ != -1) {
        answer = askFormsApplication(name);
        if (answer.empty())
            trace("The forms application does not know the form");
        else
            pool_[name] = answer;
    } else if (parent_) {
        answer = askParent(name);
        if (answer.empty())
            trace("The parent window gave no file name");
        else
            pool_[name] = answer;
    }
    trace("Exiting with the file name: " + answer);
    return answer;
}

std::string FormLookup::askFormsApplication(const std::string& name)
{
    plat::Variant argument = plat::Variant::ofText(name);
    plat::DISPPARAMS params{};
    params.rgvarg = &argument;
    params.cArgs = 1;
    plat::Variant result;
    plat::EXCEPINFO exception{};
    plat::UINT argumentError = 0;
    const plat::HRESULT hr = application_->Invoke(method_, plat::GUID_NULL, 0, plat::DISPATCH_METHOD, &params,
                                                  &result, &exception, &argumentError);
    std::string description = plat::bstrToUtf8(exception.bstrDescription);
    plat::SysFreeString(exception.bstrSource);
    plat::SysFreeString(exception.bstrDescription);
    plat::SysFreeString(exception.bstrHelpFile);
    if (FAILED(hr)) {
        if (description.empty())
            description = "the forms application's call failed";
        if (description.size() > kMostErrorText)
            description.resize(kMostErrorText);
        if (trace_)
            trace_(description);
        return {};
    }
    plat::Variant text;
    if (FAILED(plat::VariantChangeType(&text, &result, 0, plat::VT_BSTR)))
        return {};
    return plat::bstrToUtf8(text.bstrVal);
}

std::string FormLookup::askParent(const std::string& name)
{
    FormRequestBlock block;
    // A name that does not fit the block with its terminator cannot be
    // asked for whole, and a name cut short would find another form.
    if (!block.create() || !block.put(name))
        return {};
    if (parent_(block.number()) == 0)
        return {};
    return block.text();
}

} // namespace viewer::automation
