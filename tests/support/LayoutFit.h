#pragma once

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRect>
#include <QStringList>
#include <QTableWidget>

#include <algorithm>

// Shown columns of a table that cut their header title, a cell's text or a
// cell's widget short (Qt then elides it or clips it), each as "title: what
// does not fit"; empty when every shown column is wide enough.
inline QStringList ColumnsCutShort(const QTableWidget* table)
{
    // The least room a cell's frame and margins take beside the text.
    const int kCellMargin = 6;
    QStringList cut;
    const QHeaderView* header = table->horizontalHeader();
    for (int column = 0; column < table->columnCount(); ++column) {
        if (table->isColumnHidden(column))
            continue;
        const QTableWidgetItem* headerItem = table->horizontalHeaderItem(column);
        const QString title = headerItem ? headerItem->text() : QString::number(column + 1);
        const int width = table->columnWidth(column);
        if (header->isVisibleTo(table) && header->sectionSizeHint(column) > width)
            cut << QStringLiteral("%1: header (%2 < %3)").arg(title).arg(width).arg(header->sectionSizeHint(column));
        for (int row = 0; row < table->rowCount(); ++row) {
            // A widget in a cell (a button) is clipped by a narrower column.
            if (const QWidget* widget = table->cellWidget(row, column)) {
                const int needs = std::max(widget->minimumWidth(),
                                           std::min(widget->minimumSizeHint().width(), widget->maximumWidth()));
                if (needs > width)
                    cut << QStringLiteral("%1: %2 (%3 < %4)")
                               .arg(title, QString::fromLatin1(widget->metaObject()->className()))
                               .arg(width)
                               .arg(needs);
            }
            const QTableWidgetItem* item = table->item(row, column);
            if (!item)
                continue;
            const QFontMetrics metrics(item->data(Qt::FontRole).isValid() ? item->font() : table->font());
            for (const QString& line : item->text().split(QLatin1Char('\n')))
                if (metrics.horizontalAdvance(line) + kCellMargin > width) {
                    cut << QStringLiteral("%1: \"%2\"").arg(title, line);
                    break;
                }
        }
    }
    return cut;
}

// Shown columns of a table that reach past the right edge of its viewport
// when it is scrolled fully left, by header title; empty when every column
// shows without scrolling. Lay the window out (show it) first.
inline QStringList ColumnsOutOfView(const QTableWidget* table)
{
    QStringList out;
    const QHeaderView* header = table->horizontalHeader();
    for (int column = 0; column < table->columnCount(); ++column) {
        if (table->isColumnHidden(column))
            continue;
        if (header->sectionPosition(column) + header->sectionSize(column) > table->viewport()->width()) {
            const QTableWidgetItem* headerItem = table->horizontalHeaderItem(column);
            out << (headerItem ? headerItem->text() : QString::number(column + 1));
        }
    }
    return out;
}

// Shown labels, check boxes and radio buttons of a window that are narrower
// than their text, and labels that lie under one of its fields (an edit, a spin
// or date box, a combo box or a button), each as "text: why"; empty when every
// label reads whole. Lay the window out (show it) first.
inline QStringList CrowdedLabels(QWidget* window)
{
    QStringList crowded;
    const auto place = [window](const QWidget* w) { return QRect(w->mapTo(window, QPoint(0, 0)), w->size()); };
    QList<QWidget*> fields;
    for (QWidget* w : window->findChildren<QWidget*>())
        if (w->isVisible()
            && (qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractButton*>(w)
                || (qobject_cast<QLineEdit*>(w) && !qobject_cast<QAbstractSpinBox*>(w->parentWidget())
                    && !qobject_cast<QComboBox*>(w->parentWidget()))))
            fields << w;
    // Check boxes and radio buttons carry their label beside the box.
    for (QAbstractButton* box : window->findChildren<QAbstractButton*>())
        if (box->isVisible() && (qobject_cast<QCheckBox*>(box) || qobject_cast<QRadioButton*>(box))
            && box->width() < box->minimumSizeHint().width())
            crowded << QStringLiteral("%1: %2 wide, needs %3")
                           .arg(box->text())
                           .arg(box->width())
                           .arg(box->minimumSizeHint().width());
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty())
            continue;
        if (!label->wordWrap() && label->width() < label->minimumSizeHint().width())
            crowded << QStringLiteral("%1: %2 wide, needs %3")
                           .arg(label->text())
                           .arg(label->width())
                           .arg(label->minimumSizeHint().width());
        for (const QWidget* field : fields)
            if (place(label).intersects(place(field))) {
                crowded << QStringLiteral("%1: under %2").arg(label->text(), field->metaObject()->className());
                break;
            }
    }
    return crowded;
}
