#pragma once

#include "ZephraBaseExport.h"

/// Reference counting and paths shared by the maker's libraries.
namespace Zephra {

/// Base of every reference-counted object, the switcher and the host's tracker among them;
/// boost::intrusive_ptr finds the two free functions below. A host derives its tracker from it
/// (virtually, through Tracking::IApplicationTracker) and counts with a RefCountImpl.
class IRefCountable
{
public:
    /// A new object is counted from 0; the first intrusive_ptr makes it 1.
    IRefCountable() = default;
    /// Copies nothing but the interface.
    IRefCountable(const IRefCountable&) = default;
    /// Assigns nothing but the interface.
    IRefCountable& operator=(const IRefCountable&) = default;

protected:
    /// Deleted by the last Release(), never directly.
    virtual ~IRefCountable() = default;

public:
    /// Adds one reference and returns the new count.
    virtual unsigned int AddRef() const = 0;
    /// The current count.
    virtual unsigned int GetRefCount() const = 0;
    /// Drops one reference and returns the new count; at 0 the object deletes itself.
    virtual unsigned int Release() const = 0;
};

/// Called by boost::intrusive_ptr when it takes a reference to @p object.
ZEPHRABASE_EXPORT void intrusive_ptr_add_ref(const IRefCountable* object);
/// Called by boost::intrusive_ptr when it lets go of @p object.
ZEPHRABASE_EXPORT void intrusive_ptr_release(const IRefCountable* object);

} // namespace Zephra
