// The one place that knows every subsystem: at start-up each hands the
// chat connection (and the base) what it owns.
#pragma once

// Once, before any window or socket exists.  The order is the order of the
// include layers (see README), and the order in which the chat code offers
// replies and connection events to the subsystems.
void RegisterSubsystems();
