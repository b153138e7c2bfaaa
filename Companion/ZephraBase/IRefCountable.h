#pragma once

#include "ZephraBaseExport.h"

namespace Zephra {

// Base of every reference-counted object; boost::intrusive_ptr finds the two free functions below.
class IRefCountable
{
public:
    IRefCountable() = default;
    IRefCountable(const IRefCountable&) = default;
    IRefCountable& operator=(const IRefCountable&) = default;

protected:
    virtual ~IRefCountable() = default;

public:
    virtual unsigned int AddRef() const = 0;
    virtual unsigned int GetRefCount() const = 0;
    virtual unsigned int Release() const = 0;
};

ZEPHRABASE_EXPORT void intrusive_ptr_add_ref(const IRefCountable* object);
ZEPHRABASE_EXPORT void intrusive_ptr_release(const IRefCountable* object);

} // namespace Zephra
