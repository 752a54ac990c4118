// In-band replies inside a chat stream.
#include "chat/inband.h"

void SendInbandPort(ConnectionRecord *record, uint32_t id, uint16_t value)
{
    // placeholder: in-band records come with the chat subsystem
    (void)record, (void)id, (void)value;
}

void SendInbandNack(ConnectionRecord *record, uint32_t id, uint32_t reason)
{
    // placeholder: in-band records come with the chat subsystem
    (void)record, (void)id, (void)reason;
}
