#pragma once

#include <QWidget>

#include <memory>
#include <vector>

class QButtonGroup;
class QLineEdit;
class QPushButton;
class QTableWidget;

// Hand-made ticks of the simulated exchange: a table of ticks the user adds,
// edits, exports, imports and sends into the program as if the server had
// sent them. The replay controls (file type, paths, speed) exist but are not
// shown and replay nothing.
class PanelPlayTick : public QWidget
{
    Q_OBJECT
public:
    explicit PanelPlayTick(QWidget* parent = nullptr);
    ~PanelPlayTick() override;

    QTableWidget* Table() const { return table; }
    // Appends a row of texts, checked.
    void AppendRow(const QStringList& cells);

public slots:
    void on_file_buttonToggled(int id, bool checked);
    void on_pushButton_path_file_clicked();
    void on_pushButton_load_file_clicked();
    void on_pushButton_set_speed_clicked();
    void on_pushButton_start_play_clicked();
    void on_pushButton_add_tick_clicked();
    void on_pushButton_remove_tick_clicked();
    void on_pushButton_export_tick_clicked();
    void on_pushButton_import_tick_clicked();
    void on_pushButton_tick_add_clicked();
    void on_pushButton_tick_minus_clicked();
    void on_pushButton_cache_clicked();
    void on_pushButton_send_clicked();

private:
    QStringList RowTexts(int row) const;
    void ShiftLast(double delta);

    QTableWidget* table = nullptr;
    // The hidden replay controls, in no layout.
    std::vector<std::unique_ptr<QWidget>> hidden;
    QLineEdit* editPlayFile = nullptr;
    QLineEdit* editTickFile = nullptr;
    QLineEdit* editSpeed = nullptr;
    QButtonGroup* fileTypes = nullptr;
};

// "本地模拟交易所": the tick replay above an order book view in plain mode.
class PanelSimuExchange : public QWidget
{
    Q_OBJECT
public:
    PanelSimuExchange();
};
