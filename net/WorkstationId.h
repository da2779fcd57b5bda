#pragma once

#include <QByteArray>

// This workstation's own id: 32 lower-case hex digits, made the first time it
// is asked for and kept in the local settings (user_config, pseudo-user
// "local_config", key "workstation_id"), beside the day's fills it names.
// The same whatever adapter, address or route reaches the server. Without a
// database to keep it in, one id serves the run. GUI thread.
QByteArray WorkstationId();
