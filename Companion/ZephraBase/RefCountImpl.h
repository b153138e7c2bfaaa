#pragma once

#include "ZephraBaseExport.h"

#include <atomic>

namespace Zephra {

// The counter behind AddRef/GetRefCount/Release; a new counter holds 0.
class ZEPHRABASE_EXPORT RefCountImpl
{
public:
    RefCountImpl() = default;
    RefCountImpl(const RefCountImpl&) : m_count(0) {}
    RefCountImpl& operator=(const RefCountImpl&) { return *this; }
    ~RefCountImpl() = default;

    unsigned int AddRefImpl() const;
    unsigned int GetRefCountImpl() const;
    unsigned int ReleaseImpl() const;

private:
    mutable std::atomic<unsigned int> m_count{0};
};

} // namespace Zephra
