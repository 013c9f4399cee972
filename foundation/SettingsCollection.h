#pragma once
// The collection of every settings item, the settings files (one per origin, lines of
// "key = value") and the callbacks that hear that settings were saved.
#include "foundation/Collections.h"
#include "foundation/SettingsItems.h"

#include <string>
#include <vector>

// The full path of an origin's settings file under the storage root; empty for an unknown origin.
std::string GetSettingsFilePath(int origin);

// Reached only as CSingleton<CInstrumentSettingsCollection>; it does not own its items.
class CInstrumentSettingsCollection : public CObjectCollectorHandler<CInstrumentSettingsItemBase>
{
public:
    // The items of one origin that a save or a reset works on.
    class CInstrumentSettingsItemOriginCount
    {
    public:
        explicit CInstrumentSettingsItemOriginCount(int origin) : m_origin(origin) {}
        virtual ~CInstrumentSettingsItemOriginCount() = default;

        std::vector<CInstrumentSettingsItemBase*> m_items;
        int m_origin;
    };

    // Rewrites the origin's file with one line per item in registration order. The new file
    // replaces the old one only when it was written completely; otherwise the old file stays
    // and the result is false.
    bool Save(int origin);

    // Every item of the origin back to its default; neither saves nor notifies.
    void Reset(int origin, int instrumentType);

    // Appends the registered items of the list's origin, in registration order.
    void CollectItemsOfOrigin(CInstrumentSettingsItemOriginCount& list);
};

// Adds itself to InstrumentSettingsChangedCollection when made, removes itself when destroyed.
class CInstrumentSettingsChangedCallBack : public CCollectorsItem<CInstrumentSettingsChangedCallBack>
{
public:
    CInstrumentSettingsChangedCallBack();
    ~CInstrumentSettingsChangedCallBack() override = default;

    // Nothing sends this one; implementations leave it empty.
    virtual void OnSettingsLoaded() = 0;
    virtual void OnSettingsChanged() = 0;
};

class CInstrumentSettingsChangedCollection
    : public CObjectCollectorHandler<CInstrumentSettingsChangedCallBack>
{
public:
    // Calls every callback in registration order, holding the collection's lock during the
    // calls: a callback must not wait for a thread that is adding or removing a callback.
    void NotifyAll();
};

// Inline, so that it is made before, and destroyed after, the static objects of every file
// that includes this header.
inline CInstrumentSettingsChangedCollection InstrumentSettingsChangedCollection;
