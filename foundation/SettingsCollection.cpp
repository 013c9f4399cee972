#include "foundation/SettingsCollection.h"

#include "foundation/StoragePaths.h"
#include "foundation/TextFile.h"
#include "platform/Drives.h"

#include <filesystem>
#include <ios>
#include <iterator>
#include <system_error>

namespace
{
const char* const SettingsFileNames[] = {"settings", "settings", "factory"};
const char* const SettingsFileExtensions[] = {".zel", ".lmo", ".lmo"};
const std::string SettingsSeparator = " = ";
// The new file is written beside the old one and renamed over it once complete.
const std::string TemporaryFileEnding = ".tmp";

void RemoveProgramFile(const std::string& path)
{
    std::error_code ignored;
    std::filesystem::remove(MapProgramPath(path), ignored);
}

bool RenameProgramFile(const std::string& from, const std::string& to)
{
    std::error_code error;
    std::filesystem::rename(MapProgramPath(from), MapProgramPath(to), error);
    return !error;
}
} // namespace

std::string GetSettingsFilePath(int origin)
{
    if (origin < 0 || origin >= static_cast<int>(std::size(SettingsFileNames)))
        return std::string();
    return GetStorageRoot() + PathSeparator + SettingsFileNames[origin] + SettingsFileExtensions[origin];
}

bool CInstrumentSettingsCollection::Save(int origin)
{
    const std::string path = GetSettingsFilePath(origin);
    if (path.empty())
        return false;
    const std::string temporary = path + TemporaryFileEnding;

    TTextFileWriter writer;
    if (!writer.Open(temporary, std::ios_base::out | std::ios_base::trunc | std::ios_base::binary))
        return false;

    CInstrumentSettingsItemOriginCount list(origin);
    CollectItemsOfOrigin(list);
    // Each item is asked outside the collection's lock, under its own.
    for (CInstrumentSettingsItemBase* item : list.m_items)
    {
        const std::string value = item->ToString();
        const std::string* key = item->GetKey();
        writer.WriteLine((key ? *key : std::string()) + SettingsSeparator + value);
    }
    writer.Close();

    // A full disk shows only here; a short file must never replace a complete one.
    if (writer.Fail() || !RenameProgramFile(temporary, path))
    {
        RemoveProgramFile(temporary);
        return false;
    }
    return true;
}

void CInstrumentSettingsCollection::Reset(int origin, int instrumentType)
{
    CInstrumentSettingsItemOriginCount list(origin);
    CollectItemsOfOrigin(list);
    for (CInstrumentSettingsItemBase* item : list.m_items)
        item->ResetToDefault(instrumentType);
}

void CInstrumentSettingsCollection::CollectItemsOfOrigin(CInstrumentSettingsItemOriginCount& list)
{
    Critical lock(&m_list.m_mutex);
    for (CInstrumentSettingsItemBase* item : m_list.m_value)
    {
        if (item && item->GetOrigin() == list.m_origin)
            list.m_items.push_back(item);
    }
}

CInstrumentSettingsChangedCallBack::CInstrumentSettingsChangedCallBack()
    : CCollectorsItem<CInstrumentSettingsChangedCallBack>(this, &InstrumentSettingsChangedCollection)
{
}

void CInstrumentSettingsChangedCollection::NotifyAll()
{
    Critical lock(&m_list.m_mutex);
    // By index: a callback may add or remove a callback on this thread, which the recursive
    // lock lets through and which may move the vector.
    for (size_t i = 0; i < m_list.m_value.size(); ++i)
    {
        if (CInstrumentSettingsChangedCallBack* callback = m_list.m_value[i])
            callback->OnSettingsChanged();
    }
}
