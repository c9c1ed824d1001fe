// The Variant members that need Message: an archive value holds a message's flattened bytes.

#include "EngineCode/CoreLibraries/Core/Utils/Variant.h"

#include "EngineCode/CoreLibraries/Core/Utils/Message.h"

Variant::Variant(const Message& message)
{
    SetMessage(message);
}

void Variant::SetMessage(const Message& message)
{
    const uint32_t size = message.FlattenedSize();
    Reserve(size);
    if (GetSize() != size)
    {
        // The payload could not be allocated; Reserve left the value empty.
        Clear();
        return;
    }
    SetTypeCode(T_ARCHIVE);
    if (message.Flatten(GetPayload(), size) != 0)
        Clear();
}

Message Variant::GetMessage() const
{
    Message message;
    if (GetType() == T_ARCHIVE)
        message.Unflatten(GetPayload(), GetSize());
    return message;
}
