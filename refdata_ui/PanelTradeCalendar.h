#pragma once

#include "app/records/TradeCalendarRow.h"

#include <QWidget>

class QLineEdit;
class QPushButton;
class QTableWidget;
class PanelTradeCalendar_1Y;

// The named trade calendars with their region, financial centre and exchanges.
class PanelTradeCalendar : public QWidget
{
    Q_OBJECT
public:
    PanelTradeCalendar();

    QTableWidget* Table() const { return table; }
    // The one-year view, once it has been opened.
    PanelTradeCalendar_1Y* YearView() const { return yearView; }

public slots:
    void on_pushButton_query_list_clicked();
    void on_pushButton_reset_clicked();
    void on_pushButton_local_clicked();
    void on_pushButton_add_data_clicked();
    void on_pushButton_modify_data_clicked();
    void on_pushButton_delete_data_clicked();
    void on_pushButton_1Y_clicked();

private:
    QTableWidget* table = nullptr;
    PanelTradeCalendar_1Y* yearView = nullptr;
};

// Adds (mode 0), modifies (1), deletes (3) or shows (2) one calendar entry.
class PanelInfoTradeCalendar : public QWidget
{
    Q_OBJECT
public:
    PanelInfoTradeCalendar(const TradeCalendarListRow& row, int mode, QWidget* parent = nullptr);

    int Mode() const { return mode; }
    QLineEdit* NameEdit() const { return nameEdit; }
    QLineEdit* RegionEdit() const { return regionEdit; }
    QLineEdit* CentreEdit() const { return centreEdit; }
    QLineEdit* ExchangeEdit() const { return exchangeEdit; }

public slots:
    void on_pushButton_ok_clicked();
    void on_pushButton_delete_clicked();

private:
    QLineEdit* nameEdit = nullptr;
    QLineEdit* regionEdit = nullptr;
    QLineEdit* centreEdit = nullptr;
    QLineEdit* exchangeEdit = nullptr;
    QString oldName;
    int mode = 0;
};

// The delete of a calendar entry with its days, shared by the list and the
// editor; true when it was deleted.
bool DeleteCalendarWithMessages(QWidget* parent, const QString& name);
