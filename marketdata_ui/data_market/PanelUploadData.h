/*
 * Declares a widget that holds one UploadData by value, next to the tables, edits and plots that
 * belong to it, with slots for loading, uploading and clicking a table row.
 */
#pragma once

#include "marketdata_ui/data_market/UploadData.h"

#include <QWidget>

class ExportTableWidget;
class PlotCurve;
class QCheckBox;
class QDateEdit;
class QLineEdit;
class QTableWidget;
class TableWidget_Popmenu;

namespace Qwt3D {
class SurfacePlot;
}

// "估值参数上传": previews a folder's surface, dividend and rate files by
// underlying and writes them under the desk's own source name.
class PanelUploadData : public QWidget
{
    Q_OBJECT
public:
    PanelUploadData();
    ~PanelUploadData() override;

    QLineEdit* folderEdit = nullptr;
    QLineEdit* sourceEdit = nullptr;
    QCheckBox* correctDateBox = nullptr;
    QDateEdit* correctDateEdit = nullptr;
    QLineEdit* codeEdit = nullptr;
    QDateEdit* refreshDateEdit = nullptr;
    QTableWidget* tableWidget_vol = nullptr;
    QTableWidget* tableWidget_q = nullptr;
    QTableWidget* tableWidget_r = nullptr;
    ExportTableWidget* grid = nullptr;
    Qwt3D::SurfacePlot* plot = nullptr;
    TableWidget_Popmenu* dividendPoints = nullptr;
    TableWidget_Popmenu* ratePoints = nullptr;
    PlotCurve* dividendChart = nullptr;
    PlotCurve* rateChart = nullptr;

    // Hands out a reference to the panel's own member, not a snapshot: it is valid only while the
    // panel lives, and later changes to the sets show through it.
    const UploadData& Data() const { return data; }

public slots:
    // These names have the on_objectName_signal form that QMetaObject::connectSlotsByName matches,
    // so a widget's object name is part of its slot's name.
    void on_pushButton_refresh_vol_clicked();
    void on_pushButton_load_clicked();
    void on_pushButton_upload_clicked();
    void on_tableWidget_vol_cellClicked(int row, int column);
    void on_tableWidget_q_cellClicked(int row, int column);
    void on_tableWidget_r_cellClicked(int row, int column);

private:
    void setupUi();
    QString ClickedCode(QTableWidget* table, int row) const;

    UploadData data;
};
