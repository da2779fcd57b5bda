// The desk server's fault rules (DeskChaos.h) as one link applies them to
// the frames it sends.
#include "DeskSession.h"

#include "DeskChaos.h"
#include "DeskServerCore.h"
#include "foundation/Logger.h"
#include "net/ProtocolJson.h"
#include "net/detail/AsioLink.h"

#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>

// Puts the fault rules in force between a reply and the link's send queue. A link without a board,
// or a verification-code link, sends unchanged; otherwise each frame is copied and handled under
// chaosMutex. Fragments of the three fragmented kinds are gathered by send time until the last one
// arrives, so that a whole reply can be cut off, reordered or doubled, and then go on one by one
// with all other frames to the step that counts them and applies the single-frame rules. A delay
// rule parks frames until its timer hands them to the base class in order.
bool DeskSession::PushMessageInQueue(uint8_t type, uint8_t subtype, int length, const void* data)
{
    const std::shared_ptr<ChaosBoard> board = smsLink ? nullptr : core.Chaos();
    if (!board)
        return MessageConnection::PushMessageInQueue(type, subtype, length, data);
    // A length out of range is left to the base class, so the copy below never gets a negative
    // size and the room left up to kMaxPayload is never negative in ChaosSend.
    if (length < 0 || length > Wire::kMaxPayload)
        return MessageConnection::PushMessageInQueue(type, subtype, length, data);
    ChaosFrame frame;
    frame.type = type;
    frame.subtype = subtype;
    frame.payload = data ? QByteArray(static_cast<const char*>(data), length) : QByteArray(length, '\0');
    std::lock_guard<std::mutex> lock(chaosMutex);
    const int kind = type * 256 + subtype;
    if (kind == 15 * 256 + 1 || kind == 15 * 256 + 7 || kind == 16 * 256 + 1)
        return ChaosFragment(*board, frame);
    return ChaosSend(*board, frame);
}

namespace {

// The frame as it goes on the wire.
QByteArray Framed(uint8_t type, uint8_t subtype, int announced, const QByteArray& payload)
{
    // The announced length is separate from the payload's real size, so a rule can send a header
    // that disagrees with the bytes after it.
    MessageHeader header;
    header.Type = type;
    header.Subtype = subtype;
    header.Length = static_cast<uint16_t>(announced);
    return QByteArray(reinterpret_cast<const char*>(&header), sizeof header) + payload;
}

// The table a joined 15/7 reply names.
QString ReplyTable(const std::vector<QByteArray>& payloads)
{
    // Joins the pieces in the order given, so it needs the fragments as they were queued, before
    // any shuffle. ChaosFragment has already checked each DataLength against its payload.
    QByteArray joined;
    for (const QByteArray& payload : payloads) {
        FragmentHeader header;
        std::memcpy(&header, payload.constData(), sizeof header);
        joined += payload.mid(Wire::kFragmentHeaderSize, header.DataLength);
    }
    return PayloadObject(joined).value(QStringLiteral("table")).toString();
}

} // namespace

bool DeskSession::ChaosFragment(ChaosBoard& board, const ChaosFrame& frame)
{
    FragmentHeader header;
    if (frame.payload.size() < Wire::kFragmentHeaderSize)
        return ChaosSend(board, frame);
    std::memcpy(&header, frame.payload.constData(), sizeof header);
    // A frame whose fragment header makes no sense goes out as an ordinary frame; gathered, it
    // could wait for a last fragment that never comes.
    if (header.Count < 1 || header.Index < 0 || header.Index >= header.Count || header.DataLength < 0 ||
        header.DataLength > frame.payload.size() - Wire::kFragmentHeaderSize)
        return ChaosSend(board, frame);
    // The rules act on whole replies: the fragments wait for their last one,
    // which the sender queues right after the others.
    std::vector<ChaosFrame>& parts = fragmentsOut[header.SendTime];
    parts.push_back(frame);
    // True here means only that the fragment was taken. The reply counts as complete when the last
    // index arrives, not when Count pieces are present, so fragments must be queued in order.
    if (header.Index != header.Count - 1)
        return true;
    std::vector<ChaosFrame> reply = std::move(parts);
    fragmentsOut.erase(header.SendTime);

    // The three passes run in a fixed order: a cut-off reply returns at once, and shuffling comes
    // before doubling, so copies stay next to each other.
    const std::vector<ChaosRule>& rules = board.Rules();
    for (size_t i = 0; i < rules.size(); ++i) {
        if (rules[i].kind != ChaosRule::SyncDrop || frame.type != 15 || frame.subtype != 7 || board.Claimed(i))
            continue;
        std::vector<QByteArray> payloads;
        for (const ChaosFrame& part : reply)
            payloads.push_back(part.payload);
        // The rule is claimed only after the table matches, so a reply for another table does not
        // use it up.
        if (ReplyTable(payloads) != rules[i].table || !board.Claim(i))
            continue;
        // Rounds down: of 5 fragments 2 are sent, of 1 none, which the case below handles by
        // cutting inside the frame.
        const size_t half = reply.size() / 2;
        LOG_WARN("Desk server chaos %s: %d of %d fragments to %s:%d, then closed", rules[i].Text().toUtf8().constData(),
                 static_cast<int>(half), static_cast<int>(reply.size()), RemoteAddressText().c_str(), RemotePort());
        for (size_t k = 0; k < half; ++k)
            ChaosSend(board, reply[k]);
        if (half == 0) {
            // One fragment: half of its bytes.
            ++framesSent;
            // Raw bytes bypass ChaosSend, which is why the frame was counted by hand just above.
            const QByteArray bytes = Framed(frame.type, frame.subtype, reply[0].payload.size(), reply[0].payload);
            QueueRawBytes(bytes.constData(), bytes.size() / 2);
        }
        CloseWhenWritten();
        return true;
    }
    for (size_t i = 0; i < rules.size(); ++i) {
        if (rules[i].kind != ChaosRule::ShuffleFragments || reply.size() < 2 || !board.Claim(i))
            continue;
        std::vector<size_t> order(reply.size());
        for (size_t k = 0; k < order.size(); ++k)
            order[k] = k;
        // Seeding from the rule makes the order repeatable for the same number of fragments.
        std::mt19937 random(rules[i].seed);
        std::shuffle(order.begin(), order.end(), random);
        // A shuffle may leave the order unchanged; reversing it then guarantees a visible change,
        // such as 0,1 becoming 1,0.
        if (std::is_sorted(order.begin(), order.end()))
            std::reverse(order.begin(), order.end());
        std::vector<ChaosFrame> shuffled;
        QStringList text;
        for (size_t k : order) {
            shuffled.push_back(reply[k]);
            text << QString::number(k);
        }
        reply = std::move(shuffled);
        LOG_WARN("Desk server chaos %s: fragments %s to %s:%d", rules[i].Text().toUtf8().constData(),
                 text.join(',').toUtf8().constData(), RemoteAddressText().c_str(), RemotePort());
    }
    for (size_t i = 0; i < rules.size(); ++i) {
        if (rules[i].kind != ChaosRule::DupFragments || !board.Claim(i))
            continue;
        std::vector<ChaosFrame> doubled;
        for (const ChaosFrame& part : reply) {
            doubled.push_back(part);
            doubled.push_back(part);
        }
        reply = std::move(doubled);
        LOG_WARN("Desk server chaos %s: %d fragments of %d/%d to %s:%d", rules[i].Text().toUtf8().constData(),
                 static_cast<int>(reply.size()), frame.type, frame.subtype, RemoteAddressText().c_str(), RemotePort());
    }
    bool sent = true;
    // ChaosSend stands before the && so that the remaining fragments are still sent after one
    // fails.
    for (const ChaosFrame& part : reply)
        sent = ChaosSend(board, part) && sent;
    return sent;
}

// Runs with chaosMutex already held. Frames are numbered from 1 per link, after shuffling and
// doubling, so a doubled fragment takes two numbers. Frames that arrive during a delay are counted
// too but pass no rule, and the first rule that can be claimed decides the frame alone.
bool DeskSession::ChaosSend(ChaosBoard& board, const ChaosFrame& frame)
{
    const int number = ++framesSent;
    if (holding) {
        held.push_back(frame);
        return true;
    }
    const std::vector<ChaosRule>& rules = board.Rules();
    for (size_t i = 0; i < rules.size(); ++i) {
        const ChaosRule& rule = rules[i];
        const bool atThisFrame =
            (rule.kind == ChaosRule::Drop || rule.kind == ChaosRule::Truncate || rule.kind == ChaosRule::Oversize) &&
            rule.frame == number;
        const bool delayed = rule.kind == ChaosRule::Delay && rule.type == frame.type && rule.subtype == frame.subtype;
        if (!(atThisFrame || delayed) || board.Claimed(i) || !board.Claim(i))
            continue;
        LOG_WARN("Desk server chaos %s: frame %d (%d/%d, %d bytes) to %s:%d", rule.Text().toUtf8().constData(), number,
                 frame.type, frame.subtype, static_cast<int>(frame.payload.size()), RemoteAddressText().c_str(),
                 RemotePort());
        const int length = frame.payload.size();
        if (rule.kind == ChaosRule::Drop) {
            const QByteArray bytes = Framed(frame.type, frame.subtype, length, frame.payload);
            // Sends the first half of header and payload together, so the peer is left waiting for
            // the rest when the link closes.
            const bool queued = QueueRawBytes(bytes.constData(), std::max(1, static_cast<int>(bytes.size()) / 2));
            CloseWhenWritten();
            return queued;
        }
        if (rule.kind == ChaosRule::Truncate) {
            // A header that promises more than follows; at the largest payload
            // the payload is cut instead.
            const int extra = std::min(64, Wire::kMaxPayload - length);
            // Well below the limit, 100 bytes are announced as 164. With 10 bytes of room left,
            // extra is 10; at exactly kMaxPayload it is 0, so the header stays true to the
            // original length and the last 64 bytes are missing.
            const QByteArray bytes = extra > 0 ? Framed(frame.type, frame.subtype, length + extra, frame.payload)
                                               : Framed(frame.type, frame.subtype, length, frame.payload.left(length - 64));
            const bool queued = QueueRawBytes(bytes.constData(), bytes.size());
            CloseWhenWritten();
            return queued;
        }
        if (rule.kind == ChaosRule::Oversize) {
            // Announces 65535 bytes whatever the payload holds, and unlike the two rules above
            // leaves the link open.
            const QByteArray bytes = Framed(frame.type, frame.subtype, 0xFFFF, frame.payload);
            return QueueRawBytes(bytes.constData(), bytes.size());
        }
        // Delay: this frame and what follows wait for the timer.
        holding = true;
        held.push_back(frame);
        if (!holdTimer)
            holdTimer.reset(new boost::asio::steady_timer(GetLink().io));
        holdTimer->expires_after(std::chrono::milliseconds(rule.delayMs));
        holdTimer->async_wait([this](const boost::system::error_code& error) {
            // A cancelled wait arrives with an error and releases nothing.
            if (!error)
                ReleaseHeld();
        });
        return true;
    }
    return MessageConnection::PushMessageInQueue(frame.type, frame.subtype, frame.payload.size(),
                                                 frame.payload.constData());
}

// Takes chaosMutex itself, so it must not be called from code that holds it. The lock is kept
// until the last held frame is queued, so a new frame cannot overtake them.
void DeskSession::ReleaseHeld()
{
    std::lock_guard<std::mutex> lock(chaosMutex);
    holding = false;
    LOG_WARN("Desk server chaos: %d held frames released to %s:%d", static_cast<int>(held.size()),
             RemoteAddressText().c_str(), RemotePort());
    // The qualified call skips this class's override, which would lock chaosMutex again and
    // deadlock; the held frames therefore meet no further rules.
    for (const ChaosFrame& frame : held)
        MessageConnection::PushMessageInQueue(frame.type, frame.subtype, frame.payload.size(),
                                              frame.payload.constData());
    held.clear();
}
