#pragma once

#include <QColor>
#include <QHeaderView>
#include <QMap>
#include <QStringList>

// A column group of the two-band header: a coloured title cell over the labels
// of `Count` columns from `First`.
struct HeaderGroup
{
    int First = 0;
    int Count = 0;
    int Last = -1;
    QString Title;
    QColor Background;
};

// The 60-pixel horizontal header of the grouped tables: group titles in the
// upper band, column labels below; ungrouped columns show their label over the
// full height. Column 0 is a check-all column. Clicks are only reported: the
// header neither sorts nor selects the table.
class multilineheaderview : public QHeaderView
{
    Q_OBJECT
public:
    multilineheaderview(Qt::Orientation orientation, QWidget* parent);

    void setHeaderLabels(const QStringList& labels);
    void addGroup(int firstColumn, int columnCount, const QString& title, const QColor& colour);

    QStringList HeaderLabels() const { return labels; }
    const QList<HeaderGroup>& Groups() const { return groups; }
    // The group that covers a column, null when none does.
    const HeaderGroup* GroupOf(int column) const;
    bool IsCheckAll() const { return checkAll; }
    int SortState() const { return sortState; }
    int SortSection() const { return sortSection; }

signals:
    void headerSortClicked(int state, int column);
    void headerSelectAll();
    void headerClearSelection();
    void headerClicked(int column);

public slots:
    void headerItemClicked(int column);
    void isCheckAll(bool on);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    // The width the painted label needs, so a column fitted to its header
    // shows the label on the lines it was given.
    QSize sectionSizeFromContents(int logicalIndex) const override;

private:
    int ColumnAt(const QPoint& pos) const;
    bool Trackable(const QPoint& pos, int column) const;
    bool InGroupTitleBand(const QPoint& pos, int column) const;
    int GroupLeft(const HeaderGroup& group) const;
    int GroupWidth(const HeaderGroup& group) const;
    void DrawLabel(QPainter* painter, const QRect& area, const QString& text) const;
    void DrawSortIndicator(QPainter* painter, const QRect& section, int centreY, int column) const;
    void DrawCheckBox(QPainter* painter, const QRect& section) const;

    QStringList labels;
    QList<HeaderGroup> groups;
    QMap<int, int> groupOfColumn;  // column -> position in `groups`
    bool checkAll = false;
    int sortState = 1;              // 1 unsorted; 2 and 3 the two directions
    int sortSection = -1;
    bool pressed = false;
    int pressedColumn = -1;
    QColor borderColour{241, 245, 246};
    QColor gridColour{216, 216, 216};
};
