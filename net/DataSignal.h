#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

// The signal hub through which the server-message handlers, running on a
// link's I/O thread, reach the windows without forwarders of their own (start
// dialog, data market, chat, profile, black list, problem report). It lives on
// the GUI thread, so every emission from a handler is queued there with its
// arguments copied. It has no state.
class DataSignal : public QObject
{
    Q_OBJECT

public:
    explicit DataSignal(QObject* parent = nullptr);

    // One emit operation per signal, for the handlers.
    static void EmitConnectError(DataSignal* hub);
    static void EmitCheckVersion(DataSignal* hub, bool required, QString downloadUrl);
    static void EmitDataDownload(DataSignal* hub, bool ok, QString table, int status, int rows, QString errMsg);
    static void EmitDataDownload(DataSignal* hub, QJsonObject reply);
    static void EmitDataUpdated(DataSignal* hub, QString table, int status);
    static void EmitDataInserted(DataSignal* hub, QString table, int status);
    static void EmitReceiveChatMessage(DataSignal* hub, QString table, QString data, int status);
    static void EmitSendChatMessage(DataSignal* hub, QString table, QString receiver, int status);
    static void EmitSearchTalkerName(DataSignal* hub, QString table, QString data, int status);
    static void EmitSearchNickName(DataSignal* hub, QString table, QString data, int status);
    static void EmitSaveBlackName(DataSignal* hub, QString table, QString data, int status);
    static void EmitCheckVersionFailed(DataSignal* hub, QString errorMsg);
    static void EmitLinkLost(DataSignal* hub);
    static void EmitLoggedIn(DataSignal* hub);

signals:
    // A link in version-check or verification mode could not connect.
    void SigConnectError();
    // A valid version reply: whether an update is required, and from where.
    void SigCheckVersion(bool required, QString downloadUrl);
    // A table reply saved into the local database.
    void SigDataDownload(bool ok, QString table, int status, int rows, QString errMsg);
    // A table reply meant for a window ("saveParams" target "GUI").
    void SigDataDownload(const QJsonObject& reply);
    void SigDataUpdated(QString table, int status);
    void SigDataInserted(QString table, int status);
    void SigReceiveChatMessage(QString table, QString data, int status);
    void SigSendChatMessage(QString table, QString receiver, int status);
    void SigSearchTalkerName(QString table, QString data, int status);
    void SigSearchNickName(QString table, QString data, int status);
    void SigSaveBlackName(QString table, QString data, int status);
    // The version check failed: the server reported an error or the reply was
    // not understood. The start goes on, but the version is unknown, not
    // up to date.
    void SigCheckVersionFailed(QString errorMsg);
    // The main server link went down.
    void SigLinkLost();
    // A login was accepted on a server link (the first, or again after the
    // link was lost).
    void SigLoggedIn();
};

// The process's hub: null until main creates it, then never deleted.
DataSignal* GetDataSignal();
void SetDataSignal(DataSignal* hub);
