// viewer/automation/filenameparser.cpp — the folder-and-names list parser.
#include "viewer/automation/filenameparser.h"

#include "platform/bstr.h"
#include "platform/comserver.h"
#include "platform/guid.h"
#include "platform/utf8check.h"

#include <limits>

namespace viewer::automation {
namespace {

constexpr char kBar = '|';
constexpr std::size_t kExtensionLength = 5;

bool isSeparator(char c) { return c == '\\' || c == '/'; }

} // namespace

bool CFileNameParser::Parse(std::string_view list)
{
    *this = CFileNameParser{};
    // The positions are 16-bit: a longer list cannot be indexed.
    if (plat::firstMalformedUtf8(list) != std::string_view::npos || list.find('\0') != std::string_view::npos ||
        list.size() > static_cast<std::size_t>(std::numeric_limits<std::int16_t>::max()))
        return false;
    list_ = std::string(list);
    const std::size_t bar = list_.find(kBar);
    folder_ = list_.substr(0, bar);
    firstBar_ = bar == std::string::npos ? 0 : static_cast<std::int16_t>(bar);
    // A folder in the POSIX form gets "/", one in the drive form "\".
    if (folder_.empty() || !isSeparator(folder_.back()))
        folder_ += folder_.find('/') != std::string::npos ? '/' : '\\';

    // The extension ends at a blank, and at a bar or a folder separator too,
    // so that it never carries the start of the next name into a path.
    if (const std::size_t dot = list_.rfind('.'); dot != std::string::npos) {
        extension_ = list_.substr(dot, kExtensionLength);
        if (const std::size_t end = extension_.find_first_of(" |\\/"); end != std::string::npos)
            extension_.resize(end);
    }
    // Bars are ASCII, so a byte walk never meets one inside a multi-byte
    // character.
    std::int16_t bars = 0;
    for (std::size_t i = 1; i < list_.size(); ++i)
        bars = static_cast<std::int16_t>(bars + (list_[i] == kBar));
    count_ = bars == 0 ? 1 : bars;
    return true;
}

std::string CFileNameParser::GetFileName(std::int16_t index) const
{
    if (index < 0 || index >= count_)
        return {};
    std::size_t at = static_cast<std::size_t>(firstBar_);
    while (at < list_.size() && list_[at] == ' ')
        ++at;
    for (std::int16_t bars = 0; bars < index && at < list_.size();) {
        ++at;
        bars = static_cast<std::int16_t>(bars + (at < list_.size() && list_[at] == kBar));
    }
    while (at < list_.size() && list_[at] == kBar)
        ++at;
    std::string name = list_.substr(at, list_.find(kBar, at) - at);
    if (name.find_first_of(":\\/") == std::string::npos) {
        name = folder_ + name;
        if (name.find('.') == std::string::npos)
            name += extension_;
    }
    return name;
}

namespace {

constexpr plat::IID kIidFileNameParser = plat::guidLiteral("{5A3E7C10-91B4-4F2D-8C6A-2E0D4B7F1A31}");

class FileNameParserObject;
const plat::DispatchTable& parserTable();

class FileNameParserObject : public plat::DualDispatch<IFileNameParser, parserTable> {
public:
    CFileNameParser parser;
    bool parsed = false;

    explicit FileNameParserObject(std::string_view list) : parsed(parser.Parse(list)) {}
    void* findInterface(plat::REFIID iid) noexcept
    {
        return plat::interfaceOf(iid, {{&plat::IID_IDispatch, static_cast<IFileNameParser*>(this)},
                                       {&kIidFileNameParser, static_cast<IFileNameParser*>(this)}});
    }
    plat::HRESULT GetNumFileNames(plat::SHORT* count) override
    {
        if (count == nullptr)
            return plat::E_POINTER;
        *count = parser.GetNumFileNames();
        return plat::S_OK;
    }
    plat::HRESULT GetFileName(plat::SHORT index, plat::BSTR* path) override
    {
        if (path == nullptr)
            return plat::E_POINTER;
        *path = plat::bstrFromUtf8(parser.GetFileName(index));
        return *path ? plat::S_OK : plat::E_OUTOFMEMORY;
    }
};

const plat::DispatchTable& parserTable()
{
    using T = plat::DispatchTableOf<IFileNameParser>;
    static const plat::DispatchTable table(kIidFileNameParser, {
        T::method<&IFileNameParser::GetNumFileNames>("GetNumFileNames", 1, {.result = true}),
        T::method<&IFileNameParser::GetFileName>("GetFileName", 2, {.result = true}),
    });
    return table;
}

} // namespace

plat::IDispatch* createFileNameParser(std::string_view list)
{
    void* made = nullptr;
    if (FAILED(plat::ComObject<FileNameParserObject>::create(nullptr, kIidFileNameParser, &made, list)))
        return nullptr;
    auto* parser = static_cast<IFileNameParser*>(made);
    if (!static_cast<FileNameParserObject*>(parser)->parsed) {
        parser->Release();
        return nullptr;
    }
    return parser;
}

} // namespace viewer::automation
