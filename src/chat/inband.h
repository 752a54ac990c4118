// In-band replies inside a chat stream.
#pragma once

#include <cstdint>

struct ConnectionRecord;

// Queue an in-band PORT or NACK for the id on the connection.
void SendInbandPort(ConnectionRecord *record, uint32_t id, uint16_t value);
void SendInbandNack(ConnectionRecord *record, uint32_t id, uint32_t reason);
