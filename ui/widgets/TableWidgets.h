#pragma once

#include <QStringList>
#include <QTableWidget>

class QAbstractItemView;
class QColor;
class multilineheaderview;

// The table of list windows with its right-click actions. Bits of `actions`:
// 1 "导出", 2 "导出为...", 4 "增加行", 8 "删除" (4 and 8 also select whole rows).
// The table deletes nothing itself: the owner handles deleteRowSignal.
class TableWidget_Popmenu : public QTableWidget
{
    Q_OBJECT
public:
    enum ActionBit { ExportAction = 1, ExportToAction = 2, AddRowAction = 4, DeleteRowAction = 8 };

    TableWidget_Popmenu(int actions, QWidget* parent);

signals:
    void addRowSignal();
    void deleteRowSignal(int row, int column);

public slots:
    void on_action_add();
    void on_action_delete();
    void on_action_export();
    void on_action_export_to();
};

// The list windows' table: export and export-to only.
class ExportTableWidget : public TableWidget_Popmenu
{
    Q_OBJECT
public:
    explicit ExportTableWidget(QWidget* parent = nullptr);
};

// Adds the "删除" action, bound to the view's on_action_delete() slot, to a table
// built without it.
void AddDeleteRowAction(QAbstractItemView* view);

// An export table with grouped two-band column headers.
class MultilineHeaderExportTableWidget : public ExportTableWidget
{
    Q_OBJECT
public:
    explicit MultilineHeaderExportTableWidget(QWidget* parent = nullptr);

    // The header paints the labels; the table's own header items stay empty.
    void SetHeaderLabels(const QStringList& labels);
    void AddHeaderGroup(int firstColumn, int columnCount, const QString& title, const QColor& colour);
    multilineheaderview* HeaderView() const { return header; }

private:
    multilineheaderview* header;
};
