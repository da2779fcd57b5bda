#pragma once

#include <QByteArray>

// This workstation's own id: 32 lower-case hex digits, the same whatever
// adapter, address or route reaches the server. It belongs to the machine,
// not to a database or a run folder: a copied run folder or a database that
// several workstations share never gives two machines one id (the counter
// would drop one's fills as known). It is derived from the machine's key
// (GetMachineKey), never the key itself; two run folders on one machine are
// one workstation.
//
// A database of an earlier version keeps an id of its own (user_config,
// pseudo-user "local_config", key "workstation_id"). The counter knows the
// fills sent under it by that id: while the database keeps a fill of today
// for the counter, that id goes on naming the workstation for the run;
// otherwise it is retired from the database and the machine's id serves.
// Without a machine key, one made id serves the run. GUI thread.
QByteArray WorkstationId();

// The id of the machine whose key is given; empty for an empty key.
QByteArray WorkstationIdOfMachine(const QByteArray& machineKey);
