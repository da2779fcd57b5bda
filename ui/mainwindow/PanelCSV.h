#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QPushButton;
class QTableWidget;

// Shows a comma-separated text file (GBK) as a table: the first line gives the
// column headers, every further line one row. "处理" hands each row in turn
// to the processor its creator sets.
class PanelCSV : public QWidget
{
    Q_OBJECT
public:
    explicit PanelCSV(const QString& title);

    // True when the file was opened and had a header line. A file that cannot
    // be opened gives a critical box; an empty one leaves the table as it was.
    bool LoadFile(const QString& path);

    QTableWidget* Table() const { return table; }

    // Called with the table and a row index; set directly by the creator.
    std::function<void(QTableWidget*, int)> rowProcessor;

public slots:
    void on_pushButton_load_clicked();
    void on_pushButton_process_clicked();

private:
    QTableWidget* table = nullptr;
    QPushButton* pushButton_load = nullptr;
    QPushButton* pushButton_process = nullptr;
    QString lastDir;
};
