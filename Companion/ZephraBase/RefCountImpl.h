#pragma once

#include "ZephraBaseExport.h"

#include <atomic>

namespace Zephra {

/// The counter behind IRefCountable::AddRef(), GetRefCount() and Release(): a host's
/// reference-counted class holds one and forwards the three operations to it. Thread-safe.
class ZEPHRABASE_EXPORT RefCountImpl
{
public:
    /// A new counter holds 0.
    RefCountImpl() = default;
    /// A copied object starts with a count of its own, 0.
    RefCountImpl(const RefCountImpl&) : m_count(0) {}
    /// The count stays the object's own.
    RefCountImpl& operator=(const RefCountImpl&) { return *this; }
    /// Nothing to release.
    ~RefCountImpl() = default;

    /// Adds one and returns the new count.
    unsigned int AddRefImpl() const;
    /// The current count.
    unsigned int GetRefCountImpl() const;
    /// Subtracts one and returns the new count; the caller deletes its object at 0.
    unsigned int ReleaseImpl() const;

private:
    mutable std::atomic<unsigned int> m_count{0};
};

} // namespace Zephra
