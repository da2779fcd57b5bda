#pragma once

#include "marketdata_ui/curves/CurveCsv.h"

#include <QString>
#include <QStringList>

#include <vector>

class PlotCurve;
class QTableWidget;
class TableWidget_Popmenu;

// The curve files as the windows read them: the records, or, when the file
// cannot be read, the critical box "加载分红率失败，请检查文件格式" (利率 /
// 波动率) and -1. Otherwise the number of dropped lines.
int Dividend_CSV(const QString& path, std::vector<CurveCsvRecord>& out);
int Interest_CSV(const QString& path, std::vector<CurveCsvRecord>& out);
int Volatility_CSV(const QString& path, std::vector<VolSurfaceCsvRecord>& out);

// Point tables ("期限" and the rate) with export, export-to and delete.
TableWidget_Popmenu* CreateDividendCurveTable();
TableWidget_Popmenu* CreateRateCurveTable();

// Puts the points (rows of five texts: code, source, date, tenor, rate), in
// the order given, into the table and into the chart's curve 0 as (i, rate).
// No point: the information box "区间内无数据…" and the chart unchanged.
void FillDividendCurve(QTableWidget* table, PlotCurve* chart, const std::vector<QStringList>& points);
void FillRateCurve(QTableWidget* table, PlotCurve* chart, const std::vector<QStringList>& points);

// A chart with one red solid curve of that title; its points are marked so
// that a curve of a single point shows too.
PlotCurve* CreateCurveChart(const char* title);

// Reads "select * from <table> <where>;", sorts the points by tenor in
// trading days and fills them in.
void ShowDividendCurve(QTableWidget* table, PlotCurve* chart, const QString& where);
void ShowRateCurve(QTableWidget* table, PlotCurve* chart, const QString& where);
