#pragma once
// An owning pointer that starts null. Set does not delete what it held; Kill does. The holder's
// own destructor deletes nothing: owners Kill explicitly, in the order they choose.
template <class T> class CNullInitializedPointer
{
public:
    CNullInitializedPointer() = default;
    virtual ~CNullInitializedPointer() = default;
    CNullInitializedPointer(const CNullInitializedPointer&) = delete;
    CNullInitializedPointer& operator=(const CNullInitializedPointer&) = delete;

    void Set(T* object) { m_object = object; }
    T* Get() const { return m_object; }
    void Kill()
    {
        T* object = m_object;
        m_object = nullptr;
        delete object;
    }

private:
    T* m_object = nullptr;
};
