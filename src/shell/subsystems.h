// The one place that knows every subsystem: at start-up each hands the
// chat connection (and the base) what it owns, its step of the one-second
// tick among it.
#pragma once

// Once, before any window or socket exists.  The order is the order of the
// include layers (see README), the order in which the chat code offers
// replies and connection events to the subsystems, and the order of their
// steps in each second's tick.
void RegisterSubsystems();
