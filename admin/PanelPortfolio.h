#pragma once

#include <QWidget>

class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;
struct PortfolioNode;

// The portfolio tree of the firm down to the trade accounts and their funds.
// Additions and removals change only the tree on screen.
class PanelPortfolio : public QWidget
{
    Q_OBJECT
public:
    PanelPortfolio();

    QTreeWidget* Tree() const { return tree; }
    QLineEdit* NumberEdit() const { return numberEdit; }
    QLineEdit* NameEdit() const { return nameEdit; }
    QLineEdit* ParentEdit() const { return parentEdit; }
    QLineEdit* TimeEdit() const { return timeEdit; }

public slots:
    void on_pushButton_add_clicked();
    void on_pushButton_check_clicked();
    void on_pushButton_query_clicked();
    void on_pushButton_show_clicked();
    void popMenu(const QPoint& point);
    void deleteItem();

private:
    void AddChildren(QTreeWidgetItem* item, const PortfolioNode& node);

    QTreeWidget* tree = nullptr;
    QLineEdit* numberEdit = nullptr;
    QLineEdit* nameEdit = nullptr;
    QLineEdit* parentEdit = nullptr;
    QLineEdit* timeEdit = nullptr;
};
