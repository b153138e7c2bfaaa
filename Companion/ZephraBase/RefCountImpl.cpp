#include "RefCountImpl.h"
#include "IRefCountable.h"

namespace Zephra {

unsigned int RefCountImpl::AddRefImpl() const
{
    return ++m_count;
}

unsigned int RefCountImpl::GetRefCountImpl() const
{
    return m_count.load();
}

unsigned int RefCountImpl::ReleaseImpl() const
{
    return --m_count;
}

void intrusive_ptr_add_ref(const IRefCountable* object)
{
    object->AddRef();
}

void intrusive_ptr_release(const IRefCountable* object)
{
    // Release deletes the object itself when the count reaches 0.
    object->Release();
}

} // namespace Zephra
