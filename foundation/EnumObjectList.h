#pragma once
// An ordered map from an enumeration value (or any key) to an object, with a fixed answer for a
// key that has none.
#include <map>

template <class K, class V> class CEnumObjectList
{
public:
    explicit CEnumObjectList(V defaultValue = V()) : m_default(defaultValue) {}
    virtual ~CEnumObjectList() = default;

    V Lookup(K key) const
    {
        const auto it = m_map.find(key);
        return it == m_map.end() ? m_default : it->second;
    }

protected:
    std::map<K, V> m_map;
    V m_default;
};
