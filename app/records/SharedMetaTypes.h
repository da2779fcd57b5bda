#pragma once

// Registers the records that travel by value through queued connections
// between the network thread and the GUI thread. Call once at start, before
// any server link or worker thread exists.
void RegisterSharedMetaTypes();
