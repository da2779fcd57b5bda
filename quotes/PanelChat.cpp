/*
 * Shows conversations as tabs, sends what the user composes and extracts structures or quotes from
 * the rows shown. PanelChat polls by timer, takes the server's replies from the data signal and
 * hands each message to the conversation of its partner. An own message is drawn at once and
 * remembered, so the copy that later comes back from the server is claimed and not drawn twice.
 * The conversations PanelChat opens read the user record it owns, which is assigned over in place
 * when the user's data changes.
 */
#include "quotes/PanelChat.h"

#include "foundation/DialogSeam.h"
#include "foundation/ImageHelpers.h"
#include "foundation/Logger.h"
#include "foundation/SqlText.h"
#include "net/ClientFacade.h"
#include "net/DataSignal.h"
#include "pricing_ui/pricing_panel/StructurePricing.h"
#include "quotes/InquiryRecords.h"
#include "quotes/QRCode.h"
#include "quotes/QuoteExtraction.h"
#include "quotes/QuotePricing.h"
#include "quotes/QuoteSettings.h"
#include "ui/mainwindow/PanelRegistry.h"
#include "ui/widgets/QMatchComboBox.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QHBoxLayout>
#include <QImageReader>
#include <QBuffer>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QTimerEvent>
#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr int kPricingPanelId = 32;
int pollIntervalMs = 10000;
// Set by the first Instance() call and cleared by the destructor, so it is null before and after
// the panel's life.
PanelChat* instance = nullptr;

QString Now()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd hh:mm:ss"));
}

// A picture from a peer is decoded only when it is of a sane size.
QPixmap PeerPicture(const QString& content)
{
    // The length is tested before decoding, so an overlong text costs no decoding work.
    if (content.size() > ChatProtocol::kMaxPictureChars)
        return QPixmap();
    const QPixmap pixmap = BytesToPixmap(Base64ToBytes(content));
    // AppendMessage divides by the height, so a picture of height zero must not get past this
    // test.
    if (pixmap.isNull() || pixmap.height() <= 0 || pixmap.width() > ChatProtocol::kMaxPictureSide ||
        pixmap.height() > ChatProtocol::kMaxPictureSide)
        return QPixmap();
    return pixmap;
}

QPushButton* Button(const QString& text, const QString& tip, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setToolTip(tip);
    return b;
}

} // namespace

PanelOneChat::PanelOneChat(const QString& partnerName, const AccountUserLogin* userRecord, QWidget* parent)
    : QWidget(parent), partner(partnerName), user(userRecord)
{
    modes = new QButtonGroup(this);
    modes->setExclusive(true);
    auto* modeRow = new QHBoxLayout;
    const QString modeNames[] = {QStringLiteral("普通模式"), QStringLiteral("询价模式"), QStringLiteral("报价模式")};
    for (int i = 0; i < 3; ++i) {
        auto* radio = new QRadioButton(modeNames[i], this);
        // The button ids 0, 1 and 2 are the mode numbers that SetMode takes and Mode returns, so
        // the order of modeNames fixes their meaning.
        modes->addButton(radio, i);
        // Just the first mode can be picked by hand; the other two are reached through SetMode.
        radio->setVisible(i == 0);
        modeRow->addWidget(radio);
    }
    modes->button(0)->setChecked(true);
    modeRow->addStretch();
    all = new QCheckBox(QStringLiteral("全部"), this);
    list = new QListWidget(this);
    list->setSizeIncrement(150, 190);
    input = new QTextEdit(this);
    input->setMaximumHeight(200);

    auto* pic = Button(QStringLiteral("图片"), QStringLiteral("选择图片"), this);
    auto* designer = Button(QStringLiteral("结构设计"), QStringLiteral("打开期权结构设计界面"), this);
    auto* extractInquiry = Button(QStringLiteral("提取结构"), QStringLiteral("提取对话内容中的交易结构"), this);
    auto* extractResponse = Button(QStringLiteral("提取估值"), QStringLiteral("提取对话内容中的理论估值"), this);
    extractResponse->hide();
    auto* send = Button(QStringLiteral("发送"), QStringLiteral("发送信息"), this);
    connect(pic, &QPushButton::clicked, this, &PanelOneChat::on_pushButton_pic_clicked);
    connect(designer, &QPushButton::clicked, this, &PanelOneChat::on_pushButton_designer_clicked);
    connect(extractInquiry, &QPushButton::clicked, this, &PanelOneChat::on_pushButton_extract_inquiry_clicked);
    connect(extractResponse, &QPushButton::clicked, this, &PanelOneChat::on_pushButton_extract_response_clicked);
    connect(send, &QPushButton::clicked, this, &PanelOneChat::on_pushButton_send_clicked);

    auto* tools = new QHBoxLayout;
    tools->addWidget(pic);
    tools->addWidget(designer);
    tools->addItem(new QSpacerItem(100, 1, QSizePolicy::Expanding, QSizePolicy::Minimum));
    tools->addWidget(all);
    tools->addWidget(extractInquiry);
    tools->addWidget(extractResponse);
    auto* sendRow = new QHBoxLayout;
    sendRow->addItem(new QSpacerItem(100, 1, QSizePolicy::Expanding, QSizePolicy::Minimum));
    sendRow->addWidget(send);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(partner, this));
    layout->addLayout(modeRow);
    layout->addWidget(list, 2);
    layout->addLayout(tools);
    layout->addWidget(new QLabel(QStringLiteral("注意：文字不能超过1000字，图片应不大于600K"), this));
    layout->addWidget(input, 1);
    layout->addLayout(sendRow);
}

void PanelOneChat::SetMode(int mode)
{
    // A number without a button changes nothing, so the mode chosen before stays.
    if (QAbstractButton* b = modes->button(mode))
        b->setChecked(true);
}

int PanelOneChat::Mode() const
{
    return modes->checkedId();
}

// Adds a gap row, a header row and then a row each for the picture and the text, as far as the
// message has them. The labels are named "pic" and "text" and each row widget carries the property
// "incoming"; the extraction functions find their data by these names, so they must change
// together.
void PanelOneChat::AppendMessage(bool incoming, const ChatMessage& message)
{
    // Tested before anything is added, so a listed sender leaves not even a gap row. Without a
    // user record the list is empty and nobody is blocked.
    if (ChatProtocol::IsBlackListed(user ? user->BlackList : QString(), message.Sender))
        return;
    auto addRow = [&](QWidget* row, int height) {
        auto* item = new QListWidgetItem(list);
        // A list item does not measure the widget set on it, so each caller has to pass the height
        // the row needs.
        item->setSizeHint(QSize(800, height));
        // The list takes ownership of the row widget and destroys it with the item.
        list->setItemWidget(item, row);
    };
    auto* spacer = new QListWidgetItem(list);
    spacer->setSizeHint(QSize(200, 10));

    // Header and content rows: incoming on the left, own on the right.
    auto place = [&](QLabel* label, bool content) {
        auto* row = new QWidget;
        auto* v = new QVBoxLayout(row);
        v->setContentsMargins(0, 0, 0, 0);
        if (content)
            v->addItem(new QSpacerItem(800, 10, QSizePolicy::Minimum, QSizePolicy::Fixed));
        auto* h = new QHBoxLayout;
        if (incoming) {
            if (content)
                h->addItem(new QSpacerItem(50, 1, QSizePolicy::Fixed, QSizePolicy::Minimum));
            h->addWidget(label);
            h->addStretch();
        } else {
            h->addStretch();
            h->addWidget(label);
            if (content)
                h->addItem(new QSpacerItem(50, 1, QSizePolicy::Fixed, QSizePolicy::Minimum));
        }
        v->addLayout(h);
        // The label goes to the row itself, where findChild on the item's widget later looks for
        // it.
        label->setParent(row);
        // Extraction reads only what the partner wrote.
        row->setProperty("incoming", incoming);
        return row;
    };

    auto* header = new QLabel(QStringLiteral("【 %1 】 %2").arg(message.Sender, message.SendTime));
    header->adjustSize();
    header->setFixedHeight(header->height() + 10);
    addRow(place(header, false), header->height());

    if (!message.Content.isEmpty()) {
        auto* pic = new QLabel;
        pic->setObjectName(QStringLiteral("pic"));
        // Own pictures pass the same size limits as those of the partner, since both are drawn
        // here.
        const QPixmap pixmap = PeerPicture(message.Content);
        if (pixmap.isNull()) {
            pic->setText(QStringLiteral("[图片无法显示]"));
            pic->adjustSize();
        } else {
            pic->setPixmap(pixmap);
            // Lets the pixmap shrink or grow to the fixed label size set next; otherwise a large
            // picture would be cut off.
            pic->setScaledContents(true);
            // The height becomes 200 and the width follows in proportion: 800 by 400 pixels gives
            // 800 * 200 / 400 = 400. The side limit of 4096 keeps the product at 819200 or less,
            // well within an int.
            pic->setFixedSize(pixmap.width() * 200 / pixmap.height(), 200);
        }
        addRow(place(pic, true), pic->height() + 10);
    }
    if (!message.Message.isEmpty()) {
        auto* text = new QLabel;
        text->setObjectName(QStringLiteral("text"));
        // Peers' texts are shown as they are, never as rich text.
        text->setTextFormat(Qt::PlainText);
        text->setText(message.Message);
        // Up to 33 characters the label keeps its natural width, at most 400; from 34 on it is
        // fixed at 400 and wraps, so that adjustSize below can work out the height of the wrapped
        // lines.
        if (message.Message.size() < 34) {
            text->setMaximumWidth(400);
        } else {
            text->setFixedWidth(400);
            text->setWordWrap(true);
        }
        text->adjustSize();
        text->setFixedHeight(text->height() + 5);
        addRow(place(text, true), text->height() + 10);
    }
}

void PanelOneChat::SendMessage(const ChatMessage& message)
{
    if (message.Message.isEmpty() && message.Content.isEmpty())
        return;
    if (message.Sender.isEmpty()) {
        Dialogs::Critical(nullptr, QStringLiteral("不能发送消息："), QStringLiteral("请先登录!"));
        return;
    }
    // Remembered before the request goes out, so that ClaimSent can recognise the copy the server
    // sends back.
    sent.push_back(message);
    SendJsonFragmented(16, 2, ChatProtocol::SendRequest(message));
}

// Each call uses up one remembered message. A text sent twice is therefore claimed by two returned
// copies, and a third copy would be shown as new.
bool PanelOneChat::ClaimSent(const ChatMessage& message)
{
    for (auto it = sent.begin(); it != sent.end(); ++it) {
        if (ChatProtocol::SameComposition(*it, message)) {
            // erase invalidates the iterator, so the loop must be left right after it.
            sent.erase(it);
            return true;
        }
    }
    return false;
}

void PanelOneChat::SendText(const QString& text)
{
    // Trimming serves only this test; the text itself goes out with its blanks and line ends.
    if (text.trimmed().isEmpty())
        return;
    const QString nick = user ? user->NickName : QString();
    // Checked before AppendMessage, so no row appears for a text that cannot be sent.
    if (nick.isEmpty()) {
        Dialogs::Critical(nullptr, QStringLiteral("不能发送消息："), QStringLiteral("请在用户信息中设置唯一的昵称"));
        return;
    }
    ChatMessage m;
    m.Sender = nick;
    m.Receiver = partner;
    m.Type = QStringLiteral("0");
    m.Message = text;
    m.SendTime = Now();
    AppendMessage(false, m);
    SendMessage(m);
}

// Walks the input box fragment by fragment and cuts it into messages in reading order: a run of
// text up to a picture is one message, and each picture is one of its own. Text, picture, text
// thus gives three messages. The sender and receiver are filled in for all of them at the end.
void PanelOneChat::on_pushButton_send_clicked()
{
    std::vector<ChatMessage> made;
    QString pending;
    // Ends the current run of text. It is called before each picture and once after the loop, and
    // makes no message when no text was gathered.
    auto closeText = [&] {
        if (pending.isEmpty())
            return;
        ChatMessage m;
        m.Type = QStringLiteral("0");
        m.Message = pending;
        m.SendTime = Now();
        made.push_back(m);
        pending.clear();
    };
    QTextDocument* doc = input->document();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QTextCharFormat format = fragment.charFormat();
            if (format.objectType() == QTextFormat::ImageObject) {
                closeText();
                const QTextImageFormat image = format.toImageFormat();
                if (image.isValid()) {
                    // The document holds the picture either as encoded bytes, which are used
                    // unchanged, or as a QImage, which has no file bytes and is therefore written
                    // out as PNG.
                    const QVariant resource = doc->resource(QTextDocument::ImageResource, QUrl(image.name()));
                    QByteArray bytes = resource.toByteArray();
                    if (bytes.isEmpty() && resource.canConvert<QImage>()) {
                        QBuffer buffer(&bytes);
                        buffer.open(QIODevice::WriteOnly);
                        resource.value<QImage>().save(&buffer, "PNG");
                    }
                    ChatMessage m;
                    m.Type = QStringLiteral("1");
                    m.Content = ImageBytesToBase64(bytes);
                    m.SendTime = Now();
                    made.push_back(m);
                }
                continue;
            }
            // The two-argument arg fills both places in one pass, so a "%2" typed by the user
            // stays text. Each fragment gets a newline before it: "a" and then "b" gives "\na\nb".
            pending = QStringLiteral("%1\n%2").arg(pending, fragment.text());
        }
    }
    closeText();
    if (made.empty())
        return;
    for (ChatMessage& m : made) {
        m.Sender = user ? user->NickName : QString();
        m.Receiver = partner;
        m.IsReceived = QStringLiteral("0");
    }
    // All rows are drawn before the first request is made, so an error box from SendMessage
    // appears over the complete composition.
    for (const ChatMessage& m : made)
        AppendMessage(false, m);
    for (const ChatMessage& m : made)
        SendMessage(m);
    input->clear();
}

void PanelOneChat::on_pushButton_pic_clicked()
{
    const QString file = Dialogs::GetOpenFileName(this, QStringLiteral("选择图片："), QDir::homePath(),
                                                  QStringLiteral("Images (*.jpg *.png *.bmp *.gif)"));
    if (file.isEmpty()) {
        Dialogs::Critical(this, QStringLiteral("错误："), QStringLiteral("未选择图片!"));
        return;
    }
    QByteArray bytes;
    QString error;
    if (!LoadImageFile(bytes, file, error)) {
        Dialogs::Critical(this, QStringLiteral("错误："), error);
        return;
    }
    // The picture only enters the input box here; it becomes a message when the send button reads
    // the document.
    InsertImageIntoTextEdit(input, bytes, file, 100);
}

void PanelOneChat::on_pushButton_designer_clicked()
{
    OpenPanel(kPricingPanelId);
}

// Takes the row's text label, or else the QR code in its picture, and lets QRTextToParams rewrite
// the result in place. Gap rows have no widget and header labels have no object name, so both end
// in false. On false, text may still hold what was read, so callers must go by the return value.
bool ReadStructureFromChatRow(QListWidget* list, int row, QString& text)
{
    text.clear();
    QListWidgetItem* item = list ? list->item(row) : nullptr;
    if (!item)
        return false;
    QWidget* widget = list->itemWidget(item);
    if (!widget)
        return false;
    if (auto* label = widget->findChild<QLabel*>(QStringLiteral("text"))) {
        text = label->text();
    } else if (auto* pic = widget->findChild<QLabel*>(QStringLiteral("pic"))) {
        // A label that shows the "cannot be displayed" text has no pixmap and gives a null one
        // here, which leaves the text empty.
        const QPixmap pixmap = pic->pixmap(Qt::ReturnByValue);
        if (!pixmap.isNull())
            text = DecodeQRImage(pixmap.toImage());
    }
    QRTextToParams(text);
    return text.contains(QStringLiteral("结构"));
}

// True means only that the row has a text label and was parsed, not that a quote was in it; the
// caller tests for the quote keys first. A picture is logged and gives false.
bool ReadQuoteFromChatRow(QListWidget* list, int row, ResponseRow& response)
{
    QListWidgetItem* item = list ? list->item(row) : nullptr;
    QWidget* widget = item ? list->itemWidget(item) : nullptr;
    if (!widget)
        return false;
    if (auto* label = widget->findChild<QLabel*>(QStringLiteral("text"))) {
        ParseQuoteText(label->text(), response);
        return true;
    }
    if (widget->findChild<QLabel*>(QStringLiteral("pic")))
        LOG_ERROR("暂不支持从图片中读取报价");
    return false;
}

namespace {

// The rows an extraction reads; empty with the box shown when none is chosen.
std::vector<int> ChosenRows(QListWidget* list, bool all, QWidget* parent)
{
    std::vector<int> rows;
    // All rows include gaps and headers, which the readers turn down one by one.
    if (all) {
        for (int i = 0; i < list->count(); ++i)
            rows.push_back(i);
    } else if (list->currentRow() >= 0) {
        rows.push_back(list->currentRow());
    } else {
        Dialogs::Critical(parent, QStringLiteral("错误："), QStringLiteral("未选中行。"));
    }
    return rows;
}

bool IncomingRow(QListWidget* list, int row)
{
    QListWidgetItem* item = list->item(row);
    QWidget* widget = item ? list->itemWidget(item) : nullptr;
    // A gap row has no widget and so counts as not incoming, the same as an own message.
    return widget && widget->property("incoming").toBool();
}

constexpr int kQuoteResponsePanelId = 85;

} // namespace

void PanelOneChat::on_pushButton_extract_inquiry_clicked()
{
    const bool everything = all->isChecked();
    if (!everything && list->currentRow() < 0) {
        // Called only for its box. Going on with no row chosen would show a second box saying that
        // no structure was found.
        ChosenRows(list, false, this);
        return;
    }
    QStringList texts;
    for (int row : ChosenRows(list, everything, this)) {
        QString text;
        // A text that mentions "结构" but gives it no value would open an empty leg.
        if (ReadStructureFromChatRow(list, row, text) && StructureTextNamesStructure(text))
            texts << text;
    }
    if (texts.isEmpty()) {
        Dialogs::Warning(this, QStringLiteral("提示："), QStringLiteral("未能从消息中提取结构信息"));
        return;
    }
    // One pricing window for the chat's whole run.
    static QPointer<QWidget> pricing;
    // QPointer turns null when the window is destroyed, so the next extraction creates a new one;
    // while it lives, the same window is loaded again.
    if (!pricing)
        pricing = KeepUntilUserChanges(CreatePanel(kPricingPanelId));
    // CreatePanel may give no window, and then there is nothing to load the texts into.
    if (!pricing)
        return;
    QuotePricing::LoadLegsFromTexts(pricing, texts);
    pricing->show();
    pricing->raise();
}

void PanelOneChat::on_pushButton_extract_response_clicked()
{
    const bool everything = all->isChecked();
    if (!everything && list->currentRow() < 0) {
        ChosenRows(list, false, this);
        return;
    }
    std::vector<ResponseRow> quotes;
    for (int row : ChosenRows(list, everything, this)) {
        // Own rows are passed over because the quote is stored under the partner's name.
        if (!IncomingRow(list, row))
            continue;
        QListWidgetItem* item = list->item(row);
        // IncomingRow has just shown that the item and its widget exist, so neither needs a null
        // test here.
        auto* label = list->itemWidget(item)->findChild<QLabel*>(QStringLiteral("text"));
        // A picture row has no text label and goes on to ReadQuoteFromChatRow, which logs it and
        // returns false.
        if (label && !HasQuoteKeys(label->text()))
            continue;
        ResponseRow quote;
        if (!ReadQuoteFromChatRow(list, row, quote))
            continue;
        // Recorded under the partner who wrote it, never under another name.
        quote.CounterParty = partner;
        quotes.push_back(quote);
    }
    // Quotes are gathered first and stored afterwards, so the warning means that nothing was
    // written.
    if (quotes.empty()) {
        Dialogs::Warning(this, QStringLiteral("提示："), QStringLiteral("未能从消息中提取结构信息"));
        return;
    }
    for (ResponseRow& quote : quotes) {
        // The stored parameters and notional stay as they are.
        ResponseTable stored;
        const QString filter = QStringLiteral("where InquiryNO=") + SqlLiteral(quote.InquiryNO) +
                               QStringLiteral(" and CounterParty=") + SqlLiteral(quote.CounterParty);
        // With no stored row, or when the select fails, the quote keeps the parameters and
        // notional it was parsed with.
        if (stored.Query(QStringLiteral("response"), filter) && !stored.rows.empty()) {
            quote.param = stored.rows.front().param;
            quote.notional = stored.rows.front().notional;
        }
        quote.Update();
    }
    if (QWidget* window = CreatePanel(kQuoteResponsePanelId)) {
        window->show();
        window->activateWindow();
    }
}

PanelChat* PanelChat::Instance()
{
    // The panel has no parent and is a window of its own. The pointer is set only after the
    // constructor returns, so Current() still gives null while the panel is being built.
    if (!instance)
        instance = new PanelChat(nullptr);
    return instance;
}

PanelChat* PanelChat::Current()
{
    // Unlike Instance(), this creates nothing, so callers must expect null.
    return instance;
}

void PanelChat::SetPollInterval(int ms)
{
    // Read when a timer is started: a timer already running keeps its old interval until it is
    // stopped and StartPolling is called again.
    pollIntervalMs = ms;
}

PanelChat::PanelChat(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("场外衍生品学习交流"));
    resize(1000, 1000);
    const QString house = QuoteSettings::HouseDeskName();
    nameBox = new QMatchComboBox(QStringList{house}, this);
    nameBox->setCurrentText(house);
    nameBox->setMaximumWidth(100);
    auto* search = Button(QStringLiteral("查找"), QStringLiteral("发送信息"), this);
    connect(search, &QPushButton::clicked, this, &PanelChat::on_pushButton_search_clicked);
    tabs = new QTabWidget(this);
    tabs->setTabPosition(QTabWidget::West);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("用户昵称"), this));
    row->addWidget(nameBox);
    row->addWidget(search);
    row->addItem(new QSpacerItem(200, 1, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(tabs);
    if (DataSignal* hub = GetDataSignal()) {
        connect(hub, &DataSignal::SigReceiveChatMessage, this,
                &PanelChat::on_processing_receive_chat_message_from_server);
        connect(hub, &DataSignal::SigSendChatMessage, this, &PanelChat::on_processing_send_chat_message_from_server);
        connect(hub, &DataSignal::SigSearchTalkerName, this, &PanelChat::on_processing_search_talker_name_from_server);
        // The server keeps the history: a login (again after a lost link, or
        // to a restarted server) asks for it.
        connect(hub, &DataSignal::SigLoggedIn, this, [this] { Poll(true); });
    }
    StartPolling();
    // Must come before OpenChat and Poll, which both use the record. It is allocated once and only
    // assigned over later, because the conversations keep its address.
    user = std::make_unique<AccountUserLogin>(CurrentUserInfo());
    // When the user is the house desk itself, no conversation with himself is opened.
    if (user->NickName != house)
        OpenChat(house);
    // The history and what waits on the server show at opening, not a poll
    // interval later.
    Poll(true);
}

void PanelChat::Poll(bool history)
{
    // Under the nick name the user holds now: he may have changed it since.
    // A poll still under the previous user's asks for the history again once
    // the new user's record has come.
    if (FollowCurrentUser())
        history = true;
    // The wish stays set until a reply with status 1 clears it, so if a reply is lost the next
    // poll asks for the history again.
    historyWanted = historyWanted || history;
    SendJson(16, 0, ChatProtocol::PollRequest(user->NickName, historyWanted), false);
}

bool PanelChat::FollowCurrentUser()
{
    const AccountUserLogin now = CurrentUserInfo();
    // Compared before the assignment below overwrites the old record. An empty id on either side
    // is no change of user, so a first login keeps the conversations that are open.
    const bool another = !user->UserID.isEmpty() && !now.UserID.isEmpty() && now.UserID != user->UserID;
    *user = now;
    // Runs after the assignment, because CloseConversations compares the new nick name with the
    // house desk's.
    if (another)
        CloseConversations();
    return another;
}

void PanelChat::CloseConversations()
{
    // Clearing the tab widget removes its pages without destroying them, so each conversation is
    // deleted here, deferred to the event loop. The containers emptied below hold the same
    // pointers and must not outlive them.
    for (PanelOneChat* chat : opened)
        chat->deleteLater();
    tabs->clear();
    opened.clear();
    byPartner.clear();
    // Without this, messages the new user shares with the previous one would count as shown and be
    // missing from his history.
    shownIds.clear();
    if (user->NickName != QuoteSettings::HouseDeskName())
        OpenChat(QuoteSettings::HouseDeskName());
}

PanelChat::~PanelChat()
{
    // Another panel's destruction must not clear the pointer to the shared one.
    if (instance == this)
        instance = nullptr;
}

void PanelChat::StartPolling()
{
    // -1 stands for no timer, so a repeated call starts no second one. A coarse timer may be off
    // by about 5 percent, some 500 ms at the default 10000.
    if (pollTimer == -1)
        pollTimer = startTimer(pollIntervalMs, Qt::CoarseTimer);
}

PanelOneChat* PanelChat::Chat(const QString& receiver) const
{
    const auto found = byPartner.find(receiver);
    return found == byPartner.end() ? nullptr : found->second;
}

PanelOneChat* PanelChat::OpenChat(const QString& receiver)
{
    // Keeps one conversation per partner: an open one is returned as it is, and its tab is not
    // brought to the front.
    if (PanelOneChat* chat = Chat(receiver))
        return chat;
    auto* chat = new PanelOneChat(receiver, user.get(), nullptr);
    chat->resize(800, 800);
    // byPartner serves the lookup and opened the walks over all conversations; both must be filled
    // together.
    byPartner[receiver] = chat;
    opened.push_back(chat);
    // The tab widget takes over the conversation, which was made without a parent, and the newest
    // one comes first.
    tabs->insertTab(0, chat, receiver);
    tabs->setCurrentIndex(0);
    return chat;
}

void PanelChat::SendTexts(const QString& receiver, const QStringList& texts)
{
    PanelOneChat* chat = OpenChat(receiver);
    for (const QString& text : texts)
        chat->SendText(text);
}

void PanelChat::SetChatMode(const QString& receiver, int mode)
{
    // The modes end at 2, the last button id. A receiver without an open conversation is ignored,
    // as none is opened for a mode.
    if (opened.empty() || receiver.isEmpty() || mode < 0 || mode > 2)
        return;
    if (PanelOneChat* chat = Chat(receiver))
        chat->SetMode(mode);
}

void PanelChat::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == pollTimer)
        Poll();
}

void PanelChat::closeEvent(QCloseEvent* event)
{
    if (pollTimer != -1)
        killTimer(pollTimer);
    // Back to -1 so that a later StartPolling can make a new timer.
    pollTimer = -1;
    LOG_INFO("Timer Stopped.");
    QWidget::closeEvent(event);
}

void PanelChat::on_pushButton_search_clicked()
{
    const QString name = nameBox->currentText().trimmed();
    if (name.isEmpty())
        return;
    if (name == user->NickName) {
        Dialogs::Critical(nullptr, QStringLiteral("错误："), QStringLiteral("请输入估值提供商昵称"));
        return;
    }
    const QString house = QuoteSettings::HouseDeskName();
    if (name != house) {
        Dialogs::Critical(nullptr, QStringLiteral("目前测试阶段"),
                          QStringLiteral("仅支持提供%1，后续将增加更多估值提供商").arg(house));
        return;
    }
    // The answer to the search comes to on_processing_search_talker_name_from_server, which opens
    // the tab.
    if (!Chat(name))
        SendJson(16, 4, ChatProtocol::SearchRequest(name), false);
    else
        Poll();  // the conversation is open: look for its messages now
}

void PanelChat::on_processing_search_talker_name_from_server(QString, QString data, int status)
{
    if (status == 0) {
        Dialogs::Critical(nullptr, QStringLiteral("错误："), QStringLiteral("查找失败，请重新查找！"));
        return;
    }
    if (data.isEmpty()) {
        Dialogs::Critical(nullptr, QStringLiteral("错误："), QStringLiteral("无此用户！"));
        return;
    }
    OpenChat(ChatProtocol::FoundName(data));
    nameBox->clear();
    // Fetches what may already wait for the user, without waiting for the timer.
    Poll();
}

void PanelChat::on_processing_receive_chat_message_from_server(QString, QString data, int status)
{
    // Another user's login starts from his own conversations, and his
    // history is asked for under his name.
    if (FollowCurrentUser()) {
        // The data at hand was asked for under the previous user's name, so it is dropped unread.
        Poll(true);
        return;
    }
    // Comes before the test for empty data, so a successful reply without messages also ends the
    // request for history.
    if (status == 1)
        historyWanted = false;
    if (status == 0 || user->IsRejected == QStringLiteral("是") || data.isEmpty())
        return;
    // The history holds the user's own messages too: they belong to the
    // conversation with their receiver. What is shown already (by its number,
    // or an own message shown as it was sent) is not shown again.
    // Own messages by user id where the server names the sender's: a name
    // changed since says nothing of whose a message is.
    const QString own = user->NickName;
    const QString ownId = user->UserID;
    auto isMine = [&own, &ownId](const ChatMessage& m) {
        // Once the server names an id, the id alone decides: a message sent under an old nick name
        // is still the user's own when the id matches.
        if (!m.SenderID.isEmpty())
            return !ownId.isEmpty() && m.SenderID == ownId;
        return !own.isEmpty() && m.Sender == own;
    };
    auto partnerOf = [&isMine](const ChatMessage& m) { return isMine(m) ? m.Receiver : m.Sender; };
    std::vector<ChatMessage> messages;
    for (const ChatMessage& m : ChatProtocol::ParseMessages(data)) {
        // insert both tests and marks the number: its second value is false when the number was
        // there already. Messages with Id 0 are not tracked and pass through.
        if (m.Id > 0 && !shownIds.insert(m.Id).second)
            continue;
        if (isMine(m)) {
            PanelOneChat* chat = Chat(m.Receiver);
            // The number was marked above, so a claimed message is also skipped when a later
            // history brings it again.
            if (chat && chat->ClaimSent(m))
                continue;
        }
        messages.push_back(m);
    }
    // Tabs are opened in a pass of their own, because OpenChat appends to opened and would
    // invalidate the loop below that walks it.
    for (const ChatMessage& m : messages)
        OpenChat(partnerOf(m));
    // Within one conversation the messages keep the order of the reply.
    for (PanelOneChat* chat : opened)
        for (const ChatMessage& m : messages)
            if (partnerOf(m) == chat->Partner())
                chat->AppendMessage(!isMine(m), m);
}

void PanelChat::on_processing_send_chat_message_from_server(QString, QString receiver, int status)
{
    for (PanelOneChat* chat : opened) {
        if (chat->Partner() != receiver)
            continue;
        // Empty for success, and then no box is shown.
        const QString text = ChatProtocol::SendStatusText(status);
        if (!text.isEmpty())
            Dialogs::Critical(chat, QStringLiteral("错误："), text);
        // A partner has at most one conversation, so the first match ends the search; a receiver
        // without one gets no box.
        return;
    }
}

void PanelOneChat::SetAll(bool on)
{
    // With the box checked, the extraction buttons read all rows and need no selected one.
    all->setChecked(on);
}
