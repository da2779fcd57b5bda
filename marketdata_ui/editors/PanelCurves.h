#pragma once

#include "marketdata_ui/editors/CurveEdits.h"

#include <QStringList>
#include <QWidget>

#include <vector>

class PlotCurve;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class TableWidget_Popmenu;

// What the dividend and risk-free curve windows share: a curve chosen by
// source, code or class and date, shown in a table beside a chart; one point
// saved at a time; the shown points deleted; files imported; the copy dialog;
// the value pricing reads at a term.
class CurvePanelBase : public QWidget
{
    Q_OBJECT
public:
    CurvePanelBase(CurveTable table, QWidget* parent);

    TableWidget_Popmenu* Table() const { return curveTable; }
    PlotCurve* Chart() const { return chart; }
    // The points on show, one per table row.
    const std::vector<QStringList>& ShownPoints() const { return shown; }

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void setupUi();
    void PresetFromLatest();
    void Show();
    void Save();
    void Load();
    void Fit();
    void Copy();
    void DeleteRow(int row);

    QString SourceText() const;
    QString SelectorText() const;
    QString DateText() const;

    CurveTable kind;
    QComboBox* sourceCombo = nullptr;
    QLineEdit* codeEdit = nullptr;     // dividend window
    QComboBox* classCombo = nullptr;   // rate window
    QDateEdit* dateEdit = nullptr;
    QLineEdit* tenorEdit = nullptr;
    QLineEdit* rateEdit = nullptr;
    QLineEdit* termEdit = nullptr;
    TableWidget_Popmenu* curveTable = nullptr;
    PlotCurve* chart = nullptr;
    QPushButton* showButton = nullptr;
    QPushButton* copyButton = nullptr;
    QPushButton* loadButton = nullptr;
    QPushButton* saveButton = nullptr;
    QPushButton* fitButton = nullptr;
    std::vector<QStringList> shown;
};

// Dividend-rate curve of one underlying (dividend_rate).
class PanelCurveDividend : public CurvePanelBase
{
    Q_OBJECT
public:
    explicit PanelCurveDividend(QWidget* parent = nullptr);

public slots:
    void on_pushButton_save_clicked() { Save(); }
    void on_pushButton_load_clicked() { Load(); }
    void on_pushButton_show_clicked() { Show(); }
    void on_pushButton_fit_clicked() { Fit(); }
    void on_pushButton_copy_clicked() { Copy(); }
    void on_delete_curveTableWidget_row(int row, int) { DeleteRow(row); }
};

// Risk-free-rate curve of one rate class (risk_free_rate).
class PanelCurveRate : public CurvePanelBase
{
    Q_OBJECT
public:
    explicit PanelCurveRate(QWidget* parent = nullptr);

public slots:
    void on_pushButton_save_clicked() { Save(); }
    void on_pushButton_load_clicked() { Load(); }
    void on_pushButton_draw_clicked() { Show(); }
    void on_pushButton_copy_clicked() { Copy(); }
    void on_pushButton_fit_clicked() { Fit(); }
    void on_delete_curveTableWidget_row(int row, int) { DeleteRow(row); }
};
