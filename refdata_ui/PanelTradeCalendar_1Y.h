#pragma once

#include "stores/TradeCalendarTable.h"

#include <QHash>
#include <QWidget>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QTableWidget;

// One calendar's year: trading days, a summary, the holidays with their
// remarks, and the writes that generate, add, change and delete days.
class PanelTradeCalendar_1Y : public QWidget
{
    Q_OBJECT
public:
    PanelTradeCalendar_1Y();

    QComboBox* CalendarBox() const { return calendarBox; }
    QComboBox* YearBox() const { return yearBox; }
    QTableWidget* SummaryTable() const { return summaryTable; }
    QTableWidget* HolidayTable() const { return holidayTable; }
    QTableWidget* TradingDayTable() const { return tradingDayTable; }
    QDateEdit* HolidayDate() const { return holidayDate; }
    QLineEdit* RemarkEdit() const { return remarkEdit; }
    QDateEdit* ExportStart() const { return exportStart; }
    QDateEdit* ExportEnd() const { return exportEnd; }
    QComboBox* ExportItem() const { return exportItem; }

public slots:
    void on_pushButton_query_clicked();
    void on_pushButton_export_file_clicked();
    void on_pushButton_import_holiday_file_clicked();
    void on_button_query_holiday_clicked();
    void on_button_add_holiday_clicked();
    void on_button_add_solar_clicked();
    void on_button_add_tradeday_1Y_clicked();
    void on_button_delete_tradeday_1Y_clicked();
    void on_cell_pb_modify_cliecked();
    void on_cell_pb_delete_cliecked();

private:
    QString CalendarName() const;
    QString YearText() const;
    // The year for a write; false after the box that says what is wrong.
    bool CheckYear(int& year);
    void GenerateDefaultTradeDays();
    void FillHolidayTable();
    void AddHolidayRow(const TradeCalendarRow& row);
    int RowOfClickedCellButton();

    QComboBox* calendarBox = nullptr;
    QComboBox* yearBox = nullptr;
    QTableWidget* summaryTable = nullptr;
    QTableWidget* holidayTable = nullptr;
    QTableWidget* tradingDayTable = nullptr;
    QDateEdit* holidayDate = nullptr;
    QLineEdit* remarkEdit = nullptr;
    QDateEdit* exportStart = nullptr;
    QDateEdit* exportEnd = nullptr;
    QComboBox* exportItem = nullptr;
    TradeCalendarTable holidays;
    QHash<QString, int> holidayIndex;  // date text -> position in holidays
};
