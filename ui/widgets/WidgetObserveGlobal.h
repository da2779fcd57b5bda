#pragma once

#include <QDate>
#include <QDialog>
#include <QString>

#include <functional>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// Editor of an autocall's observation schedule: dates and, per date, the
// knock-out price, knock-out coupon and knock-in price. Schedules cross to
// and from the openers as four texts whose entries are joined by "_"; a
// value text with one entry means one value for every date (the column is
// then "merged": one cell spanning all rows).
//
// Embedding openers build it with both flags false and connect their own
// handler to `pushButton_save` after construction, so the editor's save runs
// first. A modal opener builds it with closeOnSave and reads the class-wide
// texts afterwards only when ScheduleSaved is set.
class WidgetObserveGlobal : public QDialog
{
    Q_OBJECT

public:
    WidgetObserveGlobal(bool closeOnSave, bool tableOnly);
    // The calculator windows pass their flags as integers.
    WidgetObserveGlobal(int closeOnSave, int tableOnly)
        : WidgetObserveGlobal(closeOnSave != 0, tableOnly != 0)
    {
    }
    ~WidgetObserveGlobal() override;

    // Moves the dates to trading days, estimates the observation dates and
    // loads them with the given values.
    void ResetSchedule(const QDate& start, const QDate& end, const QString& knockOut, const QString& coupon,
                       const QString& knockIn = QString());
    // Loads a schedule; a dates text without any entry changes nothing.
    void SetSchedule(const QString& dates, const QString& knockOut, const QString& coupon,
                     const QString& knockIn);
    // The levels an embedding opener prices with ("_" lists as SetSchedule takes).
    struct Levels
    {
        QString knockOut;
        QString coupon;
        QString knockIn;
    };
    // An opener whose own fields hold the levels: 预估观察日 reloads the new
    // dates with what the source gives, not with the texts last loaded or
    // saved, so the table shows what the opener prices.
    void SetLevelSource(std::function<Levels()> source);
    // Empties the table; the class-wide texts stay.
    void ClearSchedule();
    void MergeColumns();
    QDate GetStartDate() const;
    QDate GetEndDate() const;
    void SetStartDate(const QDate& date);
    void SetEndDate(const QDate& date);
    // Mode 1: only the dates are shown and edited.
    void SetViewOnly(int mode);

    QTableWidget* Table() const { return tableWidget; }
    bool IsMerged() const { return merged; }

    // The last schedule loaded, estimated or saved, and whether the editor
    // built last was saved.
    static QString ScheduleDates;
    static QString ScheduleKnockOut;
    static QString ScheduleCoupon;
    static QString ScheduleKnockIn;
    static bool ScheduleSaved;

public slots:
    void on_pushButton_save_clicked();
    void on_pushButton_add_clicked();
    void on_pushButton_remove_clicked();
    // Back to one value per date; openers call it when the structure changes.
    void on_pushButton_divide_clicked();
    void on_pushButton_merge_clicked();
    void on_pushButton_observe_clicked();
    void on_pushButton_set_ob_item_clicked();

public:
    QDateEdit* dateEdit_start = nullptr;
    QDateEdit* dateEdit_end = nullptr;
    QLineEdit* lineEdit_lockCount = nullptr;
    QLabel* label_startValue = nullptr;
    QLabel* label_change = nullptr;
    QLabel* label_stepCount = nullptr;
    QLineEdit* lineEdit_startValue = nullptr;
    QLineEdit* lineEdit_change = nullptr;
    QLineEdit* lineEdit_stepCount = nullptr;
    QComboBox* comboBox_frequency = nullptr;
    QComboBox* comboBox_column = nullptr;

private:
    bool closeOnSave = false;
    QTableWidget* tableWidget = nullptr;

public:
    QPushButton* pushButton_save = nullptr;

private:
    bool merged = true;

public:
    QPushButton* pushButton_set_ob_item = nullptr;
    QPushButton* pushButton_divide = nullptr;
    QPushButton* pushButton_merge = nullptr;

private:
    void BuildForm();
    void EstimateSchedule();
    void FitLevelColumn(int column);
    void FillColumn(const QString& text, int column, const QString& name, int rows);
    bool CheckSchedule();
    QString FirstText(int column) const;

    bool tableOnly = false;
    std::function<Levels()> levelSource;
};
