#pragma once
// A log sink that keeps every entry written to it; while it lives it is the program's sink.
#include "foundation/Log.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

class RecordingLogSink : public CLogInterface
{
public:
    struct Entry
    {
        int type;
        std::string module;
        unsigned long id;
        std::string text;
    };

    // The trace level every client made while this sink lives is given.
    explicit RecordingLogSink(int traceLevel = 0) : m_traceLevel(traceLevel) {}

    void Write(int type, const std::string& module, unsigned long id, const std::string& text) override
    {
        std::lock_guard lock(m_mutex);
        m_entries.push_back({type, module, id, text});
    }
    int GetTraceLevel(CLogClient&) override { return m_traceLevel; }

    std::vector<Entry> Entries() const
    {
        std::lock_guard lock(m_mutex);
        return m_entries;
    }

    int Count(int type, const std::string& module, const std::string& text) const
    {
        std::lock_guard lock(m_mutex);
        return static_cast<int>(std::count_if(m_entries.begin(), m_entries.end(),
                                              [&](const Entry& entry) {
                                                  return entry.type == type && entry.module == module &&
                                                         entry.text == text;
                                              }));
    }

    // The texts of one type and module that start with the prefix, in order.
    std::vector<std::string> TextsStartingWith(int type, const std::string& module,
                                               const std::string& prefix) const
    {
        std::lock_guard lock(m_mutex);
        std::vector<std::string> texts;
        for (const Entry& entry : m_entries)
        {
            if (entry.type == type && entry.module == module && entry.text.rfind(prefix, 0) == 0)
                texts.push_back(entry.text);
        }
        return texts;
    }

private:
    const int m_traceLevel;
    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
};

// The module under which the program's LIS parts log.
inline const std::string LisLogModule = "LIS";
