#pragma once

#include <QJsonObject>
#include <QString>

#include <vector>

// One chat message as composed, sent, received and shown.
struct ChatMessage
{
    int Id = 0;
    QString Sender;
    QString Receiver;
    QString Type;     // "0" text, "1" picture
    QString Message;
    QString Content;  // picture: Base64 of the pixmap's data stream
    QString IsReceived = QStringLiteral("0");
    QString SendTime; // "yyyyMMdd hh:mm:ss"
    QString SenderID; // the sender's user id, where the server names it
};

namespace ChatProtocol {

// Pictures beyond this many Base64 characters are not decoded.
constexpr int kMaxPictureChars = 1000000;
constexpr int kMaxPictureSide = 4096;

// 16/0 body for the own nick name; with history the server sends the user's
// recent messages, sent and received, as well (asked at each login).
QJsonObject PollRequest(const QString& nickName, bool history = false);
// True when the two are one message as composed to one receiver (the server
// stamps its own time and names the sender by the nick name he holds now).
bool SameComposition(const ChatMessage& a, const ChatMessage& b);
// 16/2 body of one message.
QJsonObject SendRequest(const ChatMessage& message);
// 16/4 body; the name is quoted once into the statement.
QJsonObject SearchRequest(const QString& name);

// Rows of a 16/1 reply: ";$$;" between rows, eight ";||;" fields each, a
// ninth the sender's user id where the server sends it; rows with fewer
// fields are skipped.
std::vector<ChatMessage> ParseMessages(const QString& data);
// The nick name found by a 16/5 reply: its first row without single quotes.
QString FoundName(const QString& data);
// The box text of a 16/3 status; empty for success.
QString SendStatusText(int status);
// True when the sender is one of the ";"-separated black-list entries.
bool IsBlackListed(const QString& blackList, const QString& sender);

} // namespace ChatProtocol
