// The outside automation servers the viewer calls, as a module serving two
// classes: the image-fix server (with the converters it hands out) and a
// profile server. Every object answers its members' names and records each
// call (a server with its converters in one record); the test scripts them
// through the same dispatch calls:
//   ScriptAnswer(key, value)   the result of "kind.Member" from now on, or of
//                              one call as the log shows it: "kind.Member(7)"
//   ScriptForget(key)          the object no longer knows the name
//   ScriptFail(key)            calls of it fail with DISP_E_EXCEPTION
//   CallLog()                  the calls since the last CallLog, one a line
//   LiveConverters()           the converters not yet released
//   ScriptReset()              no answers, names or failures scripted, no log
// A converter's Convert writes its output file as a converter does, when it
// answers true: for a TIFF that ImageMagick reads, the same pages turned
// upside down (convert does the work); for any other input its bytes and
// "fixed\n". Scripted to answer false, it writes "partial".

#include "platform/bstr.h"
#include "platform/comserver.h"
#include "platform/process.h"
#include "platform/utf16.h"
#include "platform/variant.h"

#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace fakeautomation {

using namespace plat;

constexpr CLSID kImageFixClsid = guidLiteral("{5B0E4F21-7C1D-4C5E-9A63-3D1F5E8A2B70}");
constexpr CLSID kProfileClsid = guidLiteral("{5B0E4F22-7C1D-4C5E-9A63-3D1F5E8A2B70}");

struct Script {
    std::map<std::string, Variant> answers;
    std::set<std::string> forgotten, failing;
    std::string log;
};
int gLiveConverters = 0;

const std::vector<std::string>& membersOf(const std::string& kind)
{
    static const std::map<std::string, std::vector<std::string>> members{
        {"server", {"Configure", "CloseObject", "GetFileToFileObject", "GetBitmapToBitmapObject", "IsFileTypeSupported"}},
        {"converter", {"Convert", "Configure", "CloseObject", "SetInputFileName", "SetOutputFileName"}},
        {"profile", {"OnAddNewFiles", "StartNewFileList", "AddFileToList", "RegisterDocument", "FilesInQueue"}},
    };
    return members.at(kind);
}
const std::vector<std::string> kScriptMembers{"ScriptAnswer", "ScriptForget", "ScriptFail", "CallLog",
                                              "LiveConverters", "ScriptReset"};
constexpr DISPID kScriptBase = 100;

std::string utf8(BSTR text)
{
    std::string out;
    for (char16_t c : bstrView(text))
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

std::string shown(const VARIANT& v)
{
    if (v.vt == VT_BSTR)
        return utf8(v.bstrVal);
    if (v.vt == VT_I4)
        return std::to_string(v.lVal);
    return "vt" + std::to_string(v.vt);
}

class Scripted : public IDispatch {
public:
    // A server and its converters share one script; every other object has its own.
    Scripted(std::string kind, std::shared_ptr<Script> shared)
        : kind_(std::move(kind)), script_(shared ? std::move(shared) : std::make_shared<Script>())
    {
        if (kind_ == "converter")
            ++gLiveConverters;
    }
    virtual ~Scripted()
    {
        if (kind_ == "converter")
            --gLiveConverters;
    }
    void* findInterface(REFIID iid) noexcept
    {
        return interfaceOf(iid, {{&IID_IDispatch, static_cast<IDispatch*>(this)}});
    }
    HRESULT GetTypeInfoCount(UINT* count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override
    {
        if (count != 1)
            return E_INVALIDARG;
        std::string name;
        for (const OLECHAR* p = names[0]; *p; ++p)
            name += static_cast<char>(*p);
        const std::vector<std::string>& members = membersOf(kind_);
        for (std::size_t i = 0; i < members.size(); ++i)
            if (members[i] == name && !script_->forgotten.count(kind_ + "." + name)) {
                ids[0] = static_cast<DISPID>(i + 1);
                return S_OK;
            }
        for (std::size_t i = 0; i < kScriptMembers.size(); ++i)
            if (kScriptMembers[i] == name) {
                ids[0] = kScriptBase + static_cast<DISPID>(i);
                return S_OK;
            }
        ids[0] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                   UINT*) override
    {
        if (!(flags & DISPATCH_METHOD))
            return DISP_E_MEMBERNOTFOUND;
        std::vector<const VARIANT*> args;   // in the caller's order
        for (UINT i = params ? params->cArgs : 0; i > 0; --i)
            args.push_back(&params->rgvarg[i - 1]);
        if (id >= kScriptBase)
            return scripted(id - kScriptBase, args, result);
        const std::vector<std::string>& members = membersOf(kind_);
        if (id < 1 || static_cast<std::size_t>(id) > members.size())
            return DISP_E_MEMBERNOTFOUND;
        const std::string key = kind_ + "." + members[static_cast<std::size_t>(id - 1)];
        std::string line = key + "(";
        for (std::size_t i = 0; i < args.size(); ++i)
            line += (i ? "," : "") + shown(*args[i]);
        line += ")";
        script_->log += line + "\n";
        if (script_->failing.count(key)) {
            if (exception) {
                *exception = {};
                exception->scode = E_FAIL;
                exception->bstrDescription = bstrFromUtf8("the fake server refused " + key);
            }
            return DISP_E_EXCEPTION;
        }
        if (kind_ == "converter" && !args.empty() && args[0]->vt == VT_BSTR) {
            if (key == "converter.SetInputFileName")
                input_ = utf8(args[0]->bstrVal);
            else if (key == "converter.SetOutputFileName")
                output_ = utf8(args[0]->bstrVal);
        }
        if (key == "converter.Convert")
            writeOutput(line, key);
        if (!result)
            return S_OK;
        for (const std::string& asked : {line, key})
            if (auto it = script_->answers.find(asked); it != script_->answers.end())
                return VariantCopy(result, &it->second);
        if (key == "server.GetFileToFileObject") {
            void* converter = nullptr;
            const HRESULT hr = ComObject<Scripted>::create(nullptr, IID_IDispatch, &converter, std::string("converter"),
                                                           script_);
            result->vt = VT_DISPATCH;
            result->pdispVal = static_cast<IDispatch*>(converter);
            return hr;
        }
        if (key == "profile.FilesInQueue") {
            *result = Variant::ofI4(0).detach();
            return S_OK;
        }
        *result = Variant::ofBool(true).detach();
        return S_OK;
    }

private:
    HRESULT scripted(DISPID which, const std::vector<const VARIANT*>& args, VARIANT* result)
    {
        Script& s = *script_;
        const std::string key = !args.empty() && args[0]->vt == VT_BSTR ? utf8(args[0]->bstrVal) : std::string();
        switch (which) {
        case 0:
            if (args.size() != 2)
                return DISP_E_BADPARAMCOUNT;
            VariantCopy(&s.answers[key], args[1]);
            return S_OK;
        case 1:
            s.forgotten.insert(key);
            return S_OK;
        case 2:
            s.failing.insert(key);
            return S_OK;
        case 3:
            if (result)
                *result = Variant::ofText(s.log).detach();
            s.log.clear();
            return S_OK;
        case 4:
            if (result)
                *result = Variant::ofI4(gLiveConverters).detach();
            return S_OK;
        default:
            s.answers.clear();
            s.forgotten.clear();
            s.failing.clear();
            s.log.clear();
            return S_OK;
        }
    }

    void writeOutput(const std::string& line, const std::string& key)
    {
        bool converts = true;
        for (const std::string& asked : {line, key})
            if (auto it = script_->answers.find(asked); it != script_->answers.end())
                converts = it->second.vt == VT_BOOL && it->second.boolVal != VARIANT_FALSE;
        if (output_.empty())
            return;
        if (converts && isTiff(input_) && flipPages(input_, output_))
            return;
        std::ofstream out(output_, std::ios::binary | std::ios::trunc);
        if (!converts) {
            out << "partial";
            return;
        }
        if (std::ifstream in(input_, std::ios::binary); in && in.peek() != std::ifstream::traits_type::eof())
            out << in.rdbuf();
        out << "fixed\n";
    }

    static bool isTiff(const std::string& path)
    {
        char head[4] = {};
        std::ifstream in(path, std::ios::binary);
        if (!in.read(head, 4))
            return false;
        const std::string magic(head, 4);
        return magic == std::string("II*\0", 4) || magic == std::string("MM\0*", 4);
    }

    // Every page of the input TIFF upside down in the output, a TIFF of the
    // same pages; false when convert could not read or write it.
    static bool flipPages(const std::string& input, const std::string& output)
    {
        Process convert;
        if (convert.start({"convert", "tiff:" + input, "-flip", "tiff:" + output}, nullptr, true) != 0)
            return false;
        if (!convert.wait(60000)) {
            convert.terminate(1);
            return false;
        }
        return convert.exitCode() == 0;
    }

    std::string kind_;
    std::string input_, output_;
    std::shared_ptr<Script> script_;
};

template <const char* Kind>
HRESULT create(IUnknown* outer, REFIID iid, void** object) noexcept
{
    return ComObject<Scripted>::create(outer, iid, object, std::string(Kind), std::shared_ptr<Script>());
}

constexpr char kServerKind[] = "server";
constexpr char kProfileKind[] = "profile";

const ComClassRegistration kImageFixRegistration = {
    kImageFixClsid, "Image Fix Server (test)", "qzImageFix.Server.1", "qzImageFix.Server", "Apartment", nullptr, true, true,
};
const ComClassRegistration kProfileRegistration = {
    kProfileClsid, "Profile Server (test)", "QanTest.ProfileServer.1", "QanTest.ProfileServer", "Apartment", nullptr,
    true, true,
};
const ComClassEntry kClasses[] = {{kImageFixRegistration, create<kServerKind>},
                                  {kProfileRegistration, create<kProfileKind>}};

} // namespace fakeautomation

QAN_COM_SERVER_ENTRY_POINTS(fakeautomation::kClasses)
QAN_COM_SERVER_REGISTRATION(fakeautomation::kClasses)
