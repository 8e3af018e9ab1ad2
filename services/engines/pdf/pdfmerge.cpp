// services/engines/pdf/pdfmerge.cpp — QanPdfMerge's jobs: merging PDFs with a
// pair of bookmarks for each input, extracting the pages between such a
// pair, signing through a batch sequence, and stamping text watermarks.

#include "services/engines/pdf/vyxpdfmerge.h"

#include "services/engines/pdf/acroapp.h"
#include "services/framework/vyxservc.h"

#include "core/util/formatmsg.h"
#include "core/util/langdll.h"
#include "core/util/safestring.h"
#include "platform/profile.h"
#include "platform/statuswindow.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The literal does not fit a signed int, so the cast turns it into a negative number. Both
// pdf_merge_once and the watermark driver test only for 0, so any other value reads as failure to
// them.
constexpr int kFailed = static_cast<int>(0x80004005);
constexpr int kFullSave = 1;
// The special positions and the special count are negative because pages are numbered from 0 here,
// so none of them can be mistaken for a real page index or a real number of pages.
constexpr int kInsertBeforeFirst = -1;
constexpr int kInsertAfterLast = -2;
constexpr int kAllPages = -3;
constexpr int kWithBookmarks = 0x1000;
// Upper limit, in milliseconds, handed to the status window send for each message.
constexpr DWORD kStatusWaitMs = 5000;

// Sections of the job file, one for each kind of job. The window that receives status messages is
// read from a further section, "System", in vyxpdfmerge_PostStatusMsg.
constexpr const char* kMerge = "AdobeAPIMergeParams";
constexpr const char* kExtraction = "AdobeAPIExtractionParams";
constexpr const char* kSignature = "AdobeAPISignatureParams";
constexpr const char* kWatermarks = "Watermarks";

// Numbers of message texts looked up in the module that messages() returns. The arguments after an
// id travel through C varargs unchecked, so their count, order and types must fit the text behind
// that id.
enum : unsigned {
    kMsgSaved = 12401,
    kMsgClosed = 12402,
    kMsgNoPdfFile = 12410,
    kMsgAutomationError = 12411,
    kMsgAutomationErrorNoText = 12412,
    kMsgOtherError = 12413,
    kMsgNoPlugin = 40400,
    kMsgNotSaved = 40401,
    kMsgNotSigned = 40405,
};

// The handle is looked up on the first call and kept for the life of the process. C++ runs the
// initialisation of a local static once, even when several threads arrive together.
plat::ModuleHandle messages()
{
    static const plat::ModuleHandle module = vyxutil_utilGetLanguageDllHandle("QanMsgs");
    return module;
}

// A key's value, cut to size - 1 characters; absent keys read as "".
std::string setting(const std::string& jobFile, const char* section, const std::string& key, std::size_t size = 260)
{
    // One byte more than the size given to the reader, all zero, so the buffer ends in a zero even
    // if the reader fills its whole share.
    std::vector<char> value(size + 1, '\0');
    plat::profileGetString(section, key.c_str(), "", value.data(), static_cast<DWORD>(size), jobFile.c_str());
    return value.data();
}

// The fallback stands in only for an absent or empty key. Text without leading digits gives 0, not
// the fallback, and trailing text is dropped: "12 pt" reads as 12.
int intSetting(const std::string& jobFile, const char* section, const std::string& key, int fallback)
{
    const std::string text = setting(jobFile, section, key, 64);
    if (text.empty())
        return fallback;
    return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

// Formats the text here and hands it on with id 0, which makes vyxpdfmerge_PostStatusMsg copy it
// as it is. A percent sign in a file name is therefore not taken for a placeholder a second time.
// In this file level 1 goes with failures and level 2 with progress.
int post(const std::string& jobFile, int level, unsigned id, ...)
{
    va_list args;
    va_start(args, id);
    char text[1025] = {};
    vyxutil_utlRscVFormatMsg(text, sizeof text, messages(), id, args);
    va_end(args);
    return vyxpdfmerge_PostStatusMsg(jobFile.c_str(), level, 0, text);
}

// The error of an automation call, posted as the watermark job posts it.
int failed(const std::string& jobFile, const acro::AutomationError& e)
{
    // With source "A" and description "B" the message gets "A - B". Without a description another
    // message id is used, and its argument is just "A - ", or empty when the source is missing
    // too.
    if (!e.description.empty()) {
        const std::string text = e.source.empty() ? e.description : e.source + " - " + e.description;
        post(jobFile, 1, kMsgAutomationError, text.c_str());
    } else {
        const std::string text = e.source.empty() ? std::string() : e.source + " - ";
        post(jobFile, 1, kMsgAutomationErrorNoText, text.c_str());
    }
    return kFailed;
}

// Takes the exceptions that are not automation errors, such as a failed allocation. The
// exception's own text is not passed on: the message gets the failure code, the module name and a
// fixed number.
int failed(const std::string& jobFile, const std::exception&)
{
    post(jobFile, 1, kMsgOtherError, static_cast<unsigned>(kFailed), "QanPdfMerge", 1107u);
    return kFailed;
}

// Runs a job's automation calls under one error handler.
template <class Job>
int guarded(const std::string& jobFile, Job job)
{
    // One job at a time: the application is the process's own.
    static std::mutex one;
    std::lock_guard<std::mutex> lock(one);
    // The jobs are called through C entry points, which an exception must not cross. Both kinds
    // caught here become a posted message and kFailed, so a job may simply throw to give up, and
    // its local objects are destroyed on the way out.
    try {
        return job();
    } catch (const acro::AutomationError& e) {
        return failed(jobFile, e);
    } catch (const std::exception& e) {
        return failed(jobFile, e);
    }
}

// Lays the entries end to end as raw memory, the form in which addBookmarksToFile takes them. This
// works only while BookmarkEntry holds plain data: a std::string or pointer member would send
// addresses instead of text.
std::vector<unsigned char> pack(const std::vector<adobeapi::BookmarkEntry>& entries)
{
    std::vector<unsigned char> bytes(entries.size() * sizeof(adobeapi::BookmarkEntry));
    // An empty vector may have a null data pointer, which memcpy must not be given even for 0
    // bytes.
    if (!entries.empty())
        std::memcpy(bytes.data(), entries.data(), bytes.size());
    return bytes;
}

// Removes the space character alone, so "Times New Roman" becomes "TimesNewRoman" while tabs stay.
std::string withoutBlanks(std::string text)
{
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}

// Turns a percentage into a share from 0 to 1. The sign is dropped and larger values stop at 100:
// 50 gives 0.5, -30 gives 0.3 and 250 gives 1.0.
double fraction(int percent) { return std::min(std::abs(percent), 100) / 100.0; }

// Escapes a value so that it stays one JavaScript string literal.
std::string jsLiteral(const std::string& value)
{
    std::string out = "\"";
    for (char ch : value) {
        // The backslash goes in before the character itself, so a"b becomes "a\"b" with its outer
        // quotes. Backslashes need the same care, or one at the end of a value would escape the
        // closing quote.
        if (ch == '\\' || ch == '"')
            out.push_back('\\');
        // A raw line end is not allowed inside a quoted JavaScript string, so it is written as a
        // backslash and a letter.
        if (ch == '\n') {
            out += "\\n";
            continue;
        }
        if (ch == '\r') {
            out += "\\r";
            continue;
        }
        out.push_back(ch);
    }
    return out + "\"";
}

// A text value of the batch sequence: parentheses and backslashes escaped,
// line ends as \r.
std::string sequenceText(const std::string& value)
{
    std::string out = "[/t (";
    for (char ch : value) {
        // Parentheses delimit the text in this format, so a bare one in the script could end the
        // value early. For example, f(1) becomes [/t (f\(1\))].
        if (ch == '(' || ch == ')' || ch == '\\')
            out.push_back('\\');
        if (ch == '\n') {
            out += "\\r";
            continue;
        }
        out.push_back(ch);
    }
    return out + ")]";
}

// Used when the signing job names no SequenceFile of its own.
std::string defaultSequenceFile() { return (fs::path(acro::sequencesFolder()) / "SignDoc.sequ").string(); }

// The signing sequence carries the password: made for this user alone and
// removed when the job ends.
class SequenceFile {
public:
    bool write(const std::string& path, const std::string& text)
    {
        // The mode given to open counts only when the file is created. The fchmod below brings a
        // file that already existed to the same 0600 before the password is written into it.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        // Remembered before the write, so that a file left incomplete by a failed or short write
        // is removed as well. When open fails the path stays empty and the destructor touches
        // nothing.
        path_ = path;
        ::fchmod(fd, 0600);
        const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::close(fd);
        return ok;
    }
    // Removal hangs on the object's lifetime, so it happens on each return path of the signing
    // job. The object must outlive the job that uses the file.
    ~SequenceFile()
    {
        if (!path_.empty())
            ::unlink(path_.c_str());
    }

private:
    std::string path_;
};

// Any permission bit for group or others counts, not only reading: 0640 and 0601 both give true,
// 0600 gives false.
bool othersMayRead(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && (st.st_mode & (S_IRWXG | S_IRWXO)) != 0;
}

} // namespace

namespace pdfjob {

// The entry starts out zeroed, so a short title is padded with zeros, and a title longer than the
// field is cut to its size. Pages count from 0.
adobeapi::BookmarkEntry bookmarkEntry(const std::string& title, int page)
{
    adobeapi::BookmarkEntry entry{};
    std::memcpy(entry.title, title.data(), std::min(title.size(), sizeof entry.title));
    entry.page = page;
    return entry;
}

// Reads the numbered keys from 0 upwards and stops at the first empty Value_n or at
// kMaxWatermarks. With Value_0 and Value_2 set but Value_1 missing, only the first watermark is
// returned.
std::vector<adobeapi::WatermarkRecord> watermarkRecords(const std::string& jobFile)
{
    std::vector<adobeapi::WatermarkRecord> records;
    for (int i = 0; i < adobeapi::kMaxWatermarks; ++i) {
        const std::string n = std::to_string(i);
        // A size of 31 keeps at most 30 characters of the watermark's text.
        const std::string value = setting(jobFile, kWatermarks, "Value_" + n, 31);
        if (value.empty())
            break;
        adobeapi::WatermarkRecord r{};
        vyxutil_utlSafeStrcpy(r.text, sizeof r.text, value.c_str());
        std::string font = setting(jobFile, kWatermarks, "Font_" + n, 129);
        // The default is chosen before the blanks are removed, so a font name with spaces, as a
        // user would type it, turns into one without.
        font = withoutBlanks(font.empty() ? "Times-Roman" : font);
        vyxutil_utlSafeStrcpy(r.font, sizeof r.font, font.c_str());
        r.fontSize = intSetting(jobFile, kWatermarks, "FontSize_" + n, 60);
        // Positions and opacity are percentages in the job file and shares in the record, so a
        // missing key gives 0.5 for each of them.
        r.x = fraction(intSetting(jobFile, kWatermarks, "PageXLocation_" + n, 50));
        r.y = fraction(intSetting(jobFile, kWatermarks, "PageYLocation_" + n, 50));
        r.type = intSetting(jobFile, kWatermarks, "Type_" + n, 0);
        r.angle = intSetting(jobFile, kWatermarks, "TextAngle_" + n, 30);
        r.color = intSetting(jobFile, kWatermarks, "TextColor_" + n, 0);
        r.opacity = fraction(intSetting(jobFile, kWatermarks, "Opacity_" + n, 50));
        r.pageRange = intSetting(jobFile, kWatermarks, "PageRange_" + n, 0);
        // Without a page range the start and end page stay 0 from the zeroed record, even if the
        // job file has values for them.
        if (r.pageRange) {
            r.startPage = intSetting(jobFile, kWatermarks, "StartPage_" + n, 0);
            r.endPage = intSetting(jobFile, kWatermarks, "EndPage_" + n, 0);
        }
        vyxutil_utlSafeStrcpy(r.jobFile, sizeof r.jobFile, jobFile.c_str());
        records.push_back(r);
    }
    // Marks the end of the array within the data itself. The flag can be set only after the loop,
    // since until then it is not known which record is the last.
    if (!records.empty())
        records.back().last = 1;
    return records;
}

// Each value from the job file goes through jsLiteral, so quotes in a password or reason cannot
// break out of the string. The script catches its own errors and prints them, so running to its
// end does not prove that anything was signed; vyxpdfmerge_SignPDFDoc asks the document instead.
std::string signingScript(const SigningParams& p)
{
    return "/* Sign Doc */\n"
           "try {\n"
           "var sh = security.getHandler(\"Adobe.PPKLite\");\n"
           "sh.login(" + jsLiteral(p.password) + ", " + jsLiteral(p.identityFile) + ");\n"
           "var f = this.addField(\"Signature\", \"signature\", 0, [0,0,0,0]);\n"
           "f.signatureSign(sh, {password: " + jsLiteral(p.password) + ", location: " + jsLiteral(p.location) +
           ", reason: " + jsLiteral(p.reason) + ", contactInfo: " + jsLiteral(p.contactInfo) +
           ", appearance: " + jsLiteral(p.appearance) + "});\n"
           "sh.logout();\n"
           "} catch (e) {\n"
           "for (var i in e) console.println(i + \": \" + e[i]);\n"
           "console.println(\"e: \" + e);\n"
           "}\n";
}

// The script is escaped a second time here, by the rules of the sequence format. A password a"b is
// "a\"b" in the script and "a\\"b" in the sequence, and reading the sequence undoes the outer
// layer.
std::string signingSequence(const std::string& script)
{
    return "<</Commands [/c <</0 [/c <</Config [/c <</UIPolicy [/i 3]>>] /HandlerName [/a /JavaScript] "
           "/Params [/c <</ScriptCode " + sequenceText(script) + " /ScriptName [/t ()]>>] "
           "/Title [/t (Execute JavaScript)]>>]>>] "
           "/Input [/c <</FileVariation [/i 3] /SourceFileOptions [/c <<>>]>>] "
           "/Output [/c <</AddToBaseName [/b false] /DontOverwrite [/b false] /FileVariation [/i 2] "
           "/InsertAfterBaseName [/t ()] /InsertBeforeBaseName [/t ()] /OptimizePDF [/b true]>>]>>";
}

} // namespace pdfjob

// The arguments depend on the id: with 0 a single finished text follows, otherwise the values for
// the message with that number. Returns 0 without sending when the job file is null or names no
// window, else the result of the send.
QAN_EXPORT_C int vyxpdfmerge_PostStatusMsg(const char* jobFile, int logLevel, unsigned id, ...)
{
    if (!jobFile)
        return 0;
    char text[1025] = {};
    va_list args;
    va_start(args, id);
    if (id == 0) {
        // Already formatted: the one argument is the text.
        const char* given = va_arg(args, const char*);
        vyxutil_utlSafeStrcpy(text, sizeof text, given ? given : "");
    } else {
        vyxutil_utlRscVFormatMsg(text, sizeof text, messages(), id, args);
    }
    va_end(args);
    // The record is zeroed and holds its own copy of the text, cut to the field if need be, so no
    // pointer into this function's memory goes to the window.
    StatusMessageData record{};
    vyxutil_utlSafeStrcpy(record.text, sizeof record.text, text);
    record.indent = 1;
    record.logLevel = logLevel;
    // The job file decides whether anybody listens: an absent, empty or "0" ExternalMsgs turns the
    // messages off without counting as a failure.
    const std::string window = setting(jobFile, "System", "ExternalMsgs", 129);
    if (window.empty() || window == "0")
        return 0;
    return static_cast<int>(plat::statusWindowSend(window, &record, sizeof record, kStatusWaitMs));
}

// Appends the inputs to a new document in the order File1, File2 and so on, and notes where each
// one starts and ends. The target is saved only after all inputs and bookmarks are in, so a
// missing key or an unreadable input ends the job before that save.
QAN_EXPORT_C int vyxpdfmerge_MergePDFFiles(const char* jobFileName)
{
    if (!jobFileName)
        return kFailed;
    const std::string jobFile = jobFileName;
    const int files = intSetting(jobFile, kMerge, "NumFiles", 0);
    const std::string target = setting(jobFile, kMerge, "TargetFileName");
    if (files <= 0 || target.empty())
        return kFailed;
    return guarded(jobFile, [&] {
        std::vector<adobeapi::BookmarkEntry> entries;
        // Two entries for each input and one that closes the list: 10 files make 21.
        entries.reserve(2 * static_cast<std::size_t>(files) + 1);
        // Declared before the documents and the plug-in interface, so it is destroyed after them.
        acro::App app;
        acro::PDDoc merged(app);
        merged.create();
        const std::string docId = merged.instanceId();
        std::unique_ptr<acro::PluginApi> api = app.getInterface(adobeapi::kExtensionName);
        if (!api) {
            // Saving the empty target would report a merge that did not happen.
            post(jobFile, 1, kMsgNoPlugin, adobeapi::kExtensionName);
            return kFailed;
        }
        for (int i = 1; i <= files; ++i) {
            const std::string key = "File" + std::to_string(i);
            const std::string file = setting(jobFile, kMerge, key);
            if (file.empty())
                return kFailed;
            acro::PDDoc input(app);
            if (!input.open(file))
                throw acro::AutomationError("QanPdfApp", "The file " + file + " cannot be opened as a PDF.");
            const std::string title = setting(jobFile, kMerge, key + "BMarkTitle");
            if (title.empty())
                return kFailed;
            // The page count before the insertion is the index of the first page about to arrive,
            // and the count after it, less 1, is the index of the last. With parts of 4 pages the
            // first gets 0 and 3, the second 4 and 7. Moving either line across insertPages would
            // shift the bookmarks. vyxpdfmerge_ExtractPDFSection finds sections by these exact
            // titles.
            entries.push_back(pdfjob::bookmarkEntry("Start - " + title, merged.pageCount()));
            merged.insertPages(i == 1 ? kInsertBeforeFirst : kInsertAfterLast, input, 0, kAllPages, kWithBookmarks);
            entries.push_back(pdfjob::bookmarkEntry("End - " + title, merged.pageCount() - 1));
            if (i == 1) {
                // The plug-in finds a document by its instance id, so the first input's bookmarks
                // must be asked for while it is still open. The file name is fetched before the
                // close for the same reason.
                const std::string inputId = input.instanceId();
                const std::string name = input.fileName();
                char first[1024] = {}, last[1024] = {};
                const bool haveFirst =
                    api->calls().getFirstOrLastBookmark(api->object(), inputId.c_str(), 1, first, sizeof first) == 0;
                const bool haveLast =
                    api->calls().getFirstOrLastBookmark(api->object(), inputId.c_str(), 0, last, sizeof last) == 0;
                input.close();
                std::int32_t result = 0;
                // An input without bookmarks has nothing to place under a parent, so the step is
                // left out and the merge goes on.
                if (haveFirst && haveLast)
                    api->calls().insertNewParentBookmark(api->object(), docId.c_str(), name.c_str(), first, last,
                                                         &result);
            }
            input.close();
        }
        // Closes the list with an entry whose page is kLastBookmark instead of a page index.
        entries.push_back(pdfjob::bookmarkEntry("", adobeapi::kLastBookmark));
        const std::vector<unsigned char> bytes = pack(entries);
        std::int32_t result = 0;
        api->calls().addBookmarksToFile(api->object(), docId.c_str(), bytes.data(), bytes.size(), &result);
        if (!merged.save(kFullSave, target)) {
            post(jobFile, 1, kMsgNotSaved, target.c_str());
            return kFailed;
        }
        merged.close();
        app.closeAllDocs();
        app.exit();
        return 0;
    });
}

// Copies one section of a merged PDF into a file of its own. The starting point is the bare title
// the merge was given: "Part 2" leads to the bookmarks "Start - Part 2" and "End - Part 2".
QAN_EXPORT_C int vyxpdfmerge_ExtractPDFSection(const char* jobFileName)
{
    if (!jobFileName)
        return kFailed;
    const std::string jobFile = jobFileName;
    const std::string source = setting(jobFile, kExtraction, "SourceFileName");
    const std::string target = setting(jobFile, kExtraction, "TargetFileName");
    if (source.empty() || target.empty())
        return kFailed;
    const std::string point = setting(jobFile, kExtraction, "ExtractionStartingPoint");
    if (point.empty())
        return kFailed;
    return guarded(jobFile, [&] {
        acro::App app;
        acro::AVDoc view(app);
        if (!view.open(source, ""))
            throw acro::AutomationError("QanPdfApp", "The file " + source + " cannot be opened as a PDF.");
        acro::PDDoc& doc = view.pdDoc();
        // Finds the page by going there: performing the bookmark moves the view, and the view's
        // page number is then read. A missing bookmark throws, which guarded turns into a posted
        // message and kFailed.
        const auto pageOf = [&](const std::string& title) {
            acro::PDBookmark mark;
            if (!mark.getByTitle(doc, title) || !mark.perform(view))
                throw acro::AutomationError("QanPdfApp", "No bookmark is titled " + title + ".");
            return view.pageView().pageNumber();
        };
        const int first = pageOf("Start - " + point);
        const int last = pageOf("End - " + point);
        // Equal pages are a valid section of one page; only an end before the start is refused, as
        // it would give a count of 0 or less.
        if (last < first)
            throw acro::AutomationError("QanPdfApp", "The section ends before it starts.");
        acro::PDDoc extracted(app);
        extracted.create();
        // Both bookmarked pages belong to the section, hence the + 1: from 4 to 7 is 4 pages.
        extracted.insertPages(kInsertBeforeFirst, doc, first, last - first + 1, 1);
        if (!extracted.save(kFullSave, target)) {
            post(jobFile, 1, kMsgNotSaved, target.c_str());
            return kFailed;
        }
        extracted.close();
        view.close(true);
        app.closeAllDocs();
        app.exit();
        return 0;
    });
}

// Stamps the PDF in place: the file that is opened is also the one saved. A job file without
// watermarks is not an error, and the document is then saved without stamping.
QAN_EXPORT_C int vyxpdfmerge_AddWaterMark(const char* jobFileName)
{
    if (!jobFileName)
        return kFailed;
    const std::string jobFile = jobFileName;
    const std::string pdf = setting(jobFile, kWatermarks, "PDF File");
    if (pdf.empty()) {
        post(jobFile, 1, kMsgNoPdfFile);
        return kFailed;
    }
    return guarded(jobFile, [&] {
        acro::App app;
        // A failed save is kept here rather than returned at once, so that the documents are still
        // closed, the application exits and the closing message is posted.
        int result = 0;
        {
            // The view lives in an inner block so that it is destroyed before closeAllDocs and
            // exit run.
            acro::AVDoc view(app);
            if (!view.open(pdf, ""))
                throw acro::AutomationError("QanPdfApp", "The file " + pdf + " cannot be opened as a PDF.");
            acro::PDDoc& doc = view.pdDoc();
            const std::vector<adobeapi::WatermarkRecord> records = pdfjob::watermarkRecords(jobFile);
            if (!records.empty()) {
                std::unique_ptr<acro::PluginApi> api = app.getInterface(adobeapi::kExtensionName);
                if (!api) {
                    post(jobFile, 1, kMsgNoPlugin, adobeapi::kExtensionName);
                    return kFailed;
                }
                const std::string docId = doc.instanceId();
                std::int32_t created = 0;
                api->calls().createWatermark(api->object(), docId.c_str(), records.data(),
                                             records.size() * sizeof(adobeapi::WatermarkRecord), &created);
                // Errors gathered by the application decide whether the stamping worked. Throwing
                // here skips the save, so this job does not write the PDF after a reported error.
                if (!app.errorsReported.empty())
                    throw acro::AutomationError("QanAdobePlugin", app.errorsReported.front());
            }
            if (doc.save(kFullSave, pdf)) {
                doc.close();
                post(jobFile, 2, kMsgSaved);
            } else {
                post(jobFile, 1, kMsgNotSaved, pdf.c_str());
                result = kFailed;
            }
        }
        app.closeAllDocs();
        app.exit();
        post(jobFile, 2, kMsgClosed);
        return result;
    });
}

// Builds the signing script, writes it into a sequence file, and then runs it on the opened target
// through the plug-in. Target, identity file and password are required; the other values may be
// empty.
QAN_EXPORT_C int vyxpdfmerge_SignPDFDoc(const char* jobFileName)
{
    if (!jobFileName)
        return kFailed;
    const std::string jobFile = jobFileName;
    pdfjob::SigningParams params;
    const std::string target = setting(jobFile, kSignature, "TargetFileName");
    params.identityFile = setting(jobFile, kSignature, "APFFilename");
    params.password = setting(jobFile, kSignature, "APFPassword", 256);
    if (target.empty() || params.identityFile.empty() || params.password.empty())
        return kFailed;
    // A job file holding a password must be this user's alone.
    if (othersMayRead(jobFile))
        return kFailed;
    params.location = setting(jobFile, kSignature, "APFSignLocation", 256);
    params.reason = setting(jobFile, kSignature, "APFSignReason", 256);
    params.contactInfo = setting(jobFile, kSignature, "APFSignContactInfo", 256);
    params.appearance = setting(jobFile, kSignature, "APFSignAppearance", 256);
    std::string sequencePath = setting(jobFile, kSignature, "SequenceFile");
    if (sequencePath.empty())
        sequencePath = defaultSequenceFile();
    const std::string script = pdfjob::signingScript(params);
    // Lives outside the guarded job, so the file stays in place until that job has returned and is
    // then removed, also after an exception.
    SequenceFile sequence;
    if (!sequence.write(sequencePath, pdfjob::signingSequence(script)))
        return kFailed;
    return guarded(jobFile, [&] {
        acro::App app;
        // Makes the sequence known to the application before the target is opened and the script
        // is run.
        app.listSequence(acro::kSigningMenuItem, sequencePath);
        acro::AVDoc view(app);
        if (!view.open(target, ""))
            return kFailed;
        acro::PDDoc& doc = view.pdDoc();
        const std::string docId = doc.instanceId();
        std::unique_ptr<acro::PluginApi> api = app.getInterface(adobeapi::kExtensionName);
        if (!api) {
            post(jobFile, 1, kMsgNoPlugin, adobeapi::kExtensionName);
            return kFailed;
        }
        std::int32_t result = 0;
        api->calls().executeJScript(api->object(), docId.c_str(), script.c_str(), &result);
        // A job that signed nothing has failed, whatever the script printed.
        const bool signedNow = doc.signedWhenWritten();
        if (!signedNow) {
            // The script's catch block prints its summary line last, so the newest console line is
            // the one to pass on as the reason.
            const std::string why = app.console.empty() ? "the signing sequence did not run" : app.console.back();
            post(jobFile, 1, kMsgNotSigned, target.c_str(), why.c_str());
        }
        doc.close();
        view.close(true);
        app.closeAllDocs();
        app.exit();
        return signedNow ? 0 : kFailed;
    });
}
