#pragma once

#include <QDate>
#include <QHash>
#include <QJsonObject>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>
#include <QWidget>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QTabWidget;
class QTableWidget;
class DialogDataMarket;

// The data market's first tab: what the server holds per source and table,
// searches and downloads. Every figure comes from the server.
class PanelDataOverview : public QWidget
{
    Q_OBJECT
public:
    explicit PanelDataOverview(DialogDataMarket* owner);

    // One group of fields per table.
    struct Group
    {
        QString table;
        QLineEdit* key = nullptr;
        QComboBox* source = nullptr;  // none for daily quotes
        QDateEdit* begin = nullptr;
        QDateEdit* end = nullptr;
        QTableWidget* list = nullptr;  // none for daily quotes
        QTableWidget* statistics = nullptr;
    };
    Group vol, dividend, rate, quote;
    QTableWidget* tableWidget_producer = nullptr;
    QTableWidget* tableWidget_description = nullptr;

    QTableWidget* TableForReply(const QString& table, bool isDescription, bool isSecuList) const;
    static QStringList CheckedCodes(QTableWidget* list);
    static void FillTableRows(QTableWidget* table, const QStringList& rows, bool clearFirst);
    static void FillCodeList(QTableWidget* table, const QStringList& rows);
    // Offers each source in every "来源" box (once each); an empty box takes the first.
    void AddSourceChoices(const QStringList& sources);
    // Clears the lists and the producers and asks the server for them again.
    void Refresh(bool tellWhenLinkDown);

public slots:
    void on_pushButton_refresh_clicked();
    void on_pushButton_open_zeb_clicked();
    void on_pushButton_all_local_clicked();
    void on_pushButton_daily_download_clicked();
    void on_pushButton_vol_download_clicked();
    void on_pushButton_dividend_rate_download_clicked();
    void on_pushButton_risk_free_rate_download_clicked();
    void handle_data_download(bool saved, QString table, int status, int rows, QString errMsg);
    void handle_data_download(const QJsonObject& reply);
    void on_pushButton_vol_search_clicked();
    void on_pushButton_dividend_rate_search_clicked();
    void on_pushButton_risk_free_rate_search_clicked();
    void on_pushButton_daily_quote_search_clicked();
    void on_tableWidget_producer_cellDoubleClicked(int row, int column);
    void on_pushButton_search_secu_code_vol_clicked();
    void on_pushButton_select_all_vol_clicked();
    void on_pushButton_unselect_all_vol_clicked();
    void on_pushButton_search_secu_code_q_clicked();
    void on_pushButton_select_all_q_clicked();
    void on_pushButton_unselect_all_q_clicked();
    void on_pushButton_search_secu_code_r_clicked();
    void on_pushButton_select_all_r_clicked();
    void on_pushButton_unselect_all_r_clicked();
    void on_action_save_as(QString displayName);

private:
    void setupUi();
    QWidget* BuildGroup(Group& g, const QString& title, const QString& keyLabel, const QString& keyText,
                        const QString& listButton);
    void SendDataQuery(const QString& table, const QString& sql, bool isDescription, bool isSecuList);
    // False, saying so when asked, while the server link is down: the
    // queries would be dropped unsent and their tables stay empty.
    bool LinkUp(bool tell);
    // A new round of queries: its first refusal of each kind is shown again.
    void StartRound();
    void ListSearch(Group& g);
    void GroupSearch(Group& g);
    void Download(Group& g);

    DialogDataMarket* owner;
    // The span of the last download of each table, to read its result by.
    QHash<QString, QPair<QDate, QDate>> downloadSpans;
    // Refusals already shown for the current round of queries: the replies of
    // one click share their cause, one box says it.
    QSet<QString> refusalsShown;
};

// "估值数据集市": the overview and one tab per opened producer.
class DialogDataMarket : public QWidget
{
    Q_OBJECT
public:
    explicit DialogDataMarket(QWidget* parent = nullptr);

    // The producer tab of the source, made (and appended) when there is none.
    QWidget* OpenProducer(const QString& source);

    QTabWidget* Tabs() const { return tabs; }
    PanelDataOverview* Overview() const { return overview; }

public slots:
    void on_tab_close_clicked(int index);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QTabWidget* tabs = nullptr;
    PanelDataOverview* overview = nullptr;
    QMap<QString, QWidget*> producerTabs;
};
