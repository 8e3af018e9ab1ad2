// messaging/toolkit/ozmictl.h — the toolkit's settings and trace categories.
//
// Settings come from parleyon.ini in the program folder (the data home); a
// settings object reads its one key when it is made. A trace category reads
// its level from [Debug] under its name: level 1 switches it on, anything
// else keeps it silent. Trace lines go to the suite's trace log.
#pragma once

#include "messaging/toolkit/ozmicont.h"

#include <cstdint>
#include <string>

namespace prly {

constexpr const char* kSettingsFile = "parleyon.ini";

// The settings file's full name.
std::string settingsPath();

// An integer as the private-profile reader takes it: decimal, optional sign;
// a missing key or file gives fallback, a value that is no number 0.
std::int64_t readSettingInteger(const char* section, const char* key, std::int64_t fallback);

class OzmiControlFlag : public OzmiObject {
public:
    OzmiControlFlag(const char* key, const char* section = nullptr)
        : value_(readSettingInteger(section ? section : "Debug", key, 0))
    {
    }
    std::int32_t value() const { return static_cast<std::int32_t>(value_); }
    explicit operator bool() const { return value_ != 0; }

private:
    std::int64_t value_;
};

class OzmiControlInt : public OzmiObject {
public:
    OzmiControlInt(const char* key, std::int32_t fallback, const char* section = nullptr)
        : value_(static_cast<std::int32_t>(readSettingInteger(section ? section : "Debug", key, fallback)))
    {
    }
    std::int32_t value() const { return value_; }

private:
    std::int32_t value_;
};

class OzmiControlUshort : public OzmiObject {
public:
    OzmiControlUshort(const char* key, std::uint16_t fallback, const char* section = nullptr)
        : value_(static_cast<std::uint16_t>(readSettingInteger(section ? section : "Debug", key, fallback)))
    {
    }
    std::uint16_t value() const { return value_; }

private:
    std::uint16_t value_;
};

class OzmiControlUlong : public OzmiObject {
public:
    OzmiControlUlong(const char* key, std::uint32_t fallback, const char* section = nullptr)
        : value_(static_cast<std::uint32_t>(readSettingInteger(section ? section : "Debug", key, fallback)))
    {
    }
    std::uint32_t value() const { return value_; }

private:
    std::uint32_t value_;
};

// At most 255 characters.
class OzmiControlString : public OzmiObject {
public:
    OzmiControlString(const char* key, const char* fallback, const char* section = nullptr);
    const char* value() const { return value_; }

private:
    char value_[256] = {};
};

// A trace category, entered in the process's table of categories while it lives.
class OzmiDebug : public OzmiStringEntry {
public:
    explicit OzmiDebug(const char* name, const char* label = nullptr);
    ~OzmiDebug() override;
    OzmiDebug(const OzmiDebug&) = delete;
    OzmiDebug& operator=(const OzmiDebug&) = delete;

    std::uint16_t level() const { return level_; }
    const OzmiRcString& label() const { return label_; }
    bool writes(std::uint16_t importance = 1) const { return level_ != 0 && importance >= level_; }
    void print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void printAt(std::uint16_t importance, const char* format, ...) __attribute__((format(printf, 3, 4)));

    // "%-20.20s %s " with the label and the time text, then the message; cut
    // to 2048 bytes with its line feed.
    std::string line(const char* message) const;

    // The categories of the process (null when none lives).
    static OzmiStringTable* categories();

    // Lines go to the toolkit's log and to one trace file per process, opened for appending at the
    // first line: <PLYN_TRACE_PATH of [Config]>/<program>_<yymmdd_HHMM>.txt,
    // the folder being the data home's "trace" without the setting. When it
    // cannot be opened, standard error stands for it. The path in use (empty
    // before the first line), and closing it (the next line opens anew).
    static std::string traceFilePath();
    static void closeTraceFile();

private:
    void write(const char* message);
    OzmiRcString label_;
    std::uint16_t level_;
};

} // namespace prly
