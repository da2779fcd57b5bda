#pragma once

#include "marketdata_ui/editors/SurfaceCells.h"

#include <QWidget>

class ExportTableWidget;
class QComboBox;
class QDateEdit;
class QLineEdit;

namespace Qwt3D {
class SurfacePlot;
}

// One implied-volatility surface (source, underlying, date) as a grid of
// tenors by levels and as a 3-D plot; points saved and deleted one at a time,
// files imported, the stored surface evaluated at a term and level, the copy
// dialog for the shown date. The volatility window of the pricing tools
// embeds it.
class PanelVolatilitySurface : public QWidget
{
    Q_OBJECT
public:
    explicit PanelVolatilitySurface(QWidget* parent = nullptr);
    ~PanelVolatilitySurface() override;

    ExportTableWidget* Grid() const { return grid; }
    Qwt3D::SurfacePlot* Plot() const { return plot; }

public slots:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void on_pushButton_query_clicked();
    void on_pushButton_save_clicked();
    void on_pushButton_load_clicked();
    void on_pushButton_draw_clicked();
    void on_pushButton_fit_clicked();
    void on_pushButton_copy_clicked();
    void on_delete_clicked(int row, int column);

private:
    void InitUi();
    QWidget* CreatePointEditor();
    void PresetFromLatest();
    QString DateText() const;

    QComboBox* sourceCombo = nullptr;
    QLineEdit* codeEdit = nullptr;
    QDateEdit* dateEdit = nullptr;
    QLineEdit* fitTermEdit = nullptr;
    QLineEdit* fitLevelEdit = nullptr;
    QComboBox* tenorCombo = nullptr;
    QLineEdit* levelEdit = nullptr;
    QLineEdit* volEdit = nullptr;
    ExportTableWidget* grid = nullptr;
    Qwt3D::SurfacePlot* plot = nullptr;
    SurfaceCells cells;
};
