/*
 * Holds the process-wide pointer to the signal hub and turns static calls into signal emissions. A
 * handler fetches the pointer and passes it to an Emit function, which emits on the calling
 * thread; Qt then delivers directly or through the receiver's event queue, depending on the
 * connection. No Emit function tests the hub, so callers must hold a non-null pointer.
 */
#include "net/DataSignal.h"

#include <atomic>

namespace {
// Atomic because link threads may load it while another thread stores it; the default ordering
// also makes the hub's construction visible to them.
std::atomic<DataSignal*> theHub{nullptr};
}

DataSignal* GetDataSignal()
{
    return theHub.load();
}

// Swaps the pointer only: a hub set earlier is neither deleted nor disconnected.
void SetDataSignal(DataSignal* hub)
{
    theHub.store(hub);
}

DataSignal::DataSignal(QObject* parent) : QObject(parent) {}

void DataSignal::EmitConnectError(DataSignal* hub)
{
    emit hub->SigConnectError();
}

void DataSignal::EmitCheckVersion(DataSignal* hub, bool required, QString downloadUrl)
{
    emit hub->SigCheckVersion(required, downloadUrl);
}

void DataSignal::EmitDataDownload(DataSignal* hub, bool ok, QString table, int status, int rows, QString errMsg)
{
    emit hub->SigDataDownload(ok, table, status, rows, errMsg);
}

void DataSignal::EmitDataDownload(DataSignal* hub, QJsonObject reply)
{
    emit hub->SigDataDownload(reply);
}

void DataSignal::EmitDataUpdated(DataSignal* hub, QString table, int status)
{
    emit hub->SigDataUpdated(table, status);
}

void DataSignal::EmitDataInserted(DataSignal* hub, QString table, int status)
{
    emit hub->SigDataInserted(table, status);
}

void DataSignal::EmitReceiveChatMessage(DataSignal* hub, QString table, QString data, int status)
{
    emit hub->SigReceiveChatMessage(table, data, status);
}

void DataSignal::EmitSendChatMessage(DataSignal* hub, QString table, QString receiver, int status)
{
    emit hub->SigSendChatMessage(table, receiver, status);
}

void DataSignal::EmitSearchTalkerName(DataSignal* hub, QString table, QString data, int status)
{
    emit hub->SigSearchTalkerName(table, data, status);
}

void DataSignal::EmitSearchNickName(DataSignal* hub, QString table, QString data, int status)
{
    emit hub->SigSearchNickName(table, data, status);
}

void DataSignal::EmitSaveBlackName(DataSignal* hub, QString table, QString data, int status)
{
    emit hub->SigSaveBlackName(table, data, status);
}

void DataSignal::EmitCheckVersionFailed(DataSignal* hub, QString errorMsg)
{
    emit hub->SigCheckVersionFailed(errorMsg);
}

void DataSignal::EmitLinkLost(DataSignal* hub)
{
    emit hub->SigLinkLost();
}

void DataSignal::EmitLoggedIn(DataSignal* hub)
{
    emit hub->SigLoggedIn();
}
