/*
 * Lets the logged-in user pick a data source for each use and kind of data, one combo per config
 * key. The grid is built first, then the stored choices are selected in it. Rows are laid out in
 * display order, but the combos are stored in key order, which is what loading and saving rely on.
 * Changes made in the rows reach the config only through the save button.
 */
#include "marketdata_ui/data_market/DialogDataConfig.h"

#include "foundation/DialogSeam.h"
#include "marketdata_ui/data_market/DataSourceKeys.h"
#include "net/ClientFacade.h"
#include "ui/widgets/ComboFactories.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace {
// Looked up with findText, so it has to equal the text of a combo entry to have an effect.
const char* const kOwnSource = "Brennic估值";
}

DialogDataConfig::DialogDataConfig()
{
    setWindowFlags(Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("当前场外估值数据配置"));
    resize(400, 400);
    setupUi();
    LoadSources();
}

void DialogDataConfig::setupUi()
{
    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    grid->setContentsMargins(10, 10, 10, 10);

    auto* useZeb = new QPushButton(QStringLiteral("全部使用Brennic估值"), this);
    auto* about = new QPushButton(QStringLiteral("*"), this);
    about->setMaximumWidth(30);
    grid->addWidget(useZeb, 0, 0);
    grid->addWidget(about, 0, 1);
    connect(useZeb, &QPushButton::clicked, this, &DialogDataConfig::on_pushButton_use_zeb_clicked);
    connect(about, &QPushButton::clicked, this, &DialogDataConfig::on_pushButton_about_clicked);

    const std::vector<DataSourceKey>& keys = DataSourceKeys();
    // Sized up front because rows are created in display order while each combo is stored at its
    // key's index.
    combos.assign(keys.size(), nullptr);
    // Rows: the default environment first, then each kind of data with its
    // three uses beneath it; every combo holds the key of its own heading and use.
    const int order[] = {9, 0, 3, 6, 1, 4, 7, 2, 5, 8};
    int row = 1;
    QString heading;
    // Each number is an index into DataSourceKeys(), so changing the keys there means changing
    // this list. An index left out would leave a null combo, which the load and save loops
    // dereference.
    for (int index : order) {
        const DataSourceKey& k = keys[index];
        // A label is added only when the heading changes, so the uses of one kind must be
        // adjacent: 0, 3 and 6 are trade.vol, risk.vol and settle.vol and share one label.
        if (heading != QString::fromUtf8(k.heading)) {
            heading = QString::fromUtf8(k.heading);
            grid->addWidget(new QLabel(heading, this), row++, 0);
        }
        grid->addWidget(new QLabel(QLatin1Char('\t') + QString::fromUtf8(k.use), this), row, 0);
        QComboBox* combo = CreateSourceCombo(false);
        combo->setObjectName(QString::fromLatin1(k.key));
        grid->addWidget(combo, row++, 1);
        combos[index] = combo;
    }

    auto* save = new QPushButton(QStringLiteral("保存"), this);
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    grid->addWidget(save, row, 0);
    grid->addWidget(close, row, 1);
    connect(save, &QPushButton::clicked, this, &DialogDataConfig::on_pushButton_save_clicked);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
}

void DialogDataConfig::LoadSources()
{
    const std::vector<QString> values = LoadDataSourceChoices(CurrentUserName());
    for (size_t i = 0; i < combos.size() && i < values.size(); ++i) {
        const int found = combos[i]->findText(values[i]);
        if (found >= 0)
            combos[i]->setCurrentIndex(found);
    }
}

void DialogDataConfig::on_pushButton_save_clicked()
{
    std::vector<QString> values;
    // Every row is saved with the text it shows, touched or not, and the position in the list
    // decides the key.
    for (QComboBox* combo : combos)
        values.push_back(combo->currentText());
    SaveDataSourceChoices(CurrentUserName(), values);
}

void DialogDataConfig::on_pushButton_use_zeb_clicked()
{
    for (QComboBox* combo : combos) {
        const int found = combo->findText(QString::fromUtf8(kOwnSource));
        // Only the selection changes here; nothing is stored until save is clicked.
        if (found >= 0)
            combo->setCurrentIndex(found);
    }
}

void DialogDataConfig::on_pushButton_about_clicked()
{
    Dialogs::Information(this, QStringLiteral("配置适用场景"),
                         QStringLiteral("1.缺省定价环境：配置适用于“场外交易列表”导入csv文件. \n"
                                        "2.交易：配置适用于“复制对冲”. \n"
                                        "3.风控：配置适用于“场外估值”中的主定价环境. \n"
                                        "4.清算：配置适用于“清算与统计”. \n"));
}
