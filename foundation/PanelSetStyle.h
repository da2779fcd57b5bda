#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QStyle;

// The style's name as the style factory offers it ("Fusion"), or its class
// name without the Q and the Style ("QFusionStyle" reads "Fusion").
QString StyleDisplayName(const QStyle* style);

// The small dialog in which the user changes the widget style of the whole
// application for the rest of the run.
class PanelSetStyle : public QDialog
{
    Q_OBJECT

public:
    PanelSetStyle();

    QLabel* currentLabel() const { return labelCurrent; }
    QComboBox* styleCombo() const { return comboStyle; }

private slots:
    void on_pushButton_set_clicked();

private:
    QLabel* labelCurrent = nullptr;
    QComboBox* comboStyle = nullptr;
};
