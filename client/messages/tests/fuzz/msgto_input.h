// client/messages/tests/fuzz/msgto_input.h — one input through the message
// sender's readers of the files it is given: the bytes are its control file
// (the message, its recipients and attachments), read as the sender reads
// it, and the same file as its settings file and as a document-reference
// file, since all three are INI files a reader must take as they come. What
// is read stays inside its limits, and the references travel in their array
// form and read back byte for byte. The attachments' paths are checked as the
// sender checks them, never followed: the input names files of this machine.
//
// The sender is the program itself, compiled in with its main renamed.
// Include once per program.
#pragma once

#define main qanMsgToMain
#include "client/messages/msgto.cpp"
#undef main

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

namespace msgtofuzz {

[[noreturn]] inline void wrong(const char* what)
{
    std::fprintf(stderr, "message sender: %s\n", what);
    std::abort();
}

inline bool plainText(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The settings as the sender reads them from the data home, here folder.
inline Settings settingsIn(const std::filesystem::path& folder)
{
    const char* was = std::getenv("QAN_HOME");
    const std::optional<std::string> before = was ? std::optional<std::string>(was) : std::nullopt;
    setenv("QAN_HOME", folder.c_str(), 1);
    Settings s = readSettings();
    if (before)
        setenv("QAN_HOME", before->c_str(), 1);
    else
        unsetenv("QAN_HOME");
    return s;
}

inline void readControlFile(const std::filesystem::path& folder, const std::uint8_t* data, std::size_t size)
{
    const std::filesystem::path file = folder / kSettingsFile;
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // The run reports nowhere: a debug file the input named is not written.
    Run run;
    run.controlFile = file.string();
    const Settings settings = settingsIn(folder);
    if (settings.profile.size() >= kSettingSize || settings.password.size() > kPasswordLimit)
        wrong("a setting outgrew its field");
    run.statusWindow = iniValue(run.controlFile, "System", "ExternalMsgs", kWindowSize);
    if (readMessage(run)) {
        if (run.message.empty() || run.message.size() >= kMessageSize ||
            run.message.find('\x04') != std::string::npos)
            wrong("a message outgrew its field or kept its line marks");
        if (run.componentId < kFirstComponent || run.componentId > kLastComponent)
            wrong("a component outside the messenger's");
        readRecipients(run);
        for (const Recipient& r : run.recipients)
            if (r.name.empty() || r.name.size() > kNameChars || r.recipientKind < 0 || r.recipientKind > 4)
                wrong("a recipient outside its limits");
        readAttachments(run);
    }

    std::vector<msgvw::DocumentReference> refs(2, referenceOf(run.controlFile));
    for (msgvw::DocumentReference& r : refs)
        for (int k = 1; k <= msgvw::kReferenceFields; ++k) {
            std::size_t width = 0;
            const char* field = msgvw::referenceField(r, k, &width);
            if (::strnlen(field, width) >= width)
                wrong("a reference field lost its terminator");
        }
    plat::Variant array;
    if (FAILED(msgvw::referenceArrayCreate(&array, refs.data(), refs.size())))
        return;
    if (msgvw::referenceArrayCount(array) != static_cast<LONG>(refs.size()))
        wrong("the array form holds another count");
    std::vector<msgvw::DocumentReference> back(refs.size());
    msgvw::referenceArrayRead(array, back.data(), static_cast<LONG>(back.size()));
    // Bytes that are no UTF-8 travel as replacement characters; any other
    // text arrives as it was sent, and what arrived travels unchanged.
    for (std::size_t j = 0; j < refs.size(); ++j)
        for (int k = 1; k <= msgvw::kReferenceFields; ++k) {
            std::size_t width = 0;
            const std::string sent = msgvw::referenceField(refs[j], k, &width);
            if (plainText(sent) && sent != msgvw::referenceField(back[j], k, &width))
                wrong("a reference read back otherwise");
        }
    plat::Variant again;
    if (FAILED(msgvw::referenceArrayCreate(&again, back.data(), back.size())))
        return;
    std::vector<msgvw::DocumentReference> twice(back.size());
    msgvw::referenceArrayRead(again, twice.data(), static_cast<LONG>(twice.size()));
    if (std::memcmp(back.data(), twice.data(), back.size() * sizeof back[0]) != 0)
        wrong("a reference that arrived changed on its way on");
}

} // namespace msgtofuzz
